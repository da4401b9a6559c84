// Map control: shapes, routing (forwarded to the set of groups) and
// the geodesy routines of RAVEvezorOvo.
#include "uqvNativeMapControl.h"

#include <algorithm>
#include <cmath>

#include "qvThreads.h"

#include "uqvMapUtil.h"

#include <stdexcept>

namespace {
// Appends the route type as one more query field after whatever params already holds, so in every
// routing call below the type comes last in the string passed to the groups.
QString WithRouteType(const QString& params, TMQRouteType routeType)
{
    return params + QStringLiteral("&routeType=") + MQRouteTypeToString(routeType);
}
} // namespace

// ---------------------------------------------------------------- shapes

TQVShape* TNativeMapControl::Add(TNativeShape Shape, double Lat, double Lng, const QString& GroupName)
{
    // Every other shape helper in this section goes through here, so without a shapes group each
    // of them returns nullptr instead of a shape.
    QV_ASSERT_MAIN_THREAD();
    return FShapesGroup ? FShapesGroup->Add(Shape, Lat, Lng, GroupName) : nullptr;
}

// The five single-point helpers only choose the shape kind and pass the position and group name on
// unchanged.
TQVShape* TNativeMapControl::AddPOI(double Lat, double Lng, const QString& GroupName)
{
    return Add(nsPoi, Lat, Lng, GroupName);
}

TQVShape* TNativeMapControl::AddMarker(double Lat, double Lng, const QString& GroupName)
{
    return Add(nsMarker, Lat, Lng, GroupName);
}

TQVShape* TNativeMapControl::AddInfoWindow(double Lat, double Lng, const QString& GroupName)
{
    return Add(nsInfoWindow, Lat, Lng, GroupName);
}

TQVShape* TNativeMapControl::AddLine(double Lat, double Lng, const QString& GroupName)
{
    return Add(nsLine, Lat, Lng, GroupName);
}

TQVShape* TNativeMapControl::AddPolygone(double Lat, double Lng, const QString& GroupName)
{
    return Add(nsPolygon, Lat, Lng, GroupName);
}

namespace {
// The added shape as a line (polygons are lines too); nil for another kind.
TQVShapeLine* AsLine(TQVShape* shape) { return dynamic_cast<TQVShapeLine*>(shape); }

// The shape's vertices after its first: every further pair, altitude -9999.
void AppendPairs(TQVShape* shape, const std::vector<double>& dLatLngs)
{
    // A shape that is not a line, or a null one, gets no vertices. The first pair is already the
    // shape's position, so two values or fewer leave nothing to append. For example, {1, 2, 3, 4}
    // appends only {3, 4}.
    TQVShapeLine* line = AsLine(shape);
    if (!line || dLatLngs.size() <= 2)
        return;
    line->Add(std::vector<double>(dLatLngs.begin() + 2, dLatLngs.end()));
}

// A line or polygon at (0, 0) whose vertices become the encoded polyline's.
TQVShape* SetEncoded(TQVShape* shape, const QString& EncodedLine)
{
    // A null shape makes the dynamic_cast yield null, so the shape comes back unchanged (nullptr
    // stays nullptr) and nothing is decoded.
    if (TQVShapeLine* line = AsLine(shape))
        line->setEncoded(EncodedLine);
    return shape;
}
} // namespace

TQVShape* TNativeMapControl::AddLine(const QString& EncodedLine, const QString& GroupName)
{
    return SetEncoded(Add(nsLine, 0, 0, GroupName), EncodedLine);
}

TQVShape* TNativeMapControl::AddPolygone(const QString& EncodedLine, const QString& GroupName)
{
    return SetEncoded(Add(nsPolygon, 0, 0, GroupName), EncodedLine);
}

TQVShape* TNativeMapControl::AddLine(const std::vector<double>& dLatLngs, const QString& GroupName)
{
    // An odd count throws before any shape is created. An empty vector returns nullptr, also
    // without creating a shape. With six values the shape sits at (v0, v1) and then gets the pairs
    // (v2, v3) and (v4, v5).
    if (dLatLngs.size() % 2 != 0)
        throw std::invalid_argument("incomplete data");
    if (dLatLngs.empty())
        return nullptr;
    TQVShape* shape = Add(nsLine, dLatLngs[0], dLatLngs[1], GroupName);
    AppendPairs(shape, dLatLngs);
    return shape;
}

// Same checks and vertex order as the vector form of AddLine, only the shape kind differs.
TQVShape* TNativeMapControl::AddPolygone(const std::vector<double>& dLatLngs, const QString& GroupName)
{
    if (dLatLngs.size() % 2 != 0)
        throw std::invalid_argument("incomplete data");
    if (dLatLngs.empty())
        return nullptr;
    TQVShape* shape = Add(nsPolygon, dLatLngs[0], dLatLngs[1], GroupName);
    AppendPairs(shape, dLatLngs);
    return shape;
}

TQVShape* TNativeMapControl::AddGeodesicLine(
    double SLat, double SLng, double ELat, double ELng, const QString& GroupName, double maxSegmentLength)
{
    // The shape is placed at the start point, but that position is then wiped by Clear, and the
    // great-circle routine refills the vertices.
    TQVShape* shape = Add(nsLine, SLat, SLng, GroupName);
    TQVShapeLine* line = AsLine(shape);
    if (!line)
        return shape;
    // Every great-circle point is drawn: no reduction.
    line->setMinPointForUseDouglasPeucker(100000);
    // A step that is no number or not positive gives just the two ends.
    const double step = std::isfinite(maxSegmentLength) ? std::clamp(maxSegmentLength, 0.0, 2.0e9) : 0.0;
    // Clear and refill happen inside one BeginUpdate/EndUpdate bracket, so the line is rebuilt as
    // one change.
    line->BeginUpdate();
    line->Clear();
    AddGreatCircleToLine(int32_t(step), line, SLat, SLng, ELat, ELng);
    line->EndUpdate();
    return shape;
}

TQVShapeLine* TNativeMapControl::AddRoute(TQVRoutePath* routePath, const QString& GroupName)
{
    QV_ASSERT_MAIN_THREAD();
    // A null path, an empty path or no shapes group returns nullptr before the map is moved.
    if (!routePath || routePath->count() == 0 || !FShapesGroup)
        return nullptr;
    // The map is centred on the route's first point before any lock is taken.
    setCenter(routePath->getPoint(0)->Latitude(), routePath->getPoint(0)->Longitude());
    TQVShapeLine* line = nullptr;
    {
        // The groups lock is taken before the draw lock. Both go out of scope at the closing
        // brace, so observers and the repaint below run after the block has ended.
        TGroupsLock groups(*this);
        TDrawLock lock(*this);
        line = FShapesGroup->AddRoute(routePath, GroupName);
    }
    NotifyObservers(QV_MAP_ADDROUTE, line);
    ShapesRepaint(this);
    return line;
}

void TNativeMapControl::Remove(TQVShape* Shape)
{
    QV_ASSERT_MAIN_THREAD();
    if (FShapesGroup && Shape)
        FShapesGroup->Remove(Shape);
}

// Without a shapes group no search is made and the count is 0.
int32_t TNativeMapControl::FindShapeByArea(double SWALat, double SWALng, double NEALat, double NEALng,
    std::vector<TQVShape*>* ShapeList, TNativeShapes FilterShapes, const TOnShapeFilter& Filter)
{
    return FShapesGroup
        ? FShapesGroup->FindByArea(SWALat, SWALng, NEALat, NEALng, ShapeList, FilterShapes, Filter, false)
        : 0;
}

int32_t TNativeMapControl::FindShapeByFilter(
    std::vector<TQVShape*>* ShapeList, TNativeShapes FilterShapes, const TOnShapeFilter& Filter)
{
    // A null filter returns 0, so this call can never list every shape unfiltered.
    if (!Filter)
        return 0;
    // ±85.05112878 are the Web Mercator latitude limits, so this box covers the whole drawable
    // world.
    return FindShapeByArea(-85.05112878, -180, 85.05112878, 180, ShapeList, FilterShapes, Filter);
}

int32_t TNativeMapControl::FindShapeByKMDistance(double FLat, double FLng, double FKMDistance,
    std::vector<TQVShape*>* ShapeList, TNativeShapes FilterShapes, const TOnShapeFilter& Filter)
{
    return FShapesGroup ? FShapesGroup->FindByKMDistance(FLat, FLng, FKMDistance, ShapeList, FilterShapes, Filter) : 0;
}

int32_t TNativeMapControl::ShapesCount() const { return FShapesGroup ? FShapesGroup->Count() : 0; }

TQVShapes* TNativeMapControl::getShapesGroup(const QString& name)
{
    return FShapesGroup ? FShapesGroup->getShapes(name) : nullptr;
}

void TNativeMapControl::PreLoadGraphic(const QString& Filename)
{
    if (FShapesGroup)
        FShapesGroup->PreLoadGraphic(Filename);
}

QImage TNativeMapControl::getGraphic(const QString& Filename)
{
    return FShapesGroup ? FShapesGroup->getGraphic(Filename) : QImage();
}

void TNativeMapControl::Clear()
{
    QV_ASSERT_MAIN_THREAD();
    if (FShapesGroup)
        FShapesGroup->Clear();
}

// The draw lock is taken before the group starts its update. Each call must be paired with
// EndUpdate.
void TNativeMapControl::BeginUpdate()
{
    QV_ASSERT_MAIN_THREAD();
    LockDraw();
    if (FShapesGroup)
        FShapesGroup->BeginUpdate();
}

void TNativeMapControl::EndUpdate()
{
    QV_ASSERT_MAIN_THREAD();
    // The draw lock is released before the group ends its update, and only then is a repaint
    // requested and the views refreshed.
    UnlockDraw();
    if (FShapesGroup)
        FShapesGroup->EndUpdate();
    RequestRepaint();
    RefreshViews();
}

// Without a group this returns 1, while ShapesCount returns 0 in that case.
int32_t TNativeMapControl::TopGroupZIndex() const { return FShapesGroup ? FShapesGroup->TopZindex() : 1; }

// Files and texts: uqvNativeMapControl_files.cpp.

// ---------------------------------------------------------------- routing

TQVRoutePath* TNativeMapControl::GetRoutePathByAdress(
    const QString& StartAdress, const QString& EndAdress, TMQRouteType routeType, const QString& params)
{
    // Without a shapes group the synchronous routing calls return nullptr, and the async ones
    // further down do nothing.
    return FShapesGroup ? FShapesGroup->GetRoutePathByAdress(StartAdress, EndAdress, WithRouteType(params, routeType))
                        : nullptr;
}

TQVRoutePath* TNativeMapControl::GetRoutePathFrom(
    const std::vector<double>& dLatLngs, TMQRouteType routeType, const QString& params)
{
    return FShapesGroup ? FShapesGroup->GetRoutePathFrom(dLatLngs, WithRouteType(params, routeType)) : nullptr;
}

void TNativeMapControl::GetASyncRoutePathByAdress(
    const QString& StartAdress, const QString& EndAdress, TMQRouteType routeType, const QString& params)
{
    // Nothing comes back from this call. Only the route request is handed to the group.
    if (FShapesGroup)
        FShapesGroup->GetASyncRoutePathByAdress(StartAdress, EndAdress, WithRouteType(params, routeType));
}

void TNativeMapControl::GetASyncRoutePathFrom(
    const std::vector<double>& dLatLngs, TMQRouteType routeType, const QString& params)
{
    if (FShapesGroup)
        FShapesGroup->GetASyncRoutePathFrom(dLatLngs, WithRouteType(params, routeType));
}

// ------------------------------------------------------ RAVEvezorOvo geodesy

bool RAVEvezorOvo::ContainsLatLng(double dLatitude, double dLongitude) const
{
    // The check is delegated entirely to the world description returned by WorldInfo().
    return WorldInfo()->ContainsLatLng(dLatitude, dLongitude);
}

QString RAVEvezorOvo::GetAddressFromLatLng(double dLatitude, double dLongitude)
{
    // With no geolocaliser an empty string is returned.
    return GeoLocalise() ? GeoLocalise()->Reverse(dLatitude, dLongitude) : QString();
}

bool RAVEvezorOvo::GetLatLngFromAddress(const QString& sAddress, double& dLatitude, double& dLongitude)
{
    TQVGeoLocalise* geo = GeoLocalise();
    // Fewer than one search hit, or no geolocaliser, returns false and leaves both output
    // arguments untouched. Only the first hit is ever used.
    if (!geo || geo->Search(sAddress) < 1)
        return false;
    TQVGeoResult* r = geo->getSearchResult(0);
    dLatitude = r->Latitude();
    dLongitude = r->Longitude();
    return true;
}

void RAVEvezorOvo::LatLonFromDistanceBearing(
    double lat1, double lon1, double brng, double meters, double& lat2, double& lon2) const
{
    // The destination is written into lat2 and lon2 by GeoDestination.
    GeoDestination(lat1, lon1, brng, meters, lat2, lon2);
}

void RAVEvezorOvo::boundingCoordinates(
    double Lat, double Lng, double radius, double& latSW, double& lngSW, double& latNE, double& lngNE) const
{
    // All four corner outputs are filled by GeoBoundingBox from the centre and radius.
    GeoBoundingBox(Lat, Lng, radius, latSW, lngSW, latNE, lngNE);
}

int32_t RAVEvezorOvo::bearing(double lat1, double lng1, double lat2, double lng2) const
{
    // The result is whatever GeoBearing yields, returned as an int32_t.
    return GeoBearing(lat1, lng1, lat2, lng2);
}

double RAVEvezorOvo::DistanceFrom(double startLat, double startLng, double endLat, double endLng) const
{
    // The distance is taken straight from GeoDistance, with its arguments passed in the same
    // start-then-end order.
    return GeoDistance(startLat, startLng, endLat, endLng);
}

int32_t RAVEvezorOvo::MeterToPixel(int32_t meter, double Latitude) const
{
    // The conversion is taken from WorldInfo() for the given latitude.
    return WorldInfo()->MeterToPixel(meter, Latitude);
}

double RAVEvezorOvo::PixelToMeter(int32_t Pixels, double Latitude) const
{
    // This is the reverse of MeterToPixel, also taken from WorldInfo() for the given latitude.
    return WorldInfo()->PixelToMeter(Pixels, Latitude);
}
