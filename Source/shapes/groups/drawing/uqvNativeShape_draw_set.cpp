// Drawing of the set of groups: the draw-list pass that picks the shapes on
// the map and orders the groups, then the drawing pass with its time budgets.
//
// A pass in parts (DrawPart): each part may run for a slice of time; once
// it has run out, the pass stops after the shape at hand and FPart keeps
// where it stands:
//   Collect    the draw lists, group FPart.Collect next (a group's own pass
//              goes on inside it, see TQVShapes::PrepareShapesToDraw)
//   FirstDraw  the vector-tile shapes, FPart.First next
//   Groups     the groups in z-order, FPart.Group next and FPart.Shape in
//              its draw list (its count: its clusters are left)
//   Front      the shape brought to front
// The next part goes on from there when PartCanGoOn holds; the budgets of
// the pass count the time spent in its parts, not the time between them.
#include "qvThreads.h"
#include "uqvMapUtil_http.h"
#include "uqvNativeShape_draw_internal.h"

#include "qvLog.h"

#include <algorithm>

bool TQVShapesGroup::CollectDrawLists(bool prepareGroups)
{
    bool paused = false;
    return CollectDrawLists(prepareGroups, GetTickCountMs(), nullptr, paused);
}

bool TQVShapesGroup::CollectDrawLists(bool prepareGroups, uint32_t start, const TDrawSlice* slice, bool& paused)
{
    // The set's lock before the list's: clearing a group frees shapes,
    // which take the set's lock.
    std::scoped_lock guard(FCritSect);
    std::scoped_lock listGuard(FListLock);
    const bool firstOnly = FIsMoving && FDrawCount >= FMAxShapesToDraw;
    // A group whose pass stopped short is drawn with what it found; the
    // next paint goes on with it.
    bool whole = slice ? FPart.Whole : true;
    const auto pauseAt = [&](size_t group) {
        FPart.Collect = group;
        FPart.Whole = whole;
        paused = true;
        return whole;
    };
    for (size_t i = slice ? FPart.Collect : 0; i < FList.size(); ++i) {
        if (firstOnly && i > 0)
            break;
        TQVShapes* group = FList[i].second.get();
        group->setIsMoving(FIsMoving);
        ApplyZoomOut(group);
        if (!group->Visible())
            continue;
        if (IsVectorTileGroup(group)) {
            if (group->Ready())
                FDrawCount += group->AddShapesToList(FShapesFirstDraw);
        } else {
            if (prepareGroups) {
                const int32_t found = group->PrepareShapesToDraw(start, slice);
                // Its part ran out inside the group: the next part goes on in it.
                if (group->DrawListSliceStop())
                    return pauseAt(i);
                FDrawCount += found;
                whole = whole && !group->DrawListIncomplete();
            }
            if (!group->isLoading())
                FZIndexShapes.push_back(group);
        }
        const uint32_t elapsed = GetTickCountMs() - start;
        if (FIsMoving) {
            if (FDrawCount >= FMAxShapesToDraw || elapsed > uint32_t(ShapesToDrawMovingTime.load()))
                break;
        } else if (elapsed > uint32_t(ShapesToDrawTime.load()))
            return false;
        if (slice && slice->Over() && i + 1 < FList.size())
            return pauseAt(i + 1);
    }
    return whole;
}

bool TQVShapesGroup::FinishDrawLists(bool complete)
{
    // While moving the order of collection stands: sorting costs time the
    // moving map does not have.
    if (!FIsMoving) {
        std::stable_sort(FShapesFirstDraw.begin(), FShapesFirstDraw.end(), ShapeDrawnBefore);
        std::stable_sort(FZIndexShapes.begin(), FZIndexShapes.end(), GroupDrawnBefore);
    }
    if (!complete)
        Repaint();
    return complete;
}

bool TQVShapesGroup::ShapesToDraw()
{
    if (FMasterGroup)
        return MasterShapesToDraw();
    FShapesFirstDraw.clear();
    FZIndexShapes.clear();
    FChanged = false;
    FDrawCount = 0;
    return FinishDrawLists(CollectDrawLists(true));
}

void TQVShapesGroup::DrawShape(TQVShape* shape)
{
    if (FStyleSheet && shape->TimeStyleChanged() != FStyleSheet->TimeChanged())
        shape->UpdateStyle();
    shape->Draw();
}

void TQVShapesGroup::Draw() { DrawPart(true, 0); }

bool TQVShapesGroup::PartCanGoOn() const
{
    return FPart.Pending && !FInDraw && !FInAnimation && FParent && FPart.Changes == FDrawChanges.load()
        && FPart.StyleTime == FStyles->TimeChanged() && !isBeginUpdate();
}

bool TQVShapesGroup::DrawPart(bool first, uint32_t sliceMs)
{
    if (FMasterGroup) {
        MasterDraw();
        return true;
    }
    if (FInDraw)
        return true;
    {
        // Locks in their order (set, group list, group) for the whole part,
        // so hooks that reach the registry take none out of order.
        std::scoped_lock guard(FCritSect);
        std::scoped_lock listGuard(FListLock);
        TFlagScope drawing(FInDraw);
        if (first || !FPart.Pending) {
            FPart = TDrawPartState {};
            if (sliceMs > 0)
                FPart.Frame = ++FPartFrames;
            FShapesFirstDraw.clear();
            FZIndexShapes.clear();
            FChanged = false;
            FDrawCount = 0;
        }
        FPart.Pending = false;
        const TDrawSlice slice { GetTickCountMs(), sliceMs, FPart.Frame };
        try {
            FPart.Pending = !DrawSteps(slice);
        } catch (const std::exception& e) {
            // The error ends the shapes' pass; the rest of the paint goes on.
            qCWarning(lcShapes) << "drawing the shapes stopped:" << e.what();
            FPart.Pending = false;
        } catch (...) {
            // A hook of the library's user may throw anything: the paint
            // must go on all the same.
            qCWarning(lcShapes) << "drawing the shapes stopped: an exception of unknown type";
            FPart.Pending = false;
        }
    }
    // Groups removed by hooks during the pass are cleared and retired now
    // (by the animation pass instead when a step's handler painted).
    if (!FInAnimation) {
        std::vector<std::unique_ptr<TQVShapes>> dead;
        dead.swap(FDeadGroups);
        for (auto& group : dead)
            Retire(std::move(group));
    }
    // What the next part must find unchanged: the changes made by this
    // part's own hooks are part of it.
    FPart.Changes = FDrawChanges.load();
    FPart.StyleTime = FStyles->TimeChanged();
    return !FPart.Pending;
}

bool TQVShapesGroup::DrawSteps(const TDrawSlice& slice)
{
    const TDrawSlice* const inParts = slice.Ms > 0 ? &slice : nullptr;
    if (FPart.Step == TPartStep::Collect) {
        const uint32_t start = slice.Start - FPart.CollectMs;
        bool paused = false;
        const bool complete = CollectDrawLists(true, start, inParts, paused);
        if (paused) {
            FPart.CollectMs = GetTickCountMs() - start;
            return false;
        }
        FinishDrawLists(complete);
        FDrawCount = 0;
        FPart.Step = TPartStep::FirstDraw;
        if (slice.Over())
            return false;
    }
    const uint32_t start = GetTickCountMs() - FPart.DrawMs;
    const auto spent = [this, start] {
        const int32_t budget = FIsMoving ? DrawShapesMovingTime.load() : DrawShapesTime.load();
        return GetTickCountMs() - start > uint32_t(budget);
    };
    const auto pause = [this, start] {
        FPart.DrawMs = GetTickCountMs() - start;
        return false;
    };
    if (FPart.Step == TPartStep::FirstDraw) {
        // Entries may leave the list while hooks run: its size is read anew.
        for (size_t i = FPart.First; i < FShapesFirstDraw.size(); ++i) {
            if (i + PrefetchAhead < FShapesFirstDraw.size())
                FShapesFirstDraw[i + PrefetchAhead]->PrefetchHot(true);
            DrawShape(FShapesFirstDraw[i]);
            if (spent())
                break;
            if (slice.Over()) {
                FPart.First = i + 1;
                return pause();
            }
        }
        FPart.Step = TPartStep::Groups;
    }
    if (FPart.Step == TPartStep::Groups) {
        // Groups removed meanwhile stay alive until the part ends, so a
        // copy of the list can be walked; they are skipped.
        const std::vector<TQVShapes*> groups = FZIndexShapes;
        // The budget is looked at after each group: a frame whose vector
        // tiles spent it still draws the lowest group.
        for (size_t i = FPart.Group; i < groups.size(); ++i) {
            if (FIsMoving && FDrawCount >= FMAxShapesToDraw)
                break;
            TQVShapes* group = groups[i];
            if (!group->Removed() && group->Visible()) {
                const uint32_t groupFrom = GetTickCountMs();
                size_t next = FPart.Shape;
                if (group->DrawPart(next, groupFrom - FPart.GroupMs, inParts) == TQVShapes::TDrawStep::Paused) {
                    FPart.Group = i;
                    FPart.Shape = next;
                    FPart.GroupMs += GetTickCountMs() - groupFrom;
                    return pause();
                }
            }
            FPart.Shape = 0;
            FPart.GroupMs = 0;
            if (spent())
                break;
            if (slice.Over() && i + 1 < groups.size()) {
                FPart.Group = i + 1;
                return pause();
            }
        }
        FPart.Step = TPartStep::Front;
        if (FShapeBringToFront && slice.Over())
            return pause();
    }
    if (FShapeBringToFront && FShapeBringToFront->ShowOnMap(false))
        FShapeBringToFront->Draw();
    return true;
}
