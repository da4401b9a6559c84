// Drawing of the groups: a group's draw-list pass that picks its shapes on
// the map and its drawing, the zoom-out rule of vector-tile groups and their
// clean-up. The set's passes over its groups: uqvNativeShape_draw_set.cpp.
#include "qvThreads.h"
#include "uqvMapUtil_http.h"
#include "uqvNativeShape_draw_internal.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_set.h"

#include "qvLog.h"

#include <algorithm>

// What one draw-list pass inside a group may spend: shapes looked at, and
// time since the set's pass began (read every 64 shapes); with a slice, the
// time of its part of the frame too.
class TDrawListBudget {
public:
    TDrawListBudget(uint32_t start, uint32_t ms, int64_t maxShapes, const TDrawSlice* slice)
        : FStart(start)
        , FMs(ms)
        , FMaxShapes(maxShapes)
        , FSlice(slice && slice->Ms > 0 ? slice : nullptr)
    {
    }
    // One more shape looked at: true when the pass stops after it.
    bool Spent()
    {
        ++FLooked;
        return FLooked >= FMaxShapes || TimeSpent(FLooked);
    }
    // The time alone, for work that a later pass does again anyway.
    bool TimeSpent(int64_t step)
    {
        if (!FOver && !FSliceOver && step % 64 == 0) {
            FOver = GetTickCountMs() - FStart > FMs;
            FSliceOver = !FOver && FSlice && FSlice->Over();
        }
        return FOver || FSliceOver;
    }
    // The pass stopped because its part of the frame ran out, not its budget.
    bool SliceOver() const { return FSliceOver && FLooked < FMaxShapes; }
    // Shapes looked at, counted on from an earlier part of the same frame.
    int64_t Looked() const { return FLooked; }
    void setLooked(int64_t value) { FLooked = value; }

private:
    uint32_t FStart;
    uint32_t FMs;
    int64_t FMaxShapes;
    const TDrawSlice* FSlice;
    int64_t FLooked = 0;
    bool FOver = false;
    bool FSliceOver = false;
};

namespace {

// From this size on, a list's shapes have their looks brought up to date
// (a shape's first visibility test applies its style) within the budget
// before the list's bounds are taken: on a list just read that is most of
// the pass's work, which then spreads over several passes.
constexpr int32_t LargeDrawList = 4096;

// Appends the shapes of a group's list from index from on that are on the
// map to target (at most the set's limit while the map moves, not counting
// the holes emptied entries leave); take sees each shape just before and
// answers whether it is appended. Returns where a pass in parts goes on:
// the list's count once it is done.
template <typename Take>
int32_t CollectShown(const TQVShapes& group, TQVShapeList* list, std::vector<TQVShape*>& target, const size_t& holes,
    Take take, int32_t from = 0, TDrawListBudget* budget = nullptr)
{
    const int32_t count = list->Count();
    if (group.isLoading() || group.isBeginUpdate() || !group.Owner())
        return count;
    const bool moving = group.IsMoving();
    const int32_t limit = group.Owner()->MAxShapesToDraw();
    if (moving && int32_t(target.size() - holes) > limit)
        return count;
    if (from == 0)
        target.reserve(target.size() + size_t(count));
    const TQVWorldInfo* w = group.World();
    if (!(w && w->Scale() >= 2) && !list->ShowOnMap(moving))
        return count;
    for (int32_t i = from; i < list->Count(); ++i) {
        if (i + PrefetchAhead < list->Count())
            list->getShape(i + PrefetchAhead)->PrefetchHot(false);
        TQVShape* shape = list->getShape(i);
        const bool stop = budget && budget->Spent();
        if (shape->ShowOnMap(moving) && take(shape)) {
            target.push_back(shape);
            if (moving && int32_t(target.size() - holes) > limit)
                return count;
        }
        if (stop)
            return i + 1;
    }
    return count;
}

} // namespace

int32_t CompareShapeZOrder(const TQVShape* A, const TQVShape* B)
{
    if (A->ZIndexOrder() != B->ZIndexOrder())
        return A->ZIndexOrder() < B->ZIndexOrder() ? -1 : 1;
    if (A->OrderClass() != B->OrderClass())
        return A->OrderClass() < B->OrderClass() ? -1 : 1;
    return 0;
}

int32_t CompareShapesZIndex(const TQVShapes* A, const TQVShapes* B)
{
    if (A->ZIndex() == B->ZIndex())
        return 0;
    return A->ZIndex() < B->ZIndex() ? -1 : 1;
}

// ---------------------------------------------------------------------------
// One group

std::vector<double> TQVShapes::DrawListStamp() const
{
    std::vector<double> stamp { double(FChangeCount), FIsMoving ? 1.0 : 0.0, double(FMinZoom), double(FMaxZoom),
        double(FInfoWindows->Count()), double(FPois->Count()), double(FMarkers->Count()), double(FLines->Count()),
        double(FPolys->Count()) };
    if (const TQVWorldInfo* w = World())
        stamp.insert(stamp.end(),
            { double(w->left()), double(w->top()), double(w->Zoom()), double(w->Width()), double(w->Height()),
                double(w->Scale()) });
    return stamp;
}

void TQVShapes::TakeListBounds()
{
    FInfoWindows->getBounds();
    FPois->getBounds();
    // The markers' bounds only serve the list's view test, which a first
    // marker in view answers already: a pass over every marker saved.
    if (!FMarkers->FirstInView())
        FMarkers->getBounds();
    FLines->getBounds();
    FPolys->getBounds();
}

int32_t TQVShapes::PrepareShapesToDraw(uint32_t passStart, const TDrawSlice* slice)
{
    // Loading first: the worker filling the group moves its update counter.
    if (FisLoading || InDraw || FBeginUpdate > 0 || FRemoved)
        return 0;
    std::scoped_lock guard(CritSect);
    TQVShapeList* const lists[] = { FLines.get(), FPolys.get(), FPois.get(), FMarkers.get(), FInfoWindows.get() };
    const int32_t listCount = int32_t(std::size(lists));
    const int64_t maxShapes = MaxShapesPerPass.load();
    TDrawListBudget budget(passStart, uint32_t(FIsMoving ? ShapesToDrawMovingTime.load() : ShapesToDrawTime.load()),
        std::max<int64_t>(1, FIsMoving ? maxShapes / 2 : maxShapes), slice);
    // Clustering joins the shapes of one whole pass: a clusterable group is
    // collected at once.
    const bool inParts = !FClusterable;
    std::vector<double> stamp = DrawListStamp();
    if (inParts && FDrawList.Kept && FDrawList.Stamp == stamp)
        return int32_t(FShapesDraw.size());
    // The part before of the same frame stopped here: the pass goes on as
    // one pass over the parts (not as a pass over several paints).
    const bool goOn = inParts && slice && slice->Frame != 0 && FDrawList.SliceStop
        && FDrawList.SliceFrame == slice->Frame && FDrawList.Stamp == stamp;
    FDrawList.SliceStop = false;
    const bool resume = goOn ? FDrawList.List >= 0
                             : inParts && FDrawList.Incomplete && FDrawList.List >= 0 && FDrawList.Stamp == stamp;
    if (goOn)
        budget.setLooked(FDrawList.Looked);
    // However the pass ends, a stop at the slice is told to the next part.
    // The stamp is taken again then: a shape's first look may mark the
    // group changed, which the next part must not take for a change.
    const auto stopAtSlice = [&] {
        FDrawList.SliceStop = FDrawList.Incomplete && budget.SliceOver();
        FDrawList.SliceFrame = slice ? slice->Frame : 0;
        FDrawList.Looked = budget.Looked();
        if (FDrawList.SliceStop)
            FDrawList.Stamp = DrawListStamp();
    };
    if (resume) {
        if (!goOn)
            FDrawList.Split = true;
    } else {
        if (!goOn) {
            FDrawList = TDrawListState {};
            FDrawList.Stamp = std::move(stamp);
            FShapesDraw.clear();
            FDrawUnsorted = false;
            FLastDrawn = nullptr;
        }
        if (inParts) {
            // Shapes whose looks an earlier part brought up to date are
            // passed over.
            int64_t step = 0;
            const int64_t from = FDrawList.Styled;
            for (TQVShapeList* list : lists) {
                const int32_t count = list->Count();
                if (count < LargeDrawList)
                    continue;
                if (step + count <= from) {
                    step += count;
                    continue;
                }
                const int32_t first = int32_t(std::max<int64_t>(0, from - step));
                step += first;
                for (int32_t i = first; i < count; ++i) {
                    list->getShape(i)->Visible();
                    if (budget.TimeSpent(++step)) {
                        FDrawList.Incomplete = true;
                        FDrawList.Styled = step;
                        stopAtSlice();
                        return 0;
                    }
                }
            }
        }
        TakeListBounds();
        FDrawList.List = 0;
    }
    FDrawList.Incomplete = false;
    StartClustering();
    {
        // However the lists end (a join handler may throw), the draw list
        // loses its holes and the clusters of one member go.
        struct TFinish {
            TQVShapes* Group;
            ~TFinish() { Group->FinishClustering(); }
        } finish { this };
        for (; FDrawList.List < listCount; ++FDrawList.List, FDrawList.Index = 0) {
            TQVShapeList* list = lists[FDrawList.List];
            FDrawList.Index = AddListToDraw(list, FDrawList.Index, inParts ? &budget : nullptr);
            if (FDrawList.Index < list->Count()) {
                FDrawList.Incomplete = true;
                break;
            }
        }
    }
    stopAtSlice();
    FDrawList.Kept = FDrawList.Split && !FDrawList.Incomplete;
    // Trimmed only when far too large: a frame-by-frame trim would allocate
    // the list anew on every paint.
    if (FShapesDraw.capacity() > 2 * FShapesDraw.size() + 64)
        FShapesDraw.shrink_to_fit();
    // Shapes are appended in order of addition per kind, so the list is
    // mostly in order already (checked while it was filled, when each shape
    // was at hand) and a stable sort keeps equal keys in that order.
    if (FDrawUnsorted)
        std::stable_sort(FShapesDraw.begin(), FShapesDraw.end(), ShapeDrawnBefore);
    return int32_t(FShapesDraw.size());
}

int32_t TQVShapes::AddListToDraw(TQVShapeList* list, int32_t from, TDrawListBudget* budget)
{
    return CollectShown(
        *this, list, FShapesDraw, FClusterPass.Holes,
        [this](TQVShape* shape) {
            if (FClusterPass.Active && !ClusterShape(shape))
                return false;
            if (FLastDrawn && ShapeDrawnBefore(shape, FLastDrawn))
                FDrawUnsorted = true;
            FLastDrawn = shape;
            return true;
        },
        from, budget);
}

int32_t TQVShapes::AddShapesToList(std::vector<TQVShape*>& target)
{
    if (InDraw || FBeginUpdate > 0 || FisLoading || FRemoved)
        return 0;
    std::scoped_lock guard(CritSect);
    const size_t before = target.size();
    try {
        TakeListBounds();
        AddListToList(FLines.get(), target);
        AddListToList(FPolys.get(), target);
        AddListToList(FPois.get(), target);
        AddListToList(FMarkers.get(), target);
        AddListToList(FInfoWindows.get(), target);
    } catch (const std::exception& e) {
        qCWarning(lcShapes) << "group" << FName << "left out of the vector-tile draw list:" << e.what();
        target.resize(before); // a failing group adds nothing
        return 0;
    }
    return int32_t(target.size() - before);
}

void TQVShapes::AddListToList(TQVShapeList* list, std::vector<TQVShape*>& target)
{
    const size_t holes = 0;
    CollectShown(*this, list, target, holes, [](const TQVShape*) { return true; });
}

int32_t TQVShapes::Draw()
{
    std::scoped_lock guard(CritSect);
    size_t next = 0;
    if (DrawPart(next, GetTickCountMs(), nullptr) == TDrawStep::Skipped)
        return -1;
    return int32_t(FShapesDraw.size()) - 1;
}

TQVShapes::TDrawStep TQVShapes::DrawPart(size_t& next, uint32_t start, const TDrawSlice* slice)
{
    std::scoped_lock guard(CritSect);
    if (FBeginUpdate > 0 || FisLoading || InDraw || FRemoved)
        return TDrawStep::Skipped;
    TFlagScope drawing(InDraw);
    // The set's drawing budget of the moment: a moving map has less.
    const uint32_t budget = uint32_t(FIsMoving ? DrawShapesMovingTime.load() : DrawShapesTime.load());
    size_t i = std::min(next, FShapesDraw.size());
    for (; i < FShapesDraw.size(); ++i) {
        // A hook may have removed the group: what is left waits for the end
        // of the pass.
        if (FRemoved)
            break;
        if (FSerialize && i % 10 == 0 && GetTickCountMs() - start > budget)
            break;
        if (i + PrefetchAhead < FShapesDraw.size())
            FShapesDraw[i + PrefetchAhead]->PrefetchHot(true);
        FShapesDraw[i]->Draw();
        if (slice && slice->Over()) {
            next = i + 1;
            return TDrawStep::Paused;
        }
    }
    // Every change is on screen now: shapes stop recomputing their screen
    // positions until something changes again.
    if (i == FShapesDraw.size() && !FRemoved && !FDrawList.Incomplete)
        FModified = false;
    // The discs lie over the group's shapes.
    if (FClusterable && !FRemoved && (!FIsMoving || FClusterManager->DrawWhenMoving()))
        DrawClusters();
    next = FShapesDraw.size();
    return TDrawStep::Done;
}

void TQVShapes::ForgetDrawn(TQVShape* shape)
{
    if (FOwner)
        FOwner->NoteDrawChange();
    if (FLastDrawn == shape)
        FLastDrawn = nullptr;
    // Only during a pass does a cluster know a shape (its first member).
    if (FClusterPass.Active) {
        if (FClusterPass.Current == shape)
            FClusterPass.Current = nullptr;
        for (TQVCluster* cluster = FClusters->Head(); cluster; cluster = cluster->Next())
            if (cluster->FFirstItem == shape)
                cluster->FFirstItem = nullptr;
    }
    if (!FClearing)
        std::erase(FShapesDraw, shape);
}

// ---------------------------------------------------------------------------
// The set

void TQVShapesGroup::ApplyZoomOut(TQVShapes* group)
{
    if (!(FScreenComplete || FIsMoving) || !group->RemoveIfZoomOut || group->isLoading() || !FWorld)
        return;
    const int32_t zoom = FWorld->Zoom();
    if (zoom < group->MinZoom() || zoom > group->MaxZoom()) {
        // An empty group is not cleared again: each clear asks for a repaint.
        if (group->Count() > 0)
            group->Clear();
        group->setVisible(false);
    } else {
        group->setVisible(group->Tag == zoom);
    }
}

void TQVShapesGroup::UpdateZIndexShapes()
{
    if (FInDraw || FMasterGroup)
        return;
    NoteDrawChange();
    if (FZOrderHolds > 0) {
        FZOrderStale = true; // done once when the read ends
        return;
    }
    std::scoped_lock guard(FCritSect);
    std::scoped_lock listGuard(FListLock);
    if (FList.empty())
        return;
    FZIndexShapes.clear();
    for (auto& [key, group] : FList) {
        ApplyZoomOut(group.get());
        if (!group->isLoading() && group->Visible() && !IsVectorTileGroup(group.get()) && !group->Removed())
            FZIndexShapes.push_back(group.get());
    }
    std::stable_sort(FZIndexShapes.begin(), FZIndexShapes.end(), GroupDrawnBefore);
}

void TQVShapesGroup::ClearFirstDraw()
{
    NoteDrawChange();
    FShapesFirstDraw.clear();
    {
        std::scoped_lock guard(FCritSect);
        std::scoped_lock listGuard(FListLock);
        // Every zoom lies above 0: the zoom-out rule clears them at the next pass.
        for (auto& [key, group] : FList)
            if (IsVectorTileGroup(group.get()))
                group->setMaxZoom(0);
    }
    FChanged = true;
    Repaint();
}

void TQVShapesGroup::ClearNoOnMapVectorTiles()
{
    NoteDrawChange();
    FShapesFirstDraw.clear();
    std::scoped_lock guard(FCritSect);
    std::vector<std::unique_ptr<TQVShapes>> gone;
    {
        std::scoped_lock listGuard(FListLock);
        for (auto it = FList.begin(); it != FList.end();) {
            TQVShapes* group = it->second.get();
            if (IsVectorTileGroup(group) && group->Ready() && !group->ShowOnMap()) {
                gone.push_back(std::move(it->second));
                FNames.remove(it->first);
                it = FList.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Not recycled: vector-tile groups come and go with the tiles.
    for (auto& group : gone) {
        ForgetGroup(group.get());
        if (FInDraw)
            FDeadGroups.push_back(std::move(group));
    }
    gone.clear();
    Repaint();
}

void TQVShapesGroup::ForgetGroupShapes(TQVShapes* group)
{
    NoteDrawChange();
    if (!FShapesFirstDraw.empty())
        std::erase_if(FShapesFirstDraw, [group](const TQVShape* s) { return s->Group() == group; });
}

void TQVShapesGroup::ForgetGroup(TQVShapes* group)
{
    ForgetGroupShapes(group);
    std::erase(FZIndexShapes, group);
}
