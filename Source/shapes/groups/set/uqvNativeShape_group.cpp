// One named group of shapes: lists, update counting, visibility, z-order,
// bounds, hints and the stepping of its animations.
#include "qvThreads.h"
#include "uqvMapUtil_threads.h"
#include "uqvNativeShape_anim.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_loader.h"
#include "uqvNativeShape_loader_convert.h"
#include "uqvNativeShape_set.h"

TQVShapes::TQVShapes(TQVShapesGroup* owner, const QString& name)
    : FOwner(owner)
    , FOnUpdate(owner ? owner->FEvent : TNotifyEvent {})
    , FName(name)
{
    TQVWorldInfo* world = owner ? owner->World() : nullptr;
    auto update = [this](TObject* sender) { DoUpdate(sender); };
    FInfoWindows = std::make_unique<TQVShapeInfoWindowList>(this, world, update);
    FPois = std::make_unique<TQVShapePOIList>(this, world, update);
    FMarkers = std::make_unique<TQVShapeMarkerList>(this, world, update);
    FLines = std::make_unique<TQVShapeLineList>(this, world, update);
    FPolys = std::make_unique<TQVShapePolygoneList>(this, world, update);
    FGeoJSONParser = std::make_unique<TGeoJSONGeometryParser>();
    FGeoJSONParser->setGroup(this);
    FGeoJSONParser->OnHandOver = [this](const TGeoJSONEntry& entry) { AddGeoJSON(entry); };
    FClusterManager = std::make_unique<TQVClusterManager>([this](TObject* sender) { DoUpdate(sender); });
    FClusters->OnFree = [this](TQVCluster* cluster) { ForgetCluster(cluster); };
    Init();
}

TQVShapes::~TQVShapes()
{
    *FAlive = false;
    FDestroying = true;
    // The worker adds shapes to this group: it must have ended first.
    CancelConvertWorkers();
    if (std::unique_ptr<TThreadShapesgeoJson> worker = std::move(FGeoJSONWorker))
        worker->Join();
    JoinConvertWorkers();
    TShapesLoader::ReleaseAll(FEndedLoaders); // each joins its thread
    FClearing = true;
    FShapesDraw.clear();
    ClearClusters();
    if (FOwner)
        FOwner->ForgetGroup(this);
    // The shapes go while the lists and the group are still whole: each
    // clears what refers to it.
    FInfoWindows->Clear();
    FPois->Clear();
    FMarkers->Clear();
    FLines->Clear();
    FPolys->Clear();
    FShapesAnim.clear();
}

void TQVShapes::Init()
{
    FDelayHint = 2000;
    FBeginUpdate = 0;
    FZindex = 0;
    FMaxZoom = 25;
    FMinZoom = 2;
    FSerialize = true;
    FClickable = true;
    FVisible = true;
    FisLoading = false;
    FRemoveWhenLoaded = false;
    FClearWhenRead = false;
    FGeoJSONAfterRead.clear();
    FShowHint = true;
    FRemoved = false;
    FClearing = false;
    FShapesDraw.clear();
    ClearClusters();
    FClusterManager->Defaults();
}

TQVShapeSetHost* TQVShapes::SetHost() const { return FOwner; }

TObject* TQVShapes::ParentControl() const { return FDestroying || !FOwner ? nullptr : FOwner->Parent(); }

TQVWorldInfo* TQVShapes::World() const { return FOwner ? FOwner->World() : nullptr; }

int32_t TQVShapes::Count()
{
    std::scoped_lock guard(CritSect);
    return FInfoWindows->Count() + FPois->Count() + FMarkers->Count() + FLines->Count() + FPolys->Count();
}

TQVShapePOI* TQVShapes::AddPoint(double Lat, double Lng, TAlphaColor Color, int32_t Size, int32_t BSize)
{
    TQVShapePOI* poi = FPois->getPoi(FPois->Add(Lat, Lng));
    poi->setColor(Color);
    poi->setBorderColor(0xFFFFFFFF);
    poi->setHoverBorderColor(0xFFFFFFFF);
    poi->setBorderSize(BSize);
    poi->setOpacity(100);
    poi->setWidth(Size);
    poi->setHeight(Size);
    poi->setPOIShape(poiEllipse);
    return poi;
}

void TQVShapes::fitBounds()
{
    if (ParentControl() && FOwner->Notify())
        FOwner->Notify()->NotifyMessage(QV_SHAPES_FITBOUNDS, this, nullptr);
}

void TQVShapes::getBounds()
{
    BeginUpdate();
    // Seed: the first point of interest, else marker, else vertex.
    const TQVShape* seed = nullptr;
    if (FPois->Count() > 0)
        seed = FPois->getShape(0);
    else if (FMarkers->Count() > 0)
        seed = FMarkers->getShape(0);
    if (seed) {
        SetBox(seed->Latitude(), seed->Longitude(), seed->Latitude(), seed->Longitude());
    } else if (FLines->Count() > 0 && FLines->getLine(0)->Count() > 0) {
        const TQVPointLines::TRef p = FLines->getLine(0)->Points().front();
        SetBox(p.Lat(), p.Lng(), p.Lat(), p.Lng());
    } else if (FPolys->Count() > 0 && FPolys->getPoly(0)->Count() > 0) {
        const TQVPointLines::TRef p = FPolys->getPoly(0)->Points().front();
        SetBox(p.Lat(), p.Lng(), p.Lat(), p.Lng());
    }
    UpdateBounds();
    for (TQVShapeList* list : { static_cast<TQVShapeList*>(FPois.get()), static_cast<TQVShapeList*>(FMarkers.get()),
             static_cast<TQVShapeList*>(FLines.get()), static_cast<TQVShapeList*>(FPolys.get()) })
        if (list->Count() > 0)
            Widen(list->SouthWestLatitude(), list->SouthWestLongitude(), list->NorthEastLatitude(),
                list->NorthEastLongitude());
    EndUpdate();
}

void TQVShapes::UpdateBounds()
{
    FPois->getBounds();
    FMarkers->getBounds();
    FLines->getBounds();
    FPolys->getBounds();
}

bool TQVShapes::ShowOnMap()
{
    if (!Visible())
        return false;
    const TQVWorldInfo* w = World();
    if (!w)
        return true;
    return !(FLatNE < w->SouthWestLatitude() || FLatSW > w->NorthEastLatitude() || FLngNE < w->SouthWestLongitude())
        && FLngSW <= w->NorthEastLongitude();
}

// A loading group belongs to its worker until it ends: nothing is cleared.
// A file or text read on the main thread gives way instead: it stops at its
// next look, and the group is cleared when it ends.
void TQVShapes::Clear()
{
    if (FisLoading) {
        if ((FReadingText || FReadingFile) && !FGeoJSONWorker && FConvertWorkers.empty())
            FClearWhenRead = true;
        return;
    }
    BeginUpdate();
    // The draw lists let go of the shapes at once, rather than one by one
    // as each shape goes.
    FClearing = true;
    FShapesDraw.clear();
    // The discs stood for the shapes going now.
    ClearClusters();
    if (FOwner)
        FOwner->ForgetGroupShapes(this);
    FInfoWindows->Clear();
    FPois->Clear();
    FMarkers->Clear();
    FLines->Clear();
    FPolys->Clear();
    {
        std::unique_lock<std::recursive_mutex> guard;
        if (FOwner)
            guard = std::unique_lock(FOwner->CritSect());
        FShapesAnim.clear();
    }
    FClearing = false;
    setModified(true);
    EndUpdate();
}

int32_t TQVShapes::TopZindex() const
{
    int32_t top = 0;
    for (const TQVShapeList* list : { static_cast<const TQVShapeList*>(FInfoWindows.get()),
             static_cast<const TQVShapeList*>(FPois.get()), static_cast<const TQVShapeList*>(FMarkers.get()),
             static_cast<const TQVShapeList*>(FLines.get()), static_cast<const TQVShapeList*>(FPolys.get()) })
        for (int32_t i = 0; i < list->Count(); ++i)
            top = std::max(top, list->getShape(i)->ZIndex());
    return top;
}

void TQVShapes::FreeTempCache()
{
    for (int32_t i = FMarkers->Count() - 1; i >= 0; --i)
        FMarkers->at(i)->FreeTempCache();
}

// ---------------------------------------------------------------------------
// Update counting

void TQVShapes::BeginUpdate()
{
    std::scoped_lock guard(CritSect);
    ++FBeginUpdate;
    if (FOwner)
        FOwner->NoteDrawChange();
}

// The counter never goes below 0: an unmatched call just repaints.
void TQVShapes::EndUpdate()
{
    bool update = false;
    {
        std::scoped_lock guard(CritSect);
        if (FBeginUpdate > 0)
            --FBeginUpdate;
        update = FBeginUpdate == 0 && !(FOwner && FOwner->UpdateCounter() > 0);
    }
    if (update)
        DoUpdate(this);
}

void TQVShapes::DecEndUpdate()
{
    std::scoped_lock guard(CritSect);
    if (FBeginUpdate > 0)
        --FBeginUpdate;
}

void TQVShapes::DoUpdate(TObject*)
{
    if (FBeginUpdate > 0 || (FOwner && FOwner->UpdateCounter() > 0))
        return;
    Changed();
}

void TQVShapes::Changed()
{
    // No lock of the group is held across the repaint: it calls out to the
    // map, which refreshes its views and so takes the sets' locks, and a
    // group's lock comes after those (set, group list, group).
    if (ParentControl())
        FOwner->Repaint();
    setModified(false);
}

void TQVShapes::setModified(bool value)
{
    FModified = value;
    if (value)
        ++FChangeCount;
    if (value && FOwner) {
        FOwner->MarkChanged();
        FOwner->NoteDrawChange();
    }
}

void TQVShapes::setLoading(bool value)
{
    FisLoading = value;
    if (value && FOwner)
        FOwner->NoteDrawChange();
}

// ---------------------------------------------------------------------------
// Visibility, order, zoom range

bool TQVShapes::Visible() const
{
    if (!FVisible)
        return false;
    const TQVWorldInfo* w = World();
    if (!w)
        return true;
    return (FMinZoom == 0 || FMinZoom <= w->Zoom()) && (FMaxZoom == 0 || FMaxZoom >= w->Zoom());
}

void TQVShapes::setVisible(bool value)
{
    const bool differs = value != FVisible;
    FModified = differs;
    FVisible = value;
    if (differs && FOwner)
        FOwner->NoteDrawChange();
    if (differs)
        Changed();
}

void TQVShapes::setZIndex(int32_t value)
{
    if (value == FZindex)
        return;
    FModified = true;
    // Negative orders are kept only for private groups (-100 vector tiles,
    // -1 traffic); a serialisable group stays at 0 or above.
    FZindex = FSerialize && value < 0 ? 0 : value;
    if (FOwner)
        FOwner->UpdateZIndexShapes();
    DoUpdate(this);
}

void TQVShapes::setMinZoom(uint8_t value)
{
    if (value == FMinZoom)
        return;
    FMinZoom = value;
    if (FOwner)
        FOwner->NoteDrawChange();
    DoUpdate(this);
}

void TQVShapes::setMaxZoom(uint8_t value)
{
    if (value == FMaxZoom)
        return;
    FMaxZoom = value;
    if (FOwner)
        FOwner->NoteDrawChange();
    DoUpdate(this);
}

void TQVShapes::setClusterable(bool value)
{
    if (value == FClusterable)
        return;
    FClusterable = value;
    FModified = true;
    if (FOwner)
        FOwner->NoteDrawChange();
    DoUpdate(this);
}

// ---------------------------------------------------------------------------
// Hover and hint

void TQVShapes::setShapeHover(TQVShape* value)
{
    if (FOwner && !FOwner->HintWindow() && !FDestroying)
        FOwner->CreateHintWindow();
    const bool hadHover = FShapeHover != nullptr;
    if (FShapeHover) {
        if (FOwner)
            FOwner->HideHintWindow();
        FShapeHover->setHover(false);
    }
    FShapeHover = value;
    if (value) {
        value->setHover(true);
        if (value->EnabledHint() && FShowHint && !value->Hint().trimmed().isEmpty() && value != FShapeDrag
            && !dynamic_cast<TQVShapeInfoWindow*>(value))
            ShowShapeHint(value);
    }
    if (hadHover || value) {
        setModified(true);
        DoUpdate(this);
    }
}

void TQVShapes::ShowShapeHint(TQVShape* shape)
{
    TQVShapeInfoWindow* window = FOwner ? FOwner->HintWindow() : nullptr;
    if (!window)
        return;
    window->SetPosition(shape->Latitude(), shape->Longitude());
    window->setContent(shape->Hint());
    int32_t height = shape->Height();
    if (auto* poi = dynamic_cast<TQVShapePOI*>(shape))
        height = poi->PixelHeight();
    else if (dynamic_cast<TQVShapeLine*>(shape))
        height = 0;
    // Heights are screen pixels; the anchor is in the map's own pixels.
    const TQVWorldInfo* w = World();
    const double scale = w && w->Scale() > 0 ? w->Scale() : 1;
    window->setYAnchor(-(Round(height / scale) + 10));
    if (TQVShapes* hints = FOwner->HintShapes())
        hints->setZIndex(FOwner->TopZindex());
    window->setVisible(true);
    auto hide = std::make_unique<TQVAnimationAutoHide>(0);
    hide->setMaxTiming(shape->DelayHint() != 0 ? shape->DelayHint() : FDelayHint);
    window->setAnimation(std::move(hide));
    FOwner->setHintOwner(shape);
    window->setItem(shape); // a hit on the hint is a hit on its shape
    if (shape->MaxShowHint() > 0)
        shape->setMaxShowHint(shape->MaxShowHint() - 1);
}

// ---------------------------------------------------------------------------
// Animations

void TQVShapes::AddAnimated(TQVShape* shape)
{
    if (std::find(FShapesAnim.begin(), FShapesAnim.end(), shape) == FShapesAnim.end()) {
        FShapesAnim.push_back(shape);
        // The map's tick steps the animations; it may sleep for want of work.
        WakeSleepingTimers();
    }
}

void TQVShapes::RemoveAnimated(TQVShape* shape)
{
    FShapesAnim.erase(std::remove(FShapesAnim.begin(), FShapesAnim.end(), shape), FShapesAnim.end());
}

int32_t TQVShapes::AnimationCount()
{
    if (!FOwner)
        return 0;
    std::scoped_lock guard(FOwner->CritSect());
    return Visible() ? int32_t(FShapesAnim.size()) : 0;
}

TAnimationPass TQVShapes::AnimateShapes()
{
    TAnimationPass result;
    if (FisLoading || FRemoved || !FOwner)
        return result;
    std::scoped_lock guard(FOwner->CritSect());
    if (FShapesAnim.empty())
        return result;
    const uint32_t now = GetTickCountMs();
    // Handlers of a step may free shapes or change the list: the pass walks
    // a copy, and a shape freed meanwhile is skipped.
    std::vector<std::pair<TQVShape*, std::weak_ptr<bool>>> pass;
    pass.reserve(FShapesAnim.size());
    for (TQVShape* shape : FShapesAnim)
        pass.emplace_back(shape, shape->AliveToken());
    for (size_t i = pass.size(); i > 0; --i) {
        auto& [shape, alive] = pass[i - 1];
        if (alive.expired())
            continue;
        const bool stepped = StepShapeAnimation(shape, now);
        if (alive.expired() || shape->Group() != this)
            continue;
        // A step that changed a shape in view (or one that left it) marked
        // the group for the next paint.
        result.Changed = result.Changed || (stepped && FModified);
        if (!result.InView) {
            const TQVAnimationShape* anim = shape->Animation();
            result.InView = anim && anim->Running() && shape->ShowOnMap(false);
        }
    }
    return result;
}
