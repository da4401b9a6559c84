// Hit testing of the set of groups: the shape under a screen point, the
// hover state, click forwarding and the zoom-change hook.
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_set.h"

TQVShape* TQVShapes::ShapeByHover(int32_t x, int32_t y)
{
    // The hovered cluster is kept, so its events come only on a change.
    if (TQVCluster* previous = FClusterManager->HoverCluster())
        previous->FHover = false;
    if (FBeginUpdate > 0 || FisLoading || FRemoved)
        return nullptr;
    // A cluster disc lies over the group's shapes: it answers first, and the
    // shapes under it are not hit.
    if (TQVCluster* cluster = ClusterAt(x, y)) {
        cluster->FHover = true;
        FClusterManager->setHoverCluster(cluster);
        return nullptr;
    }
    FClusterManager->setHoverCluster(nullptr);
    // The lowest shape order wins: the scan goes up from the first drawn.
    for (TQVShape* shape : FShapesDraw)
        if (shape && shape->IsHover(x, y) && shape->Clickable()) {
            FShapeHover = shape;
            return shape;
        }
    return nullptr;
}

TQVShape* TQVShapesGroup::ShapeByHover(int32_t iX, int32_t iY)
{
    if (FMasterGroup)
        return MasterShapeByHover(iX, iY);
    if (FInDraw || FBeginUpdate > 0)
        return nullptr;
    std::scoped_lock guard(FCritSect);
    std::scoped_lock listGuard(FListLock);
    TQVShape* result = nullptr;
    if (FShapeBringToFront && FShapeBringToFront->IsHover(iX, iY))
        result = FShapeBringToFront;
    if (!result)
        result = HintHit(iX, iY);
    for (size_t i = FZIndexShapes.size(); !result && i > 0; --i) {
        TQVShapes* group = FZIndexShapes[i - 1];
        result = group->ShapeByHover(iX, iY);
        // A cluster under the point hides the groups below it.
        if (!result && group->HoveredCluster())
            break;
    }
    for (size_t i = FShapesFirstDraw.size(); !result && i > 0; --i) {
        TQVShape* shape = FShapesFirstDraw[i - 1];
        const TQVShapes* group = shape->Group();
        if (group && group->isLoading())
            continue;
        if (shape->IsHover(iX, iY) && shape->Clickable())
            result = shape;
    }
    return HoverResult(result);
}

// The hint lies over every group, next to its shape: the pointer on it is
// on that shape (the hint's item, which HoverResult reports), so the hint
// stays while the pointer moves onto it and a click on it goes to the shape.
// The hint's own group takes no click: nothing else finds the hint.
TQVShape* TQVShapesGroup::HintHit(int32_t iX, int32_t iY) const
{
    TQVShapeInfoWindow* window = HintWindow();
    if (!window || !FHintOwner || window->Item() != FHintOwner || !window->Visible() || !FHintOwner->Clickable())
        return nullptr;
    return window->IsHover(iX, iY) ? window : nullptr;
}

TQVShape* TQVShapesGroup::HoverResult(TQVShape* result)
{
    // A private shape standing for another (a vertex handle, a placeholder)
    // reports the shape it stands for.
    if (result && !result->Serialize())
        if (auto* item = dynamic_cast<TQVShape*>(result->Item()))
            result = item;
    setShapeHover(result);
    if (!FShapeHover)
        setShapeDrag(nullptr);
    return result;
}

TQVCluster* TQVShapesGroup::HoverCluster(int32_t iX, int32_t iY)
{
    if (FInDraw || FBeginUpdate > 0)
        return nullptr;
    for (size_t i = FZIndexShapes.size(); i > 0; --i)
        if (TQVCluster* cluster = FZIndexShapes[i - 1]->HoverCluster(iX, iY))
            return cluster;
    return nullptr;
}

bool TQVShapesGroup::HoldsCluster(const TQVCluster* cluster) const
{
    std::scoped_lock listGuard(FListLock);
    for (const auto& entry : FList)
        if (entry.second->Clusters()->Holds(cluster))
            return true;
    return false;
}

void TQVShapesGroup::setShapeHover(TQVShape* value)
{
    if (value == FShapeHover)
        return;
    NoteDrawChange();
    if (TQVShape* old = FShapeHover) {
        if (!old->Selected()) {
            old->RestoreStyle();
            old->setTimeStyleChanged(0);
        }
        old->setHover(false);
        if (TQVShapes* group = old->Group())
            group->setShapeHover(nullptr);
    }
    FShapeHover = value;
    if (!value)
        return;
    if (!value->Selected()) {
        value->SaveStyle();
        value->setTimeStyleChanged(0); // the next drawing restyles it hovered
    }
    if (TQVShapes* group = value->Group())
        group->setShapeHover(value);
}

void TQVShapesGroup::LetGoOf(const TQVShape* shape)
{
    if (!shape)
        return;
    if (FShapeBringToFront == shape)
        FShapeBringToFront = nullptr;
    if (FShapeDrag == shape)
        setShapeDrag(nullptr); // its group forgets it too
    DropPointerShape(shape);
}

void TQVShapesGroup::DropPointerShape(const TQVShape* shape)
{
    if (!shape)
        return;
    if (FShapeHover == shape)
        FShapeHover = nullptr;
    if (FShapeDrag == shape)
        FShapeDrag = nullptr;
}

void TQVShapesGroup::DropPointerShapesOf(const TQVShapeGroupHost* group)
{
    if (!group)
        return;
    if (FShapeHover && FShapeHover->GroupHost() == group)
        FShapeHover = nullptr;
    if (FShapeDrag && FShapeDrag->GroupHost() == group)
        FShapeDrag = nullptr;
}

bool TQVShapesGroup::HandledCLick(TQVShape* sender, int32_t _x, int32_t _y)
{
    if (!sender || !sender->Clickable())
        return false;
    return sender->HandleClick(_x, _y);
}

void TQVShapesGroup::ZoomChanged()
{
    // The edited point's size on screen changed with the zoom: editing off
    // and on again puts its handles on the new edges.
    if (TQVShapePOI* edited = FEditShapePOI ? FEditShapePOI->Cible() : nullptr; edited && edited->Editable()) {
        edited->setEditable(false);
        edited->setEditable(true);
    }
    if (FStyleSheet)
        FStyleSheet->UpdateStylesZoom();
}
