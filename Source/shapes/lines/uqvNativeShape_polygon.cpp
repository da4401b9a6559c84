// The polygon: construction, fill properties, holes, the inside test, area,
// editing and the walls and roof of a level.
#include "uqvNativeShape_polygon.h"
#include "uqvMapUtil_geo.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_lists_lines.h"

#include <algorithm>
#include <cmath>

TQVShapePolygone::TQVShapePolygone(TQVShapeList* owner)
    : TQVShapeLine(owner)
{
    FZindexOrderClass = qvOrderPolygon;
    FDistance = 0;
    FArea = 0;
    FCOlor = 0xFFFF0000;
    FHoverColor = 0xFF008000;
    // The line part took one id; the polygon uses the next.
    _id = owner ? owner->Id() : 0;
    // The order is computed again once the order class and the new id are set.
    RecomputeOrder();
    FAccuracyScaleZoom = 3;
    FMinPointForUseDouglasPeucker = 100;
    FAccuracyDraw = 10.0;
    // The name joins the owner's name, "_gone_" and the id.
    FNameShapes = OwnerName() + QStringLiteral("_gone_") + QString::number(_id);
    InitKindProperty(QStringLiteral("TQVShapePolygone"));
}

TQVShapePolygone::~TQVShapePolygone()
{
    // The walls are cleared only while their group is still one of the set's.
    if (TQVShapeGroupHost* walls = LevelGroup())
        walls->Clear();
}

// ---------------------------------------------------------------------------
// Fill and outline

void TQVShapePolygone::setFillColor(TAlphaColor value)
{
    FFillColor = value;
    Update();
}

void TQVShapePolygone::setStyle(TBrushStyle value)
{
    FPolygoneStyle = value;
    Update();
}

void TQVShapePolygone::setFillOpacity(int32_t value)
{
    // The opacity is kept within 0..100: 150 becomes 100 and -5 becomes 0.
    FFillOpacity = uint8_t(std::clamp(value, 0, 100));
    Update();
}

void TQVShapePolygone::setBorderColor(TAlphaColor value)
{
    FBorderColor = value;
    // The border colour is also the line colour the outline is stroked with.
    FCOlor = value;
    Update();
}

void TQVShapePolygone::setBorderSize(int32_t value)
{
    FBorderSize = value;
    // FBorderSize keeps the raw value while the stroke weight is clamped to a byte: 300 gives a
    // weight of 255.
    FWeight = uint8_t(std::clamp(value, 0, 255));
    Update();
}

void TQVShapePolygone::setBrushFilename(const QString& value)
{
    // The same name with a loaded graphic does nothing; the same name with no graphic tries the
    // load again.
    if (value == FBrushFilename && !FGraphic.isNull())
        return;
    FBrushFilename = value;
    FGraphic = QImage();
    TQVShapeSetHost* set = SetHost();
    if (value.isEmpty() || !set)
        return;
    FGraphic = set->getGraphic(value);
    // The group is marked modified and the set repainted only when the graphic loaded.
    if (!FGraphic.isNull()) {
        MarkGroupModified(true);
        set->Repaint();
    }
}

// ---------------------------------------------------------------------------
// Holes

TQVShapePolygone* TQVShapePolygone::HoleParent() const { return FHoleParentAlive.expired() ? nullptr : FHoleParent; }

void TQVShapePolygone::setHoleParent(TQVShapePolygone* value)
{
    // The polygon first leaves the hole list of its former parent.
    if (TQVShapePolygone* old = HoleParent()) {
        auto& holes = old->FHoles;
        holes.erase(
            std::remove_if(holes.begin(), holes.end(), [this](const auto& h) { return h.first == this; }), holes.end());
    }
    // A null parent or the polygon itself leaves it with no parent.
    FHoleParent = value && value != this ? value : nullptr;
    // The parent's token lets HoleParent read a freed parent as none.
    FHoleParentAlive = FHoleParent ? FHoleParent->AliveToken() : std::weak_ptr<bool>();
    if (FHoleParent)
        FHoleParent->FHoles.emplace_back(this, AliveToken());
    Update();
}

std::vector<TQVShapePolygone*> TQVShapePolygone::LiveHoles() const
{
    std::vector<TQVShapePolygone*> holes;
    for (const auto& [hole, alive] : FHoles)
        if (!alive.expired())
            holes.push_back(hole);
    return holes;
}

// ---------------------------------------------------------------------------
// Inside and area

bool TQVShapePolygone::InsideScreen(const TPolygon& pts, double x, double y)
{
    bool inside = false;
    const size_t n = pts.size();
    // Even-odd ray casting, with j trailing i so the last edge closes on the first vertex. The
    // half-open y test counts a shared vertex once and passes only when the two Y values differ,
    // so the division never divides by zero. For the square (0,0),(10,0),(10,10),(0,10) and the
    // point (5,5), only the x=10 edge lies right of the point, so it is inside. Empty pts gives
    // false.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const TPointF& pi = pts[i];
        const TPointF& pj = pts[j];
        if (((pi.Y <= y && y < pj.Y) || (pj.Y <= y && y < pi.Y))
            && x < (y - pi.Y) * (pj.X - pi.X) / (pj.Y - pi.Y) + pi.X)
            inside = !inside;
    }
    return inside;
}

bool TQVShapePolygone::InsideVertices(double Lat, double Lng) const
{
    bool inside = false;
    const size_t n = FPoints.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        // Latitude serves as y and longitude as x, with the same test as InsideScreen.
        const double yi = FPoints[i]->Lat(), xi = FPoints[i]->Lng();
        const double yj = FPoints[j]->Lat(), xj = FPoints[j]->Lng();
        if (((yi <= Lat && Lat < yj) || (yj <= Lat && Lat < yi)) && Lng < (Lat - yi) * (xj - xi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

bool TQVShapePolygone::ContainsLatLng(double Lat, double Lng) const
{
    // An empty polygon or a coordinate that is not a number is never inside.
    if (FPoints.empty() || !std::isfinite(Lat) || !std::isfinite(Lng))
        return false;
    if (!InsideVertices(Lat, Lng))
        return false;
    // A point inside any live, non-empty hole counts as outside.
    for (TQVShapePolygone* hole : LiveHoles())
        if (!hole->FPoints.empty() && hole->InsideVertices(Lat, Lng))
            return false;
    return true;
}

double TQVShapePolygone::Area()
{
    const size_t n = FPoints.size();
    // Fewer than 3 vertices enclose no area.
    if (n < 3)
        return 0;
    // 0 also stands for not yet computed, so a polygon of zero area is measured again on every
    // call.
    if (FArea != 0)
        return FArea;
    DoPathChange(); // the plane coordinates are measured from current bounds
    double sum = 0;
    std::vector<double> xs(n), ys(n);
    for (size_t i = 0; i < n; ++i) {
        const TQVPointLines::TRef p = FPoints[i];
        // Plane coordinates come from the south-west corner: x is the distance east along the
        // point's latitude and y the distance north. The shoelace sum then gives the area in
        // GeoDistance's unit squared.
        xs[i] = GeoDistance(p.Lat(), p.Lng(), p.Lat(), FLngSW);
        ys[i] = GeoDistance(p.Lat(), p.Lng(), FLatSW, p.Lng());
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        sum += xs[i] * ys[j] - xs[j] * ys[i];
    }
    // The area is rounded to 3 decimals: 1234.56789 gives 1234.568.
    const double area = std::floor(std::abs(sum * 0.5) * 1000 + 0.5) / 1000;
    // A vertex that is not a number gives no area.
    FArea = std::isfinite(area) ? area : 0;
    return FArea;
}

double TQVShapePolygone::PositionAndDistanceOfNearestPointTo(
    double LatPt, double LngPt, double& nrLatPt, double& nrLngPt)
{
    if (!FWorldInfo)
        return -1;
    // This is the line's nearest-point lookup with the last argument set to true where the line
    // passes false.
    return LinePositionAndDistanceOfNearestPointTo(FPoints, *FWorldInfo, LatPt, LngPt, nrLatPt, nrLngPt, true);
}

// ---------------------------------------------------------------------------
// State

void TQVShapePolygone::Update()
{
    // The style is copied to every wall. The last polygon in the list is the roof, which
    // BuildLevel adds last.
    if (TQVShapeGroupHost* walls = LevelGroup()) {
        TQVShapePolygoneList* list = walls->Polygones();
        const int32_t roof = list->Count() - 1;
        for (int32_t i = 0; i <= roof; ++i) {
            TQVShapePolygone* wall = list->getPoly(i);
            wall->FWeight = FWeight;
            // The walls are half as opaque as the roof, which has the
            // polygon's own opacity.
            wall->FOpacity = uint8_t(i < roof ? FOpacity / 2 : FOpacity);
            wall->FFillOpacity = FFillOpacity;
            wall->FFillColor = FFillColor;
            wall->FHoverBorder = FHoverBorder;
            wall->FHoverColor = FHoverColor;
            wall->FBorderSize = FBorderSize;
            wall->FCOlor = FCOlor;
            wall->FPolygoneStyle = FPolygoneStyle;
        }
    }
    // The line's own Update comes after the walls are restyled.
    TQVShapeLine::Update();
}

bool TQVShapePolygone::ShowOnMap(bool isMoving)
{
    if (!TQVShapeLine::ShowOnMap(isMoving))
        return false;
    // A raised polygon whose walls are visible does not draw itself; the walls and roof stand in
    // for it.
    TQVShapeGroupHost* walls = FLevel >= 1 ? LevelGroup() : nullptr;
    return !walls || !walls->Visible();
}

void TQVShapePolygone::setEditable(bool value)
{
    if (value == FEditable)
        return;
    // Polygons in a vector tile group cannot be edited.
    if (IsVectorTileGroup(GroupHost()))
        return;
    FEditable = value;
    // The walls are built again and hide while the outline is edited.
    if (LevelGroup()) {
        BuildLevel(FLevel);
        if (TQVShapeGroupHost* walls = LevelGroup())
            walls->setVisible(!value);
    }
    // The vertex handles are rebuilt and show only while editing.
    UpdatePointShapes();
    if (TQVShapeGroupHost* shapes = LiveShapes())
        shapes->setVisible(value);
    Update();
}

void TQVShapePolygone::SaveStyle()
{
    TQVShapeLine::SaveStyle();
    FSavedFillOpacity = FFillOpacity;
    FSavedFillColor = FFillColor;
    FSavedLevel = QString::number(FLevel);
}

void TQVShapePolygone::RestoreStyle()
{
    // Nothing is restored unless a look was saved.
    if (!SavedLook())
        return;
    TQVShapeLine::RestoreStyle();
    FFillOpacity = FSavedFillOpacity;
    FFillColor = FSavedFillColor;
    bool ok = false;
    const int32_t level = FSavedLevel.toInt(&ok);
    // The level is saved as text; text that does not parse restores level 0.
    FLevel = ok ? level : 0;
}

// ---------------------------------------------------------------------------
// Levels

TQVShapes* TQVShapePolygone::LevelShapes() const
{
    TQVShapeGroupHost* walls = LevelGroup();
    return walls ? walls->AsGroup() : nullptr;
}

TQVShapeGroupHost* TQVShapePolygone::LevelGroup() const
{
    // FLevelShapes is used only if the set still holds that group, so a group the set has freed
    // reads as none.
    if (!FLevelShapes)
        return nullptr;
    TQVShapeGroupHost* group = GroupHost();
    TQVShapeSetHost* set = SetHost();
    if (!group || !set || group->isDestroying())
        return nullptr;
    for (int32_t i = 0, n = set->GroupCount(); i < n; ++i)
        if (set->GroupAt(i) == FLevelShapes)
            return FLevelShapes;
    return nullptr;
}

void TQVShapePolygone::setLevel(int32_t value)
{
    if (value < 1 && !LevelGroup())
        return; // a flat polygon stays flat
    if (value >= 1 && FEditable)
        setEditable(false); // the walls stand for the polygon again
    BuildLevel(value);
}

void TQVShapePolygone::BuildLevel(int32_t value)
{
    TQVShapeGroupHost* group = GroupHost();
    TQVShapeSetHost* set = SetHost();
    if (!group || !set || group->isDestroying())
        return;
    TQVShapeGroupHost* walls = LevelGroup();
    if (value < 1) {
        // The block goes: the flat polygon shows again.
        if (walls) {
            walls->Clear();
            walls->setVisible(false);
        }
        FLevel = 0;
        Update();
        return;
    }
    if (!walls) {
        // The group is fetched from the set under the name LEVEL_ plus the id.
        walls = set->getShapes(QStringLiteral("LEVEL_") + QString::number(_id));
        FLevelShapes = walls;
    }
    walls->Clear();
    // The walls sit one below the polygon's group.
    walls->setZIndex(group->ZIndex() - 1);
    FLevel = value;
    // With no vertices the level is kept but the group stays empty.
    if (FPoints.empty()) {
        Update();
        return;
    }
    walls->BeginUpdate();
    walls->setVisible(true);
    walls->setSerialize(false);
    // Each vertex gives one edge to the next, the last closing on the first, so n vertices make n
    // walls.
    const size_t n = FPoints.size();
    std::vector<std::unique_ptr<TPaireLatLng>> edges;
    edges.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto edge = std::make_unique<TPaireLatLng>();
        const TQVPointLines::TRef a = FPoints[i];
        const TQVPointLines::TRef b = FPoints[(i + 1) % n];
        edge->Point1 = { a.Lng(), a.Lat() };
        edge->Point2 = { b.Lng(), b.Lat() };
        edges.push_back(std::move(edge));
    }
    // Northern walls first: the southern ones are drawn last and cover them.
    std::stable_sort(edges.begin(), edges.end(), [](const auto& x, const auto& y) {
        // Edges are ordered by their lower latitude, largest first; the sort is stable, so ties
        // keep the outline order.
        return std::min(x->Point1.Lat, x->Point2.Lat) > std::min(y->Point1.Lat, y->Point2.Lat);
    });
    // The height shows as a northward shift on the ground.
    auto raised = [this](const TLatLng& p, double& lat) {
        double lng = 0;
        // The point is moved FLevel due north (bearing 0); only the new latitude is used.
        GeoDestination(p.Lat, p.Lng, 0, FLevel, lat, lng);
    };
    TQVShapePolygoneList* list = walls->Polygones();
    for (size_t k = 0; k < edges.size(); ++k) {
        const TPaireLatLng& e = *edges[k];
        // Each wall is a quad: base point 1, then raised points 1 and 2, then base point 2.
        TQVShapePolygone* wall = list->getPoly(list->Add(e.Point1.Lat, e.Point1.Lng));
        wall->BeginUpdate();
        wall->FWeight = FWeight;
        double lat1 = 0, lat2 = 0;
        raised(e.Point1, lat1);
        raised(e.Point2, lat2);
        wall->Add(lat1, e.Point1.Lng, NoAltitude);
        wall->Add(lat2, e.Point2.Lng, NoAltitude);
        wall->Add(e.Point2.Lat, e.Point2.Lng, NoAltitude);
        // The list's Add gives the first vertex altitude 0; setting it to NoAltitude matches the
        // vertices that follow.
        wall->FPoints.front()->setAlt(NoAltitude);
        // Later, more southern walls get higher z: with FZindex 3 the walls take 301, 302 and so
        // on.
        wall->setZIndex(FZindex * 100 + 1 + int32_t(k));
        wall->FOpacity = uint8_t(FOpacity / 2);
        wall->FFillColor = FFillColor;
        wall->FCOlor = FCOlor;
        // Each wall points back to this polygon.
        wall->setItem(this);
        wall->EndUpdate();
    }
    double roofLat = 0;
    // The roof is the outline shifted north by the level.
    raised({ FPoints[0]->Lng(), FPoints[0]->Lat() }, roofLat);
    TQVShapePolygone* roof = list->getPoly(list->Add(roofLat, FPoints[0]->Lng()));
    roof->BeginUpdate();
    roof->FPoints.front()->setAlt(NoAltitude);
    for (size_t i = 1; i < n; ++i) {
        double lat = 0;
        raised({ FPoints[i]->Lng(), FPoints[i]->Lat() }, lat);
        roof->Add(lat, FPoints[i]->Lng(), NoAltitude);
    }
    roof->FWeight = FWeight;
    // The roof comes after all n walls in the list, so its z of FZindex*100+1+n is above every
    // wall.
    roof->setZIndex(FZindex * 100 + 1 + list->IndexOf(roof));
    roof->FOpacity = FOpacity;
    roof->FFillColor = FFillColor;
    roof->FCOlor = FCOlor;
    roof->FPolygoneStyle = FPolygoneStyle;
    roof->setItem(this);
    roof->EndUpdate();
    walls->EndUpdate();
    // The polygon's Update restyles the new walls and refreshes itself.
    Update();
}
