// The set of shape groups of one map: registry, locks, update counters,
// adding and removing shapes, hints, notifications and pictures.
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_loader.h"
#include "uqvNativeShape_set.h"
#include "uqvNativeShape_set_route.h"

#include "qvThreads.h"
#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvThreadGraphics.h"
#include "uqvgeoLocalise.h"

#include <QLocale>
#include <algorithm>

TQVShapesGroup::TQVShapesGroup(TQVCanvas* canvas, TObject* parent, TQVWorldInfo* world, TNotifyEvent evtUpdate,
    TNotifyEvent evtLoad, TOnShapeMove evtMove)
    : FQVCanvas(canvas)
    , FParent(parent)
    , FWorld(world)
    , FEvent(std::move(evtUpdate))
    , FOnLoad(std::move(evtLoad))
    , FOnMove(std::move(evtMove))
{
    FStyles->setRules(DefaultStyleSheet());
    getShapes(QString()); // the default group comes first
    FHintShapes = getShapes(QStringLiteral("_hint_"));
    FHintShapes->ProtectToExternClear = true;
    CreateHintWindow();
    // Every set of groups uses the one image thread of the process (the first
    // set starts it); arrived pictures ask for a repaint.
    AttachGraphicPool(this, [this](TObject* Sender) { GraphicPoolEvent(Sender); });
    if (FQVCanvas)
        FQVCanvas->setPictureSource([this](const QString& name) { return getGraphic(name); });
}

TQVShapesGroup::~TQVShapesGroup()
{
    // The editor and the selection go first, before any wait below pumps
    // events: a change event the selection posted finds it gone, and the
    // shapes that go later have nobody to tell.
    FEditShapePOI.reset();
    FSelectedShapes.reset();
    // The GeoJSON workers end first, while the set is whole: they read it
    // as they add shapes. All are cancelled before any is waited for (the
    // wait pumps events), so no hand-over of one reaches the set meanwhile.
    std::vector<TThreadShapesgeoJson*> workers;
    {
        std::scoped_lock listGuard(FListLock);
        for (auto& entry : FList) {
            entry.second->CancelConvertWorkers();
            if (TThreadShapesgeoJson* worker = entry.second->GeoJSONWorker())
                workers.push_back(worker);
        }
    }
    for (TThreadShapesgeoJson* worker : workers)
        worker->Cancel();
    for (TThreadShapesgeoJson* worker : workers)
        worker->Join();
    // Workers done with their group hand nothing over any more.
    TShapesLoader::ReleaseAll(FEndedLoaders); // each joins its thread
    // A route request under way is waited for (pumping events) only as long
    // as it runs, at most 3 s; its answer is dropped.
    FParent = nullptr;
    FTrafficLayer = false;
    if (FGeoLocalise) {
        FGeoLocalise->OnTrafficLayer = nullptr;
        const uint32_t start = GetTickCountMs();
        while (FFindingAddress && GetTickCountMs() - start < 3000)
            WaitMs(1);
        FGeoLocalise->OnDirections = nullptr;
    }
    FASyncAdress.clear();
    FShapesFirstDraw.clear();
    FZIndexShapes.clear();
    for (const std::unique_ptr<TQVNativeRoutePath>& path : FQVRoutePathList)
        path->FOwner = nullptr; // freed with the list, not taken out of it
    FQVRoutePathList.clear();
    *FAlive = false;
    FHintShapes = nullptr;
    FHintOwner = nullptr;
    FOnNotify = nullptr;
    if (FQVCanvas)
        FQVCanvas->setPictureSource({});
    setPause(false);
    DetachGraphicPool(this);
    setMasterGroup(nullptr);
    for (TQVShapesGroup* view : std::vector<TQVShapesGroup*>(FViewSets))
        view->setMasterGroup(nullptr);
    std::scoped_lock guard(FCritSect);
    FShapeHover = nullptr;
    setShapeDrag(nullptr);
    FParent = nullptr;
    std::scoped_lock listGuard(FListLock);
    // Groups go while the set is still whole (their shapes clear references).
    while (!FList.empty()) {
        std::unique_ptr<TQVShapes> group = std::move(FList.back().second);
        FNames.remove(FList.back().first);
        FList.pop_back();
        group.reset();
    }
    FRecycleShapes.clear();
    FDeadGroups.clear();
}

void TQVShapesGroup::KeepEndedLoader(std::unique_ptr<TShapesLoader> loader)
{
    // An ended thread is joined at once: it waits for nobody.
    std::erase_if(FEndedLoaders, [](const auto& ended) { return ended->Finished(); });
    FEndedLoaders.push_back(std::move(loader));
}

TQVShapes* TQVShapesGroup::getShapes(const QString& name)
{
    if (FMasterGroup && !name.startsWith(QLatin1String("_JSON_")))
        return FMasterGroup->getShapes(name);
    std::scoped_lock guard(FCritSect, FListLock);
    QString key = name.toLower();
    if (TQVShapes* found = FNames.value(key))
        return found;
    std::unique_ptr<TQVShapes> group;
    if (!FRecycleShapes.empty()) {
        group = std::move(FRecycleShapes.front());
        FRecycleShapes.erase(FRecycleShapes.begin());
        group->Init();
        group->FName = name;
    } else {
        group = std::make_unique<TQVShapes>(this, name);
    }
    group->OnLoad = FOnLoad;
    group->OnMove = FOnMove;
    TQVShapes* result = group.get();
    FNames.insert(key, result);
    FList.emplace_back(std::move(key), std::move(group));
    NoteDrawChange();
    return result;
}

bool TQVShapesGroup::isExistsShapes(const QString& name) const
{
    if (FMasterGroup && !name.startsWith(QLatin1String("_JSON_")))
        return FMasterGroup->isExistsShapes(name);
    std::scoped_lock guard(FListLock);
    return FNames.contains(name.toLower());
}

TVectorTileGroup* TQVShapesGroup::FindGroup(const QString& name)
{
    // The lookup and the making of the group are one step under the list
    // lock, so a group found here is the one getShapes would give.
    if (!isExistsShapes(name))
        return nullptr;
    return getShapes(name);
}

void TQVShapesGroup::RemoveGroup(const QString& name)
{
    if (isExistsShapes(name))
        RemoveShapes(getShapes(name));
}

int32_t TQVShapesGroup::GroupCount() const
{
    std::scoped_lock guard(FListLock);
    return int32_t(FList.size());
}

TQVShapes* TQVShapesGroup::GroupAt(int32_t index) const
{
    std::scoped_lock guard(FListLock);
    if (index < 0 || index >= int32_t(FList.size()))
        return nullptr;
    return FList[size_t(index)].second.get();
}

void TQVShapesGroup::Clear()
{
    std::scoped_lock guard(FCritSect, FListLock);
    FStopAnim = true;
    if (FSelectedShapes)
        FSelectedShapes->UnSelectedAll();
    for (size_t i = 0; i < FList.size(); ++i)
        if (!FList[i].second->ProtectToExternClear)
            FList[i].second->Clear();
    if (!HintWindow())
        CreateHintWindow();
    FStopAnim = false;
}

int32_t TQVShapesGroup::Count() const
{
    std::scoped_lock guard(FListLock);
    int32_t n = 0;
    for (const auto& [k, g] : FList)
        n += g->Count();
    return n;
}

bool TQVShapesGroup::isLoading()
{
    std::scoped_lock guard(FListLock);
    FisLoading = std::any_of(FList.begin(), FList.end(), [](const auto& e) { return e.second->isLoading(); });
    return FisLoading;
}

int32_t TQVShapesGroup::TopZindex() const
{
    std::scoped_lock guard(FListLock);
    int32_t top = 0;
    for (const auto& [k, g] : FList)
        top = std::max(top, g->ZIndex());
    return top + 1;
}

void TQVShapesGroup::BeginUpdate()
{
    if (FMasterGroup)
        return;
    std::scoped_lock guard(FCritSect);
    ++FBeginUpdate;
    NoteDrawChange();
}

// An unmatched call leaves the counter negative, as callers balance it.
void TQVShapesGroup::EndUpdate()
{
    if (FMasterGroup)
        return;
    {
        std::scoped_lock guard(FCritSect);
        --FBeginUpdate;
        if (FBeginUpdate > 0)
            return;
    }
    Repaint();
}

void TQVShapesGroup::DecEndUpdate()
{
    if (FMasterGroup)
        return;
    std::scoped_lock guard(FCritSect);
    if (FBeginUpdate > 0)
        --FBeginUpdate;
}

bool TQVShapesGroup::isBeginUpdate() const
{
    if (FMasterGroup)
        return FMasterGroup->isBeginUpdate();
    if (FBeginUpdate > 0)
        return true;
    std::scoped_lock guard(FListLock);
    return std::any_of(FList.rbegin(), FList.rend(), [](const auto& e) { return e.second->isBeginUpdate(); });
}

int32_t TQVShapesGroup::StyleZoom() const { return FWorld ? FWorld->Zoom() : 0; }

void TQVShapesGroup::StyleRepaint()
{
    if (FBeginUpdate > 0)
        return;
    Repaint(); // itself silent for a second view or without a parent control
}

void TQVShapesGroup::Repaint()
{
    if (FMasterGroup || !FParent)
        return;
    FChanged = true;
    if (FOnRePaint) {
        auto handler = FOnRePaint;
        handler(this);
    }
}

TQVShape* TQVShapesGroup::Add(TNativeShape shape, double lat, double lng, const QString& groupName)
{
    TQVShapes* group = getShapes(groupName);
    switch (shape) {
    case nsPoi:
        return group->Pois()->getPoi(group->Pois()->Add(lat, lng));
    case nsMarker:
        return group->Markers()->getMarker(group->Markers()->Add(lat, lng));
    case nsPolygon:
        return group->Polygones()->getPoly(group->Polygones()->Add(lat, lng));
    case nsInfoWindow:
        return group->InfoWindows()->getInfoWindow(group->InfoWindows()->Add(lat, lng, QString()));
    case nsLine:
        break;
    }
    return group->Lines()->getLine(group->Lines()->Add(lat, lng));
}

void TQVShapesGroup::Remove(TQVShape* shape)
{
    if (shape)
        shape->Remove();
}

bool TQVShapesGroup::AnimationShapes()
{
    if (FMasterGroup)
        return false;
    {
        std::scoped_lock guard(FCritSect);
        if (FInDraw || FInAnimation || AnimationShapesCount() == 0)
            return false;
        BeginUpdate();
        TAnimationPass pass;
        {
            // The groups of the last draw-list pass, from the top down;
            // vector-tile groups are not among them and never step. A copy:
            // handlers may remove groups (kept until the pass ends).
            TFlagScope animating(FInAnimation);
            const std::vector<TQVShapes*> groups = FZIndexShapes;
            for (size_t i = groups.size(); i > 0; --i)
                if (!groups[i - 1]->Removed() && groups[i - 1]->Visible())
                    pass += groups[i - 1]->AnimateShapes();
        }
        FAnimationsInView = pass.InView;
        // A repaint only for what the view shows: a pass that stepped
        // nothing, or moved shapes out of view only, costs no frame.
        if (pass.Changed)
            EndUpdate();
        else
            DecEndUpdate();
    }
    std::vector<std::unique_ptr<TQVShapes>> dead;
    dead.swap(FDeadGroups);
    for (auto& group : dead)
        Retire(std::move(group));
    return true;
}

int32_t TQVShapesGroup::AnimationShapesCount()
{
    if (FStopAnim)
        return 0; // Clear is freeing shapes
    // Each group's count takes the set's lock: it comes first, then the
    // list's, the order of every path (docs/architecture.md, Threads).
    std::scoped_lock guard(FCritSect);
    std::scoped_lock listGuard(FListLock);
    int32_t n = 0;
    for (TQVShapes* g : FZIndexShapes)
        n += g->AnimationCount();
    return n;
}

bool TQVShapesGroup::HasAnimations() { return AnimationShapesCount() > 0; }

TQVShapeInfoWindow* TQVShapesGroup::HintWindow() const
{
    if (!FHintShapes || FHintShapes->InfoWindows()->Count() == 0)
        return nullptr;
    return FHintShapes->InfoWindows()->getInfoWindow(0);
}

// The hint window waits outside the world (latitude and longitude 1000)
// until a hint moves it.
TQVShapeInfoWindow* TQVShapesGroup::CreateHintWindow()
{
    if (!FHintShapes)
        return nullptr;
    if (FHintShapes->InfoWindows()->Count() == 0) {
        FHintShapes->setSerialize(false);
        TQVShapeInfoWindow* window
            = FHintShapes->InfoWindows()->getInfoWindow(FHintShapes->InfoWindows()->Add(1000, 1000, QString()));
        window->setCloseButton(false);
        window->setContentCenter(true);
        window->setColor(0xFFF5F5DC);
        window->setStyle(iwsRectangle);
        window->setZIndex(10000);
        // Outside the world is not enough on a map that shows the world
        // several times over: the window stays hidden until a hint shows.
        window->setVisible(false);
        FHintShapes->setZIndex(10000);
        FHintShapes->setClickable(false);
    }
    return HintWindow();
}

void TQVShapesGroup::HideHintWindow()
{
    if (TQVShapeInfoWindow* window = HintWindow())
        window->setVisible(false);
}

void TQVShapesGroup::NotifyShape(uint32_t Msg, TQVShape* Shape)
{
    if (IsMainThread()) {
        if (FOnNotify) {
            auto handler = FOnNotify;
            handler(Msg, Shape);
        }
        return;
    }
    // Another thread (a loader filling its group) never calls into the map:
    // the message waits for the main thread.
    bool post = false;
    {
        std::scoped_lock guard(FPendingLock);
        FPendingNotify.Add(Msg, Shape);
        post = !FPendingPosted;
        FPendingPosted = true;
    }
    if (post)
        PostPendingDelivery();
}

int32_t TQVShapesGroup::PendingNotices()
{
    std::scoped_lock guard(FPendingLock);
    return int32_t(FPendingNotify.Count());
}

void TQVShapesGroup::PostPendingDelivery()
{
    std::shared_ptr<std::atomic<bool>> alive = FAlive;
    PostToMainThread([this, alive] {
        if (*alive)
            DeliverPendingNotifications();
    });
}

void TQVShapesGroup::DeliverPendingNotifications()
{
    // One at a time, so a shape freed by an observer drops its later
    // messages; one bounded batch per turn of the event loop, so a worker
    // building shapes faster than observers take their messages never holds
    // the main thread.
    const uint32_t start = GetTickCountMs();
    for (int32_t delivered = 0;; ++delivered) {
        uint32_t msg = 0;
        TQVShape* shape = nullptr;
        {
            std::scoped_lock guard(FPendingLock);
            if (FPendingNotify.Empty()) {
                FPendingPosted = false;
                return;
            }
            if (delivered >= NoticeBatch || GetTickCountMs() - start >= NoticeBatchMs)
                break; // still posted: the next batch follows
            FPendingNotify.Take(msg, shape);
        }
        if (FOnNotify) {
            auto handler = FOnNotify;
            handler(msg, shape);
        }
    }
    PostPendingDelivery();
}

void TQVShapesGroup::ForgetShape(TQVShape* Shape)
{
    NoteDrawChange();
    if (TQVShapes* group = Shape->Group(); group && !group->Clearing()) {
        group->ForgetDrawn(Shape);
        std::erase(FShapesFirstDraw, Shape);
    }
    for (TQVShapesGroup* view : FViewSets)
        view->ForgetMasterShape(Shape);
    LetGoOf(Shape);
    if (FHintOwner == Shape) {
        FHintOwner = nullptr;
        HideHintWindow();
        if (TQVShapeInfoWindow* window = HintWindow())
            window->setItem(nullptr);
    }
    if (FSelectedShapes)
        FSelectedShapes->Forget(Shape);
    if (FEditShapePOI)
        FEditShapePOI->Forget(Shape);
    for (TQVShapeScan* scan : FScans)
        scan->Forget(Shape);
    {
        std::scoped_lock guard(FPendingLock);
        FPendingNotify.Forget(Shape);
    }
    if (FNotify)
        FNotify->Remove(Shape);
}

bool TQVShapesGroup::AlignLatLngToRoute(double& lat, double& lng)
{
    return FGeoLocalise && FGeoLocalise->AlignLatLngToRoute(lat, lng);
}

void TQVShapesGroup::FreeTempCache()
{
    std::scoped_lock guard(FListLock);
    for (auto& [k, g] : FList)
        g->FreeTempCache();
}

void TQVShapesGroup::UpdateBounds()
{
    std::scoped_lock guard(FListLock);
    for (auto it = FList.rbegin(); it != FList.rend(); ++it)
        if (!it->second->isLoading()) // its worker is filling the lists
            it->second->UpdateBounds();
}

bool TQVShapesGroup::isValidGraphic(const QString& filename, int32_t maxSide) const
{
    TThreadGraphicPool* pool = SharedGraphicPool();
    return pool && pool->isValid(filename, maxSide);
}

uint32_t TQVShapesGroup::GraphicRemovals() { return PictureRemovals(); }

void TQVShapesGroup::RemoveGraphic(const QString& filename)
{
    CountPictureRemoval();
    if (TThreadGraphicPool* pool = SharedGraphicPool())
        pool->Remove(filename);
}

QImage TQVShapesGroup::getGraphic(const QString& filename, int32_t maxSide) const
{
    TThreadGraphicPool* pool = SharedGraphicPool();
    return pool ? pool->getGraphic(filename, maxSide) : QImage();
}

void TQVShapesGroup::PreLoadGraphic(const QString& filename)
{
    if (TThreadGraphicPool* pool = SharedGraphicPool(); pool && !filename.isEmpty())
        pool->Add(filename);
}

int32_t TQVShapesGroup::TileSize() const { return FWorld ? FWorld->TileSize() : 256; }

// The world's drawn tile size is the value rounded down to a multiple of 256.
void TQVShapesGroup::setTileSize(int32_t value)
{
    if (!FWorld)
        return;
    FWorld->setTileSize(value);
    FWorld->setScaleTileSize(value - value % 256);
    for (TQVShapes* group : FZIndexShapes)
        group->setModified(true);
}

QString TQVShapesGroup::Locale()
{
    if (FLocale.isEmpty())
        FLocale = CompleteLocaleName(QLocale().name().section(QLatin1Char('_'), 0, 0));
    return FLocale;
}
