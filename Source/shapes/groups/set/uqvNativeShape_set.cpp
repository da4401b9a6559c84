// The set of groups: removal and recycling of groups, the traffic layer, and
// routes through the geo services component.
#include "uqvNativeShape_set.h"
#include "qvThreads.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_set_route.h"
#include "uqvgeoLocalise.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Removal and recycling

// The default and the hint group stay for the life of the set; a group its
// worker is loading stays until the worker has ended.
void TQVShapesGroup::RemoveShapes(TQVShapes* value)
{
    if (!value || value == FHintShapes || value->Name().isEmpty())
        return;
    if (value->isLoading()) {
        value->MarkForRemoval(); // its worker's end removes it
        return;
    }
    std::scoped_lock guard(FCritSect);
    std::unique_ptr<TQVShapes> group;
    {
        std::scoped_lock listGuard(FListLock);
        auto it = std::find_if(FList.begin(), FList.end(), [value](const auto& e) { return e.second.get() == value; });
        if (it == FList.end())
            return;
        group = std::move(it->second);
        FNames.remove(it->first);
        FList.erase(it);
    }
    ForgetGroup(value);
    Retire(std::move(group));
}

void TQVShapesGroup::Retire(std::unique_ptr<TQVShapes> group)
{
    if (FInDraw || FInAnimation) {
        // A hook of this pass removed it: it stops drawing now and is
        // cleared once the pass has ended, so no shape goes mid-drawing
        // and no group mid-step.
        group->FRemoved = true;
        FDeadGroups.push_back(std::move(group));
        return;
    }
    group->FRemoved = false;
    group->Clear();
    if (group->isLoading())
        return; // never: removal waits for the worker
    if (int32_t(FRecycleShapes.size()) >= MaxRecycledShapes.load())
        group.reset();
    else
        FRecycleShapes.push_back(std::move(group));
}

// ---------------------------------------------------------------------------
// Traffic

void TQVShapesGroup::setGeoLocalise(TQVGeoLocalise* value)
{
    if (value == FGeoLocalise)
        return;
    if (FGeoLocalise) {
        FGeoLocalise->OnTrafficLayer = nullptr;
        FGeoLocalise->OnDirections = nullptr;
        // Requests of the old component are abandoned: none will answer.
        FFindingAddress = false;
        FASyncAdress.clear();
        isTraffic = false;
    }
    FGeoLocalise = value;
    if (FGeoLocalise)
        FGeoLocalise->OnTrafficLayer = [this](TObject* sender, const QString& text) { doTraffic(sender, text); };
}

void TQVShapesGroup::setTrafficLayer(bool value)
{
    FTrafficLayer = value;
    TQVShapes* traffic = getShapes(QStringLiteral("_traffic_"));
    traffic->Clear();
    traffic->setVisible(value);
    traffic->setClickable(true);
    MapEndMove();
}

void TQVShapesGroup::MapEndMove()
{
    FChanged = true;
    if (!FParent || !FTrafficLayer || isTraffic)
        return;
    const uint32_t now = GetTickCountMs();
    if (now - FLastTrafficSearch < 251)
        return;
    isTraffic = true;
    FLastTrafficSearch = now;
    getShapes(QStringLiteral("_traffic_"))->Clear();
    if (FGeoLocalise && FWorld)
        FGeoLocalise->TrafficArea(FWorld->SouthWestLatitude(), FWorld->SouthWestLongitude(),
            FWorld->NorthEastLatitude(), FWorld->NorthEastLongitude());
    else
        isTraffic = false;
}

void TQVShapesGroup::doTraffic(TObject*, const QString& value)
{
    if (FParent && !value.isEmpty() && FTrafficLayer) {
        BeginUpdate();
        TQVShapes* traffic = getShapes(QStringLiteral("_traffic_"));
        traffic->setSerialize(false);
        traffic->setZIndex(-1);
        traffic->BeginUpdate();
        // The incidents come as the component's text format (a markers
        // section), read like any text given to a group. Its reader serves
        // events: the set may go with its map meanwhile, or the group.
        const std::shared_ptr<std::atomic<bool>> alive = FAlive;
        const TQVGroupReadWatch watch(traffic);
        traffic->setToTxt(value);
        if (!*alive)
            return;
        if (!watch.Gone()) {
            traffic->setClickable(true);
            traffic->EndUpdate();
        }
        EndUpdate();
        if (FOnTraffic) {
            auto handler = FOnTraffic;
            handler(this);
        }
    }
    isTraffic = false;
}

// ---------------------------------------------------------------------------
// Routes

TQVNativeRoutePath::TQVNativeRoutePath(TQVShapesGroup* owner)
    : FOwner(owner)
{
}

// A route path its caller frees leaves its set's list, which lets go of it
// without freeing it again.
TQVNativeRoutePath::~TQVNativeRoutePath()
{
    if (!FOwner)
        return;
    auto& paths = FOwner->FQVRoutePathList;
    auto it = std::find_if(paths.begin(), paths.end(), [this](const auto& path) { return path.get() == this; });
    if (it == paths.end())
        return;
    (void)it->release();
    paths.erase(it);
}

QString TQVShapesGroup::RouteOptions()
{
    return QStringLiteral("locale=") + Locale()
        + QStringLiteral("&outFormat=json&timeType=1&enhancedNarrative=true&shapeFormat=raw&generalize=0&unit=k&");
}

TQVRoutePath* TQVShapesGroup::GetRoutePathByAdress(const QString& start, const QString& end, const QString& params)
{
    if (!FGeoLocalise)
        return nullptr;
    const QString text = QLatin1Char('@') + start + QLatin1Char('|') + end + QLatin1Char('@') + RouteOptions() + params;
    return FGeoLocalise->Directions(text) ? NewRoutePath() : nullptr;
}

TQVRoutePath* TQVShapesGroup::GetRoutePathFrom(const std::vector<double>& latLngs, const QString& params)
{
    const QString positions = LatLngsToRouteParams(latLngs);
    if (!FGeoLocalise || positions.isEmpty())
        return nullptr;
    return FGeoLocalise->Directions(positions + RouteOptions() + params) ? NewRoutePath() : nullptr;
}

void TQVShapesGroup::GetASyncRoutePathByAdress(const QString& start, const QString& end, const QString& params)
{
    if (!FGeoLocalise)
        return;
    FGeoLocalise->OnDirections = [this](TObject* sender) { AsyncDirectionsDone(sender); };
    const QString text = QLatin1Char('@') + start + QLatin1Char('|') + end + QLatin1Char('@') + RouteOptions() + params;
    if (FFindingAddress) {
        FASyncAdress.append(text);
        return;
    }
    FFindingAddress = true;
    FGeoLocalise->AsyncDirections(text);
}

void TQVShapesGroup::GetASyncRoutePathFrom(const std::vector<double>& latLngs, const QString& params)
{
    const QString positions = LatLngsToRouteParams(latLngs);
    if (!FGeoLocalise || positions.isEmpty())
        return;
    FGeoLocalise->OnDirections = [this](TObject* sender) { AsyncDirectionsDone(sender); };
    const QString text = positions + RouteOptions() + params;
    if (FFindingAddress) {
        FASyncAdress.append(text);
        return;
    }
    FFindingAddress = true;
    FGeoLocalise->AsyncDirections(text);
}

// The next waiting request keeps the in-progress mark, so requests stay one
// at a time and shutting down knows what is still under way.
void TQVShapesGroup::AsyncDirectionsDone(TObject*)
{
    FFindingAddress = false;
    if (!FParent || !FGeoLocalise)
        return; // going: the answer is dropped
    if (FOnRoutePath) {
        TQVRoutePath* path = NewRoutePath();
        auto handler = FOnRoutePath;
        handler(this, FGeoLocalise->DirectionsParams(), path);
    }
    if (!FGeoLocalise || FASyncAdress.isEmpty() || FFindingAddress)
        return;
    const QString next = FASyncAdress.takeFirst();
    FFindingAddress = true;
    FGeoLocalise->AsyncDirections(next);
}

TQVRoutePath* TQVShapesGroup::NewRoutePath()
{
    TQVNativeRoutePath* path = FQVRoutePathList.emplace_back(std::make_unique<TQVNativeRoutePath>(this)).get();
    FillRoutePath(path);
    return path;
}

void TQVShapesGroup::FillRoutePath(TQVRoutePath* routePath)
{
    if (!FGeoLocalise || !routePath)
        return;
    const TStringList& lines = FGeoLocalise->DirectionsResults();
    const int32_t n = lines.Count();
    if (n < 3)
        return;
    for (int32_t i = 0; i < n - 2; ++i) {
        const QString& line = lines[i];
        const QStringList fields = line.split(QLatin1Char(','));
        const double lat = StrToFloatDefDot(fields.value(0), 0);
        const double lng = StrToFloatDefDot(fields.value(1), 0);
        bool ok = false;
        int32_t distance = fields.value(2).trimmed().toInt(&ok);
        if (!ok)
            distance = 0;
        const QString text = fields.size() > 3 ? fields.mid(3).join(QLatin1Char(',')) : QString();
        routePath->add(lat, lng, QV_NO_ALTITUDE, distance, text);
    }
    const QStringList totals = lines[n - 2].split(QLatin1Char(','));
    bool ok = false;
    const int32_t distance = totals.value(0).trimmed().toInt(&ok);
    routePath->Distance = ok ? distance : 0;
    const int32_t duration = totals.mid(1).join(QLatin1Char(',')).trimmed().toInt(&ok);
    routePath->Duration = ok ? duration : 0;
}

TQVShapeLine* TQVShapesGroup::AddRoute(TQVRoutePath* routePath, const QString& groupName)
{
    if (!routePath)
        return nullptr;
    BeginUpdate();
    TQVShapes* group = getShapes(groupName);
    TQVShapeLine* line = group->Lines()->getLine(group->Lines()->Add(0, 0));
    // The route's texts, distances and duration go with its points.
    line->setRoutePath(routePath);
    EndUpdate();
    return line;
}
