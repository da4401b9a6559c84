// The set's scans over its shapes: selection by area and by distance, and
// the searches by area and by distance that fill a caller's list. Each scan
// collects its shapes under the set's locks and hands them to events (the
// selection's, the caller's filter) only once the locks are released.
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_select.h"
#include "uqvNativeShape_set.h"

#include "uqvMapUtil_geo.h"

#include <algorithm>

TQVShapeScan::TQVShapeScan(TQVShapesGroup* set)
    : FSet(set)
{
    if (FSet)
        FSet->FScans.push_back(this);
}

TQVShapeScan::~TQVShapeScan()
{
    if (FSet)
        std::erase(FSet->FScans, this);
}

namespace {

// A group whose shapes a selection may take: shown, not filled by a worker,
// not on its way out, and not the point-of-interest editor's handles.
bool SelectableGroup(const TQVShapes* group)
{
    return group->Visible() && !group->isLoading() && !group->Removed() && !group->Clearing()
        && group->Name().compare(TEditShapePOI::GroupName, Qt::CaseInsensitive) != 0;
}

// The lists a selection looks in, in their order (info windows are never
// selected).
template <class TVisit> void SelectForEachShape(TQVShapes* group, TVisit visit)
{
    TQVShapeList* const lists[] = { group->Markers(), group->Pois(), group->Lines(), group->Polygones() };
    for (TQVShapeList* list : lists)
        for (int32_t i = 0; i < list->Count(); ++i)
            visit(list->getShape(i));
}

// The scanned shapes still alive offered to the selection; the number it took.
int32_t SelectScanned(TQVSelectedShapesList* selection, const TQVShapeScan& scan)
{
    int32_t added = 0;
    for (TQVShape* shape : scan.Shapes())
        if (scan.Alive(shape) && selection->AddShape(shape))
            ++added;
    return added;
}

// The kind filter of a search: 0 lets every kind through.
bool FindKindWanted(const TQVShape* shape, TNativeShapes filterShapes)
{
    if (filterShapes == 0)
        return true;
    TNativeShape kind;
    return shape->NativeKind(kind) && (filterShapes & (1u << kind)) != 0;
}

// A group whose shapes a search may return (its worker leaves it alone).
bool FindableGroup(const TQVShapes* group) { return group->Visible() && !group->isLoading() && !group->Removed(); }

// The lists a search looks in, each a run of its own.
template <class TVisit> void FindForEachList(TQVShapes* group, TVisit visit)
{
    TQVShapeList* const lists[]
        = { group->Markers(), group->Pois(), group->Lines(), group->Polygones(), group->InfoWindows() };
    for (TQVShapeList* list : lists)
        visit(list);
}

} // namespace

int32_t TQVShapesGroup::SelectByArea(double SWALat, double SWALng, double NEALat, double NEALng)
{
    if (AreaIsEmpty(SWALat, SWALng, NEALat, NEALng))
        return 0;
    TQVShapeScan scan(this);
    {
        std::scoped_lock guard(FCritSect, FListLock);
        for (const auto& [key, entry] : FList) {
            TQVShapes* group = entry.get();
            if (!SelectableGroup(group) || IsVectorTileGroup(group))
                continue;
            SelectForEachShape(group, [&](TQVShape* shape) {
                if (shape->IsInArea(SWALat, SWALng, NEALat, NEALng))
                    scan.Add(shape);
            });
        }
    }
    return SelectScanned(SelectedShapes(), scan);
}

int32_t TQVShapesGroup::SelectByKMDistance(double lat, double lng, double km)
{
    if (!(km >= 0))
        return 0; // a negative distance or NaN holds no shape
    TQVShapeScan scan(this);
    {
        std::scoped_lock guard(FCritSect, FListLock);
        for (const auto& [key, entry] : FList) {
            TQVShapes* group = entry.get();
            if (!SelectableGroup(group))
                continue;
            SelectForEachShape(group, [&](TQVShape* shape) {
                if (GeoDistance(lat, lng, shape->Latitude(), shape->Longitude()) <= km)
                    scan.Add(shape);
            });
        }
    }
    return SelectScanned(SelectedShapes(), scan);
}

namespace {

// Hands a search's scanned shapes, run by run, to the sender's and the
// caller's events and appends those they let through. With a limit, a run
// stops once the count passed it. Shapes freed by an event meanwhile are
// taken out again at the end.
int32_t FindDeliver(const TQVShapeScan& scan, const TQVShapesGroup* sender, const TOnShapeFilter& filter,
    std::vector<TQVShape*>& shapeList, int32_t limit)
{
    int32_t count = 0;
    size_t begin = 0;
    for (const size_t end : scan.RunEnds()) {
        for (size_t i = begin; i < end; ++i) {
            TQVShape* shape = scan.Shapes()[i];
            if (!scan.Alive(shape))
                continue;
            bool cancel = false;
            if (sender && sender->OnAddShapeToView()) {
                auto handler = sender->OnAddShapeToView();
                handler(sender->Parent(), shape, cancel);
                if (cancel || !scan.Alive(shape))
                    continue;
            }
            if (filter) {
                auto handler = filter;
                handler(shape, cancel);
                if (cancel || !scan.Alive(shape))
                    continue;
            }
            shapeList.push_back(shape);
            ++count;
            if (limit >= 0 && count > limit)
                break;
        }
        begin = end;
    }
    if (std::erase_if(shapeList, [&](const TQVShape* shape) { return !scan.Alive(shape); }) > 0)
        count = int32_t(shapeList.size());
    return count;
}

} // namespace

int32_t TQVShapesGroup::FindByArea(const TQVShapesGroup* sender, double SWALat, double SWALng, double NEALat,
    double NEALng, std::vector<TQVShape*>* shapeList, TNativeShapes filterShapes, const TOnShapeFilter& filter,
    bool moving)
{
    if (!shapeList)
        return 0;
    shapeList->clear();
    if (AreaIsEmpty(SWALat, SWALng, NEALat, NEALng))
        return 0;
    TQVShapeScan scan(this);
    {
        std::scoped_lock guard(FCritSect, FListLock);
        auto take = [&](TQVShape* shape) {
            if (FindKindWanted(shape, filterShapes) && shape->Visible()
                && shape->IsInArea(SWALat, SWALng, NEALat, NEALng))
                scan.Add(shape);
        };
        for (TQVShape* shape : FShapesFirstDraw)
            if (const TQVShapes* group = shape->Group(); !group || FindableGroup(group))
                take(shape);
        scan.EndRun();
        for (TQVShapes* group : FZIndexShapes) {
            if (!FindableGroup(group))
                continue;
            FindForEachList(group, [&](TQVShapeList* list) {
                for (int32_t i = 0; i < list->Count(); ++i)
                    take(list->getShape(i));
                scan.EndRun();
            });
        }
    }
    return FindDeliver(scan, sender, filter, *shapeList, moving ? FMAxShapesToDraw : -1);
}

int32_t TQVShapesGroup::FindByKMDistance(double lat, double lng, double km, std::vector<TQVShape*>* shapeList,
    TNativeShapes filterShapes, const TOnShapeFilter& filter)
{
    if (!shapeList)
        return 0;
    shapeList->clear();
    if (!(km >= 0))
        return 0;
    TQVShapeScan scan(this);
    {
        std::scoped_lock guard(FCritSect, FListLock);
        auto take = [&](TQVShape* shape) {
            if (FindKindWanted(shape, filterShapes) && shape->Visible()
                && GeoDistance(lat, lng, shape->Latitude(), shape->Longitude()) <= km)
                scan.Add(shape);
        };
        for (TQVShape* shape : FShapesFirstDraw)
            if (const TQVShapes* group = shape->Group(); !group || FindableGroup(group))
                take(shape);
        for (TQVShapes* group : FZIndexShapes)
            if (FindableGroup(group))
                FindForEachList(group, [&](TQVShapeList* list) {
                    for (int32_t i = 0; i < list->Count(); ++i)
                        take(list->getShape(i));
                });
        scan.EndRun();
    }
    return FindDeliver(scan, nullptr, filter, *shapeList, -1);
}
