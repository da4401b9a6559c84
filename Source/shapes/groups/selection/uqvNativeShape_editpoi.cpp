// The point-of-interest editor: two handles that resize a point of interest
// when dragged.
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_select.h"
#include "uqvNativeShape_set.h"

#include "uqvMapUtil_geo.h"
#include "uqvMapUtil_world.h"

#include <algorithm>

const QString TEditShapePOI::GroupName = QStringLiteral("_EDIT_POI_");

namespace {

// Side of a handle, pixels.
constexpr int32_t EditHandleSide = 8;
// A handle's vertical anchor while it is dragged: far above its position,
// out of every view, so only the point shows its new size.
constexpr int32_t EditHandleAway = -10000;

bool EditIsHandleGroup(const TQVShapes* group)
{
    return group && group->Name().compare(TEditShapePOI::GroupName, Qt::CaseInsensitive) == 0;
}

// A handle's anchor is where the editor puts it, not part of its look: the
// look its hover saved takes the anchor too, so that the pointer leaving
// the handle does not put it back on the edge of an older size.
void EditSetAnchor(TQVShapePOI* handle, int32_t x, int32_t y)
{
    if (!handle)
        return;
    handle->setXAnchor(x);
    handle->setYAnchor(y);
    if (TQVShapeLook* saved = handle->SavedLook()) {
        saved->XAnchor = x;
        saved->YAnchor = y;
    }
}

} // namespace

TQVShapes* TEditShapePOI::Shapes()
{
    TQVShapes* group = FSet->getShapes(GroupName);
    group->setSerialize(false);
    return group;
}

void TEditShapePOI::MakeHandles(TQVShapePOI* item)
{
    // A handle left alone (its twin was freed) goes: both are made anew.
    for (TQVShapePOI* handle : { FHPoi, FWPoi })
        if (handle)
            handle->Remove(); // forgotten through the set as it goes
    Shapes();
    auto make = [this, item](int32_t tag) {
        auto* handle = dynamic_cast<TQVShapePOI*>(FSet->Add(nsPoi, item->Latitude(), item->Longitude(), GroupName));
        handle->setPOIShape(poiRect);
        handle->setWidth(EditHandleSide);
        handle->setHeight(EditHandleSide);
        handle->setBorderSize(0);
        handle->setColor(0xFFFFFFFF);
        handle->setHoverColor(0xFFFFFFFF);
        handle->setBorderColor(0xFF000000);
        handle->setHoverBorderColor(0xFF000000);
        handle->OnShapeDrag
            = [this](TObject* sender, TQVShape* shape, bool& cancel) { HandleDrag(sender, shape, cancel); };
        handle->OnShapeDragEnd = [this](TObject* sender) { HandleDragEnd(sender); };
        handle->setTag(tag);
        handle->setDraggable(true);
        return handle;
    };
    FHPoi = make(0);
    FWPoi = make(1);
}

void TEditShapePOI::Edit(TQVShapePOI* item)
{
    if (!FCible && !item)
        return;
    // A handle is never edited itself: it would chase its own size.
    if (item && EditIsHandleGroup(item->Group()))
        return;
    if (FCible)
        FCible->setDraggable(FOldDrag);
    FCible = item;
    if (!item) {
        for (TQVShapePOI* handle : { FHPoi, FWPoi })
            if (handle)
                handle->setVisible(false);
        return;
    }
    FOldDrag = item->Draggable();
    item->setDraggable(false);
    FEqualWidthHeight = item->Width() == item->Height();
    if (!FHPoi || !FWPoi)
        MakeHandles(item);
    if (!FCible || !FHPoi || !FWPoi)
        return; // a handler of the new handles freed one of them
    // Above every other group; a group already on top keeps its order, so
    // that editing again does not raise it without end.
    TQVShapes* group = Shapes();
    const int32_t top = FSet->TopZindex();
    if (group->ZIndex() != top - 1)
        group->setZIndex(top);
    PlaceHandles();
    FWPoi->setZIndex(FSet->TopZindex());
    FHPoi->setZIndex(FSet->TopZindex());
    MoveHandlesToCible();
    for (TQVShapePOI* handle : { FHPoi, FWPoi })
        if (handle)
            handle->setVisible(true);
}

void TEditShapePOI::PlaceHandles()
{
    if (!FCible || !FHPoi || !FWPoi)
        return;
    // The pixel size of a metre point follows the zoom: taken anew.
    FCible->ShowOnMap(false);
    EditSetAnchor(FHPoi, 0, -(FCible->PixelHeight() / 2));
    EditSetAnchor(FWPoi, FCible->PixelWidth() / 2, 0);
}

void TEditShapePOI::MoveHandlesToCible()
{
    if (!FCible)
        return;
    const double lat = FCible->Latitude();
    const double lng = FCible->Longitude();
    // Inside the group's update: the handles' moves raise no move event of
    // the map, and one repaint follows.
    TQVShapesUpdate update(FHPoi ? FHPoi->Group() : FWPoi ? FWPoi->Group() : nullptr);
    for (TQVShapePOI* handle : { FHPoi, FWPoi })
        if (handle)
            handle->SetPosition(lat, lng);
}

void TEditShapePOI::Clear()
{
    if (FCible)
        FCible->setEditable(false);
}

bool TEditShapePOI::ResizeFrom(TQVShapePOI* handle)
{
    const double lat = FCible->Latitude();
    const double lng = FCible->Longitude();
    // Not dragged yet: the handle still stands where it was put back.
    if (handle->Latitude() == lat && handle->Longitude() == lng)
        return false;
    const bool height = handle->Tag() == 0;
    // The height from the latitude alone, the width from the whole distance.
    const double km = height ? GeoDistance(lat, lng, handle->Latitude(), lng)
                             : GeoDistance(lat, lng, handle->Latitude(), handle->Longitude());
    int32_t size = int32_t(std::min<int64_t>(int64_t(Round(km * 1000)) * 2, INT32_MAX));
    if (FCible->POIUnit() == puPixel) {
        const TQVWorldInfo* world = FCible->World();
        if (!world)
            return false;
        size = world->MeterToPixel(size, lat);
    }
    // Each setter raises the point's resize event, whose handler may free
    // the point: it is looked at again after each.
    TQVShapePOI* point = FCible;
    if (height)
        point->setHeight(size);
    else
        point->setWidth(size);
    if (FEqualWidthHeight && FCible == point) {
        if (height)
            point->setWidth(size);
        else
            point->setHeight(size);
    }
    return true;
}

void TEditShapePOI::HandleDrag(TObject*, TQVShape* item, bool&)
{
    auto* handle = dynamic_cast<TQVShapePOI*>(item);
    if (!FCible || !handle || (handle != FHPoi && handle != FWPoi))
        return;
    EditSetAnchor(FHPoi, 0, EditHandleAway);
    EditSetAnchor(FWPoi, 0, EditHandleAway);
    if (ResizeFrom(handle) && FCible)
        FCible->Update(); // shown at the next paint
    MoveHandlesToCible();
}

void TEditShapePOI::HandleDragEnd(TObject* sender)
{
    if (!FCible)
        return;
    // The size follows the handle to where it was released: the map moved
    // it there after its last drag step.
    auto* handle = dynamic_cast<TQVShapePOI*>(sender);
    if (handle && (handle == FHPoi || handle == FWPoi) && ResizeFrom(handle) && FCible)
        FCible->Update();
    PlaceHandles();
    MoveHandlesToCible();
}

void TEditShapePOI::Forget(const TQVShape* shape)
{
    if (shape == FHPoi)
        FHPoi = nullptr;
    if (shape == FWPoi)
        FWPoi = nullptr;
    if (shape == FCible) {
        FCible = nullptr;
        // Handles of a point that is gone would resize nothing.
        for (TQVShapePOI* handle : { FHPoi, FWPoi })
            if (handle)
                handle->setVisible(false);
    }
}
