// The selection of a set of groups: adding and removing shapes with their
// selected look, selection by area and by distance, deselecting and deleting
// all, and forgetting shapes that are freed; the set's drag shape.
#include "uqvNativeShape_select.h"

#include "qvLog.h"
#include "qvThreads.h"
#include "uqvMapUtil_geo.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_set.h"

#include <cmath>

bool AreaIsEmpty(double SWALat, double SWALng, double NEALat, double NEALng)
{
    // Written so that a NaN corner also answers true.
    return !(SWALat <= NEALat) || !(SWALng <= NEALng);
}

namespace {

// Selecting or deselecting a shape that the pointer rests on leaves its look
// alone: the hover saved it and gives it back when the pointer leaves.
bool SelectHovered(const TQVShapesGroup* set, const TQVShape* shape) { return set->ShapeHover() == shape; }

// The shape takes the look of its (new) selected state at once.
void SelectRestyle(TQVShape* shape)
{
    shape->setTimeStyleChanged(0);
    shape->UpdateStyle();
}

} // namespace

TQVSelectedShapesList::TQVSelectedShapesList(TQVShapesGroup* owner)
    : FQVShapesGroup(owner)
{
}

TQVSelectedShapesList::~TQVSelectedShapesList() { *FAlive = false; }

void TQVSelectedShapesList::Compact() const
{
    if (FHoles == 0)
        return;
    std::erase(FSelectedShapes, nullptr);
    FHoles = 0;
    for (size_t i = 0; i < FSelectedShapes.size(); ++i)
        FMembers[FSelectedShapes[i]] = i;
}

TQVShape* TQVSelectedShapesList::getShape(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    Compact();
    return FSelectedShapes[size_t(index)];
}

bool TQVSelectedShapesList::Take(TQVShape* shape)
{
    const auto it = FMembers.find(shape);
    if (it == FMembers.end())
        return false;
    FSelectedShapes[it->second] = nullptr;
    FMembers.erase(it);
    ++FHoles;
    if (FHoles > FMembers.size())
        Compact();
    return true;
}

// Takes every shape out, in order of selection, into a scan that watches
// them while their looks change.
void TQVSelectedShapesList::TakeAll(TQVShapeScan& scan)
{
    Compact();
    for (TQVShape* shape : FSelectedShapes)
        scan.Add(shape);
    FSelectedShapes.clear();
    FMembers.clear();
}

void TQVSelectedShapesList::FireChange()
{
    if (OnChange) {
        auto handler = OnChange;
        handler(this);
    }
}

bool TQVSelectedShapesList::AddShape(TQVShape* shape)
{
    if (!shape || shape->Selected() || FMembers.count(shape) != 0 || shape->OwnerShapes() != FQVShapesGroup)
        return false;
    if (!GroupFilter.isEmpty() && !GroupFilter.contains(shape->OwnerName(), Qt::CaseInsensitive))
        return false;
    if (OnSelectShape) {
        // The handler may free the shape (or select it itself).
        TQVShapeScan watch(FQVShapesGroup);
        watch.Add(shape);
        bool cancel = false;
        auto handler = OnSelectShape;
        handler(this, shape, cancel);
        if (cancel || !watch.Alive(shape) || shape->Selected() || FMembers.count(shape) != 0)
            return false;
    }
    FMembers.emplace(shape, FSelectedShapes.size());
    FSelectedShapes.push_back(shape);
    shape->setSelectedFlag(true);
    if (!SelectHovered(FQVShapesGroup, shape)) {
        shape->SaveStyle();
        SelectRestyle(shape);
    } else {
        // Restyled at its next drawing, hovered and selected.
        shape->setTimeStyleChanged(0);
    }
    FireChange();
    return true;
}

void TQVSelectedShapesList::RemoveShape(TQVShape* shape)
{
    if (!shape || !Take(shape))
        return;
    shape->setSelectedFlag(false);
    if (!SelectHovered(FQVShapesGroup, shape)) {
        shape->RestoreStyle();
        SelectRestyle(shape);
    }
    FireChange();
}

void TQVSelectedShapesList::Forget(TQVShape* shape)
{
    if (!Take(shape))
        return;
    shape->setSelectedFlag(false);
    // Never from inside the freeing: the handler would run while a list or a
    // group is half cleared.
    if (FChangePosted)
        return;
    FChangePosted = true;
    std::shared_ptr<bool> alive = FAlive;
    PostToMainThread([this, alive] {
        if (!*alive)
            return;
        FChangePosted = false;
        FireChange();
    });
}

int32_t TQVSelectedShapesList::ByArea(double NEALat, double NEALng, double SWALat, double SWALng)
{
    FNELat = NEALat;
    FNELng = NEALng;
    FSWLat = SWALat;
    FSWLng = SWALng;
    TQVShapesGroupUpdate update(FQVShapesGroup);
    return FQVShapesGroup->SelectByArea(SWALat, SWALng, NEALat, NEALng);
}

int32_t TQVSelectedShapesList::ByKMDistance(double FLat, double FLng, double FKMDistance)
{
    GeoBoundingBox(FLat, FLng, FKMDistance / 2, FSWLat, FSWLng, FNELat, FNELng);
    TQVShapesGroupUpdate update(FQVShapesGroup);
    return FQVShapesGroup->SelectByKMDistance(FLat, FLng, FKMDistance);
}

template <class TEach> void TQVSelectedShapesList::DropAll(TEach each)
{
    if (Count() == 0)
        return;
    TQVShapesGroupUpdate update(FQVShapesGroup);
    // The list is empty before any shape changes: a handler that runs
    // meanwhile (a resize, say) sees no selection, and one that frees a
    // shape is safe.
    TQVShapeScan shapes(FQVShapesGroup);
    TakeAll(shapes);
    for (TQVShape* shape : shapes.Shapes())
        if (shapes.Alive(shape)) {
            shape->setSelectedFlag(false);
            each(shape);
        }
    FireChange();
}

void TQVSelectedShapesList::UnSelectedAll()
{
    DropAll([this](TQVShape* shape) {
        if (!SelectHovered(FQVShapesGroup, shape)) {
            shape->RestoreStyle();
            SelectRestyle(shape);
        }
    });
}

void TQVSelectedShapesList::Clear()
{
    DropAll([this](TQVShape* shape) {
        if (FQVShapesGroup->ShapeHover() == shape)
            FQVShapesGroup->setShapeHover(nullptr);
        if (FQVShapesGroup->ShapeDrag() == shape)
            FQVShapesGroup->setShapeDrag(nullptr);
        // A worker grows that group's lists: nothing is taken out of them.
        if (const TQVShapes* group = shape->Group(); group && group->isLoading()) {
            qCWarning(lcShapes) << "selected shape of group" << group->Name()
                                << "deselected but not deleted: a worker is filling its group";
            return;
        }
        shape->Remove(); // frees it
    });
}

// ---------------------------------------------------------------------------
// The set's selection, editor and drag shape

TQVSelectedShapesList* TQVShapesGroup::SelectedShapes()
{
    if (!FSelectedShapes)
        FSelectedShapes = std::make_unique<TQVSelectedShapesList>(this);
    return FSelectedShapes.get();
}

TEditShapePOI* TQVShapesGroup::EditShapePOI()
{
    if (!FEditShapePOI)
        FEditShapePOI = std::make_unique<TEditShapePOI>(this);
    return FEditShapePOI.get();
}

void TQVShapesGroup::SelectShape(TQVShape* shape, bool selected)
{
    if (selected)
        SelectedShapes()->AddShape(shape);
    else
        SelectedShapes()->RemoveShape(shape);
}

void TQVShapesGroup::EditPoi(TQVShapePOI* poi, bool edit)
{
    if (edit)
        EditShapePOI()->Edit(poi);
    else if (FEditShapePOI && FEditShapePOI->Cible() == poi)
        FEditShapePOI->Edit(nullptr);
}

void TQVShapesGroup::ShowPoiEditHandles(bool visible)
{
    if (isExistsShapes(TEditShapePOI::GroupName))
        getShapes(TEditShapePOI::GroupName)->setVisible(visible);
}

void TQVShapesGroup::setShapeDrag(TQVShape* value)
{
    if (value == FShapeDrag)
        return;
    if (TQVShapes* group = FShapeDrag ? FShapeDrag->Group() : nullptr; group && group->ShapeDrag() == FShapeDrag)
        group->setShapeDrag(nullptr);
    FShapeDrag = value;
    if (TQVShapes* group = value ? value->Group() : nullptr)
        group->setShapeDrag(value);
}
