// The set of shape groups of one map: registry, locks, update counters and
// the answers of a set that holds no shape.
#include "uqvNativeShape.h"

#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvThreadGraphics.h"

#include <QLocale>
#include <algorithm>

TQVShapes::TQVShapes(TQVShapesGroup* owner, const QString& name)
    : FOwner(owner)
    , FName(name)
{
}

// The counter never drops below zero. The owner repaints whenever it is zero after the call, and
// that includes an unmatched call.
void TQVShapes::EndUpdate()
{
    if (FBeginUpdate > 0)
        --FBeginUpdate;
    if (FBeginUpdate == 0 && FOwner)
        FOwner->Repaint();
}

TQVShapesGroup::TQVShapesGroup(TQVCanvas* canvas, TObject* parent, TQVWorldInfo* world, TNotifyEvent evtUpdate,
    TNotifyEvent evtLoad, TOnShapeMove evtMove)
    : FQVCanvas(canvas)
    , FParent(parent)
    , FWorld(world)
    , FEvent(std::move(evtUpdate))
    , FOnLoad(std::move(evtLoad))
    , FOnMove(std::move(evtMove))
{
    // The empty-named default group is created first. RemoveShapes refuses empty names, so this
    // group stays.
    getShapes(QString()); // the default group comes first
    FHintShapes = getShapes(QStringLiteral("_hint_"));
    // The hint group is skipped by the set's Clear and sits at z-order 10000, above the usual
    // groups.
    FHintShapes->ProtectToExternClear = true;
    FHintShapes->setZIndex(10000);
    // Every set of groups uses the one image thread of the process (the first
    // set starts it); arrived pictures ask for a repaint.
    AttachGraphicPool(this, [this](TObject*) { Repaint(); });
    if (FQVCanvas)
        FQVCanvas->setPictureSource([this](const QString& name) { return getGraphic(name); });
}

TQVShapesGroup::~TQVShapesGroup()
{
    // The notify handler, the canvas picture source and the pool attachment go first, so no
    // callback reaches the set while it is torn down. The locks are then taken in the same order
    // as getShapes and Clear before the groups are freed.
    OnNotify = nullptr;
    if (FQVCanvas)
        FQVCanvas->setPictureSource({});
    DetachGraphicPool(this);
    std::scoped_lock guard(FCritSect);
    ShapeHover = nullptr;
    ShapeDrag = nullptr;
    FParent = nullptr;
    std::scoped_lock listGuard(FListLock);
    FList.clear();
}

TQVShapes* TQVShapesGroup::getShapes(const QString& name)
{
    // A set with a master shares the master's groups for every name except those starting
    // "_JSON_", which stay local.
    if (FMasterGroup && !name.startsWith(QLatin1String("_JSON_")))
        return FMasterGroup->getShapes(name);
    std::scoped_lock guard(FCritSect, FListLock);
    // Lookup ignores case but keeps the case of first use. "Roads" followed by "ROADS" returns one
    // group, named "Roads". New groups get the set's load and move events.
    QString key = name.toLower();
    for (auto& [k, g] : FList)
        if (k == key)
            return g.get();
    auto group = std::make_unique<TQVShapes>(this, name);
    group->OnLoad = FOnLoad;
    group->OnMove = FOnMove;
    TQVShapes* result = group.get();
    FList.emplace_back(key, std::move(group));
    return result;
}

bool TQVShapesGroup::isExistsShapes(const QString& name) const
{
    if (FMasterGroup && !name.startsWith(QLatin1String("_JSON_")))
        return FMasterGroup->isExistsShapes(name);
    std::scoped_lock guard(FListLock);
    QString key = name.toLower();
    return std::any_of(FList.begin(), FList.end(), [&](const auto& e) { return e.first == key; });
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

// The default and the hint group stay for the life of the set.
void TQVShapesGroup::RemoveShapes(TQVShapes* value)
{
    if (!value || value == FHintShapes || value->Name().isEmpty())
        return;
    std::scoped_lock guard(FListLock);
    auto it = std::find_if(FList.begin(), FList.end(), [value](const auto& e) { return e.second.get() == value; });
    if (it != FList.end()) {
        // ShapeBringToFront is cleared only when it is also the hovered shape. Erasing the entry
        // destroys the group, so the caller's pointer must not be used afterwards.
        if (ShapeHover && ShapeHover == ShapeBringToFront)
            ShapeBringToFront = nullptr;
        FList.erase(it);
    }
}

void TQVShapesGroup::Clear()
{
    std::scoped_lock guard(FCritSect, FListLock);
    for (auto& [k, g] : FList)
        if (!g->ProtectToExternClear)
            g->Clear();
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
    // The result is also cached in FisLoading.
    FisLoading = std::any_of(FList.begin(), FList.end(), [](const auto& e) { return e.second->isLoading(); });
    return FisLoading;
}

int32_t TQVShapesGroup::TopZindex() const
{
    std::scoped_lock guard(FListLock);
    int32_t top = 0;
    for (const auto& [k, g] : FList)
        top = std::max(top, g->ZIndex());
    // For example, groups at z-order 0 and 10000 (the hint group) give 10001.
    return top + 1;
}

void TQVShapesGroup::BeginUpdate()
{
    // A set with a master keeps no counter, and isBeginUpdate asks the master instead.
    if (FMasterGroup)
        return;
    std::scoped_lock guard(FCritSect);
    ++FBeginUpdate;
}

// An unmatched call leaves the counter negative, as callers balance it.
void TQVShapesGroup::EndUpdate()
{
    if (FMasterGroup)
        return;
    {
        std::scoped_lock guard(FCritSect);
        --FBeginUpdate;
        // The lock is released before Repaint, so the repaint handler runs without FCritSect held.
        // A counter at zero or below repaints.
        if (FBeginUpdate > 0)
            return;
    }
    Repaint();
}

void TQVShapesGroup::DecEndUpdate()
{
    // Lowers the counter without repainting, and never below zero.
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
    // The set's own counter is read without a lock, and any group inside an update also counts.
    if (FBeginUpdate > 0)
        return true;
    std::scoped_lock guard(FListLock);
    return std::any_of(FList.rbegin(), FList.rend(), [](const auto& e) { return e.second->isBeginUpdate(); });
}

void TQVShapesGroup::Repaint()
{
    // Repaint does nothing for a set with a master, and nothing after the destructor has cleared
    // FParent.
    if (FMasterGroup || !FParent)
        return;
    Changed = true;
    if (OnRePaint) {
        // The handler is copied before the call, so a handler that reassigns OnRePaint does not
        // destroy the function while it runs.
        auto handler = OnRePaint;
        handler(this);
    }
}

TQVShape* TQVShapesGroup::Add(TNativeShape, double, double, const QString& groupName)
{
    // Only makes sure the named group exists, and always returns nullptr.
    getShapes(groupName);
    return nullptr;
}

void TQVShapesGroup::Remove(TQVShape*) { }

TQVShapeLine* TQVShapesGroup::AddRoute(TQVRoutePath*, const QString& groupName)
{
    getShapes(groupName);
    return nullptr;
}

int32_t TQVShapesGroup::FindByArea(
    double, double, double, double, std::vector<TQVShape*>*, TNativeShapes, const TOnShapeFilter&, bool)
{
    return 0;
}

int32_t TQVShapesGroup::FindByKMDistance(
    double, double, double, std::vector<TQVShape*>*, TNativeShapes, const TOnShapeFilter&)
{
    return 0;
}

QImage TQVShapesGroup::getGraphic(const QString& filename) const
{
    TThreadGraphicPool* pool = SharedGraphicPool();
    // Without a pool, the result is a null image.
    return pool ? pool->getGraphic(filename) : QImage();
}

void TQVShapesGroup::PreLoadGraphic(const QString& filename)
{
    // Empty names are not queued.
    if (TThreadGraphicPool* pool = SharedGraphicPool(); pool && !filename.isEmpty())
        pool->Add(filename);
}

TQVRoutePath* TQVShapesGroup::GetRoutePathByAdress(const QString&, const QString&, const QString&) { return nullptr; }

TQVRoutePath* TQVShapesGroup::GetRoutePathFrom(const std::vector<double>&, const QString&) { return nullptr; }

void TQVShapesGroup::GetASyncRoutePathByAdress(const QString&, const QString&, const QString&) { }
void TQVShapesGroup::GetASyncRoutePathFrom(const std::vector<double>&, const QString&) { }

int32_t TQVShapesGroup::TileSize() const { return FWorld ? FWorld->TileSize() : 256; }

// The world's drawn tile size is the value rounded down to a multiple of 256.
void TQVShapesGroup::setTileSize(int32_t value)
{
    if (!FWorld)
        return;
    FWorld->setTileSize(value);
    // A value of 300 keeps a tile size of 300 and gives a scale tile size of 256. A value of 512
    // keeps 512 for both.
    FWorld->setScaleTileSize(value - value % 256);
}

QString TQVShapesGroup::Locale()
{
    // On first call, the language part of the system locale is used, for example "fr" from
    // "fr_FR", completed by CompleteLocaleName and cached. If the completed name is empty, it is
    // computed again on each call. setLocale replaces it.
    if (FLocale.isEmpty())
        FLocale = CompleteLocaleName(QLocale().name().section(QLatin1Char('_'), 0, 0));
    return FLocale;
}
