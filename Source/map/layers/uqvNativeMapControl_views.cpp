// Secondary views: other map controls that show this control's shapes (their
// set of groups takes this control's set as its master), and the photo
// layer's click relay.
//
// Lifecycle of a view: AddView -> attached (in FViewList, its set's master is
// ours, our observer sits on it so its map-free message reaches ViewFree)
// -> ReleaseView / ReleaseAllView (master dropped, observer detached) or the
// view is freed (ViewFree takes it out of the list) or we are freed
// (ReleaseAllView from the destructor).
#include "uqvNativeMapControl.h"

#include <algorithm>
#include <stdexcept>

TNativeMapControl* TNativeMapControl::getView(int32_t index) const
{
    if (index < 0 || index >= ViewCount())
        return nullptr;
    return FViewList[size_t(index)];
}

// A map is never its own view: its set would be its own master and every
// look-up of a group would go round for ever.
void TNativeMapControl::AddView(TNativeMapControl* view)
{
    if (!view || view == this)
        return;
    if (FShapesGroup && FShapesGroup->MasterGroup())
        throw std::logic_error("Impossible because the control is a secondary view");
    if (FObserver)
        view->Attach(FObserver.get());
    BeginUpdate();
    if (std::find(FViewList.begin(), FViewList.end(), view) == FViewList.end())
        FViewList.push_back(view);
    if (view->FShapesGroup)
        view->FShapesGroup->setMasterGroup(FShapesGroup.get());
    EndUpdate();
}

// The view's drawing is locked while its master changes. Its set's update
// counter is left alone: a set with a master ignores BeginUpdate, so the
// matching EndUpdate, after the master is gone, would leave it at -1.
void TNativeMapControl::ReleaseView(TNativeMapControl* view)
{
    if (!view)
        return;
    {
        TDrawLock lock(*view);
        auto it = std::find(FViewList.begin(), FViewList.end(), view);
        if (it != FViewList.end())
            FViewList.erase(it);
        if (view->FShapesGroup)
            view->FShapesGroup->setMasterGroup(nullptr);
        if (FObserver)
            view->Detach(FObserver.get());
    }
    view->RequestRepaint();
}

void TNativeMapControl::ReleaseAllView()
{
    std::vector<TNativeMapControl*> views;
    views.swap(FViewList);
    for (TNativeMapControl* v : views) {
        if (v->FShapesGroup)
            v->FShapesGroup->setMasterGroup(nullptr);
        if (FObserver)
            v->Detach(FObserver.get());
        v->Invalidate();
    }
}

void TNativeMapControl::PanoramioClickRelay(TObject*, TQVShape* Item, const QString& ownerId, const QString& ownerName,
    const QString& PhotoId, const QString& PhotoDate, const QString& PhotoTitle, const QString& PhotoUrl,
    const QString& copyright)
{
    if (auto handler = OnPanoramioClick)
        handler(this, Item, ownerId, ownerName, PhotoId, PhotoDate, PhotoTitle, PhotoUrl, copyright);
}
