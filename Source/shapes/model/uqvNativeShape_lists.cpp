// The typed shape lists: adding, naming, freeing, bounds and drawing.
#include "uqvNativeShape_lists.h"
#include "uqvMapUtil_geo.h"
#include "uqvMapUtil_threads.h"
#include "uqvMapUtil_world.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_pool.h"

#include <QString>
#include <optional>

// Gives nil when the list has no parent host; otherwise whatever the host's AsGroup returns.
TQVShapes* TQVShapeList::Parent() const { return FParent ? FParent->AsGroup() : nullptr; }

// FShapeUpdate captures this list, and Append hands it to each new shape, so any shape's update is
// routed into this list's Update and from there to FOnUpdate.
TQVShapeList::TQVShapeList(TQVShapeGroupHost* ParentShapes, TQVWorldInfo* dWorld, TNotifyEvent FEvent)
    : FParent(ParentShapes)
    , FWorldInfo(dWorld)
    , FOnUpdate(std::move(FEvent))
    , FShapeUpdate([this](TObject* sender) { Update(sender); })
{
}

// The typed lists free their shapes in their own destructors (Clear there
// reaches the typed Clear); the base frees whatever is left.
TQVShapeList::~TQVShapeList()
{
    // Once the handler is cleared, Update does nothing, so freeing the shapes below never calls
    // the owner's handler on a list that is being destroyed.
    FOnUpdate = nullptr;
    FreeAll();
}

TQVShape* TQVShapeList::ShapeByName(const QString& name) const { return FNames.Find(name); }

bool TQVShapeList::RegisterName(const QString& name, TQVShape* shape) { return FNames.Insert(name, shape); }

void TQVShapeList::UnregisterName(const QString& name, const TQVShape* shape) { FNames.Remove(name, shape); }

void TQVShapeList::Delete(int32_t index)
{
    // A bad index throws instead of being ignored, so callers must check against Count first.
    if (index < 0 || index >= Count())
        throw EQVShapeListError("TQVShapeList.Delete: index out of range");
    // The shape leaves the list before it is freed, so nothing met while it
    // goes sees it listed.
    std::unique_ptr<TQVShape> gone = std::move(FList[size_t(index)]);
    FList.erase(FList.begin() + index);
    gone.reset();
    Update(this);
}

void TQVShapeList::Update(TObject*)
{
    // The handler is called through a copy, so the running call stays whole even if it replaces or
    // clears FOnUpdate.
    if (FOnUpdate) {
        auto handler = FOnUpdate;
        handler(this);
    }
}

void TQVShapeList::Clear()
{
    FreeAll();
    // Fid starts again at 0 once the list is empty.
    Fid = 0;
    Update(this);
}

// The base only raises an update; the point of interest and marker lists override this to drop the
// shapes that are off the map.
void TQVShapeList::ClearNoOnMap() { Update(this); }

void TQVShapeList::FreeAndRebound(int32_t index)
{
    // Called by name: the info window and point of interest lists' own Delete calls
    // FreeAndRebound, so the virtual call would loop back here. getBounds then rebuilds the box
    // through the typed override.
    TQVShapeList::Delete(index);
    getBounds();
}

void TQVShapeList::FreeAndClear()
{
    // A list cleared whole is mostly filled again at once (a file read
    // again): its slabs wait for the new shapes until the event loop's next
    // turn. A list being destroyed gives them back at once.
    std::optional<TQVShapePool::TKeepEmptied> keep;
    // The keeper exists only for the length of this call, so the emptied slabs are held only while
    // a list that is not being destroyed is cleared.
    if (!FGoing)
        keep.emplace();
    // Called by name for the same reason as Delete above: the typed Clear calls FreeAndClear.
    TQVShapeList::Clear();
}

void TQVShapeList::DeleteNotOnMap()
{
    // i advances only when a shape stays, because Delete moves the next shape into slot i. For
    // example, with A, B, C and B off the map, i=1 deletes B and then tests C at index 1.
    for (int32_t i = 0; i < Count();) {
        if (!FList[size_t(i)]->ShowOnMap(false))
            Delete(i);
        else
            ++i;
    }
    // This is the base version, which raises a single update; the virtual version would call
    // DeleteNotOnMap again for a point of interest list.
    TQVShapeList::ClearNoOnMap();
}

void TQVShapeList::getBounds()
{
    // With a world set, the box starts as the current view. It stays that way when no shape is
    // visible.
    if (FWorldInfo)
        SetBox(FWorldInfo->SouthWestLatitude(), FWorldInfo->SouthWestLongitude(), FWorldInfo->NorthEastLatitude(),
            FWorldInfo->NorthEastLongitude());
    // A single shape gets a box of 0.5 around its position from GeoBoundingBox, even when that
    // shape is hidden.
    if (FList.size() == 1) {
        const TQVShape* s = FList.front().get();
        GeoBoundingBox(s->Latitude(), s->Longitude(), 0.5, FLatSW, FLngSW, FLatNE, FLngNE);
        return;
    }
    size_t first = 0;
    while (first < FList.size() && !FList[first]->Visible())
        ++first;
    if (first >= FList.size())
        return;
    // The box starts as the first visible position and only grows, so hidden shapes never count.
    SetBox(FList[first]->Latitude(), FList[first]->Longitude(), FList[first]->Latitude(), FList[first]->Longitude());
    for (size_t i = first; i < FList.size(); ++i)
        if (FList[i]->Visible())
            Widen(FList[i]->Latitude(), FList[i]->Longitude(), FList[i]->Latitude(), FList[i]->Longitude());
}

void TQVShapeList::fitBounds()
{
    TQVShapeSetHost* set = FParent ? FParent->SetHost() : nullptr;
    // Asks the notifier to fit the view to this list only when a set host, a parent control and a
    // notifier all exist; otherwise it does nothing.
    if (!set || !FParent->ParentControl() || !set->Notify())
        return;
    set->Notify()->NotifyMessage(QV_SHAPES_FITBOUNDS, this, nullptr);
}

bool TQVShapeList::ShowOnMap(bool)
{
    if (!Visible())
        return false;
    const TQVWorldInfo* w = FWorldInfo;
    if (!w)
        return true;
    // This is an overlap test of the list's box against the view. For example, a box spanning
    // latitudes 10 to 20 against a view whose south edge is 21 gives false.
    if (FLatNE < w->SouthWestLatitude() || FLatSW > w->NorthEastLatitude() || FLngNE < w->SouthWestLongitude())
        return false;
    return FLngSW <= w->NorthEastLongitude();
}

TQVShape* TQVShapeList::ShapeByLatLng(double Lat, double Lng) const
{
    // The search runs from the end with exact equality, so the most recently added shape at
    // exactly that position wins.
    for (auto it = FList.rbegin(); it != FList.rend(); ++it)
        if ((*it)->Latitude() == Lat && (*it)->Longitude() == Lng)
            return it->get();
    return nullptr;
}

void TQVShapeList::AddOwned(std::unique_ptr<TQVShape> value)
{
    if (!value)
        return;
    TQVShape* shape = value.get();
    // The parent is set before the shape is listed. Only a non-empty name is registered.
    shape->setParent(this);
    PushShape(std::move(value));
    if (!shape->Name().isEmpty())
        RegisterName(shape->Name(), shape);
}

void TQVShapeList::PushShape(std::unique_ptr<TQVShape> shape)
{
    // A loading group's worker appends while the main thread counts the
    // group's shapes under the same lock (the vector may move its storage).
    std::unique_lock<std::recursive_mutex> guard;
    // The lock is taken only when there is a parent host; a list without one pushes unguarded.
    if (FParent)
        guard = std::unique_lock(FParent->GroupLock());
    FList.push_back(std::move(shape));
}

void TQVShapeList::Reserve(size_t shapes, bool named)
{
    std::unique_lock<std::recursive_mutex> guard;
    if (FParent)
        guard = std::unique_lock(FParent->GroupLock());
    // Capacity grows by the given count beyond the current size, and the name table grows too when
    // named is set.
    FList.reserve(FList.size() + shapes);
    if (named)
        FNames.Reserve(FNames.Size() + shapes);
}

int32_t TQVShapeList::IndexOf(const TQVShape* item) const
{
    auto it = std::find_if(FList.begin(), FList.end(), [item](const auto& shape) { return shape.get() == item; });
    // Gives -1 when the shape is not in this list.
    return it == FList.end() ? -1 : int32_t(it - FList.begin());
}

TQVShape* TQVShapeList::getShape(int32_t index) const
{
    if (index < 0 || index >= Count())
        throw EQVShapeListError("TQVShapeList: index out of range");
    return FList[size_t(index)].get();
}

// A list counts as visible only if its parent host is visible as well.
bool TQVShapeList::Visible() const { return FVisible && (!FParent || FParent->Visible()); }

void TQVShapeList::setVisible(bool value)
{
    // The parent is marked modified only on a real change, but the update is raised every time.
    if (value != FVisible && FParent)
        FParent->setModified(true);
    FVisible = value;
    Update(this);
}

int32_t TQVShapeList::Append(std::unique_ptr<TQVShape> owned, double lat, double lng, bool setPosition)
{
    TQVShape* shape = owned.get();
    // The shape is not ready while its world, position and update handler are set, and becomes
    // ready only once it is fully wired. The returned index is that of the new last shape.
    shape->setReady(false);
    PushShape(std::move(owned));
    shape->setWorld(FWorldInfo);
    if (setPosition)
        shape->SetPosition(lat, lng);
    shape->OnUpdate = FShapeUpdate;
    shape->setReady(true);
    return Count() - 1;
}

int32_t TQVShapeList::AddOnce(const std::function<int32_t()>& build, bool raise, bool holdGroup)
{
    int32_t index = -1;
    {
        // (Not with a projection handler: placing the shape would call it.)
        std::unique_lock<std::recursive_mutex> held;
        // The group lock is held only when asked for, when there is a parent, and when no
        // projection handler is set.
        if (holdGroup && FParent && !(FWorldInfo && FWorldInfo->OnProjectionLatLngToXY()))
            held = std::unique_lock(FParent->GroupLock());
        // Nothing the build does raises the group's update.
        TQVShapesUpdate mute(FParent, false);
        // build must return the index of a shape in this list; Built receives that shape while the
        // group's update is still muted.
        index = build();
        Built(FList[size_t(index)].get());
    }
    // The list's update is raised after the lock and the mute are released.
    if (raise)
        Update(this);
    return index;
}

void TQVShapeList::FreeAll()
{
    // The shapes leave the list before they are freed (in list order), so
    // nothing met while one goes sees a freed shape in the list; taking the
    // whole list at once keeps a large clear linear.
    std::vector<std::unique_ptr<TQVShape>> shapes;
    // After the swap FList is already empty, and the names are dropped before any shape is freed.
    shapes.swap(FList);
    FNames.Clear();
    for (std::unique_ptr<TQVShape>& shape : shapes)
        shape.reset();
}

void TQVShapeList::DrawAll(const char* what, bool checkCount)
{
    // The count is read once. If drawing shrinks the list, checkCount decides whether to throw or
    // just stop, and any exception from a Draw comes out as EQVShapeListError carrying what.
    const int32_t count = Count();
    try {
        for (int32_t i = 0; i < count; ++i) {
            if (i >= Count()) {
                if (checkCount)
                    throw EQVShapeListError(what);
                break;
            }
            FList[size_t(i)]->Draw();
        }
    } catch (const std::exception&) {
        throw EQVShapeListError(what);
    } catch (...) {
        // Whatever a hook threw, the pass learns which list failed.
        throw EQVShapeListError(what);
    }
}

// ---------------------------------------------------------------------------
// Points of interest

TQVShapePOIList::~TQVShapePOIList()
{
    Detach();
    TQVShapePOIList::Clear();
}

int32_t TQVShapePOIList::Add(double dLatitude, double dLongitude)
{
    // A new point of interest is placed at the position, built under the group lock, and raises
    // one update.
    return AddOnce(
        [&] { return Append(std::make_unique<TQVShapePOI>(this), dLatitude, dLongitude, true); }, true, true);
}

void TQVShapePOIList::Delete(int32_t index) { FreeAndRebound(index); }

void TQVShapePOIList::Clear() { FreeAndClear(); }

void TQVShapePOIList::ClearNoOnMap() { DeleteNotOnMap(); }

// Unlike the base, a single point uses its own getBounds while the list keeps the view. The box
// starts at the first point even when it is hidden, then widens over the visible points.
void TQVShapePOIList::getBounds()
{
    if (FWorldInfo)
        SetBox(FWorldInfo->SouthWestLatitude(), FWorldInfo->SouthWestLongitude(), FWorldInfo->NorthEastLatitude(),
            FWorldInfo->NorthEastLongitude());
    if (FList.size() == 1) {
        FList.front()->getBounds(); // the point's own box; the list keeps the view
        return;
    }
    if (FList.empty())
        return;
    const TQVShape* first = FList.front().get();
    SetBox(first->Latitude(), first->Longitude(), first->Latitude(), first->Longitude());
    for (const std::unique_ptr<TQVShape>& s : FList)
        if (s->Visible())
            Widen(s->Latitude(), s->Longitude(), s->Latitude(), s->Longitude());
}

void TQVShapePOIList::Draw(TQVCanvas*) { DrawAll("TQVShapePOIList.Draw", false); }

// ---------------------------------------------------------------------------
// Info windows

TQVShapeInfoWindowList::~TQVShapeInfoWindowList()
{
    Detach();
    TQVShapeInfoWindowList::Clear();
}

int32_t TQVShapeInfoWindowList::Add(double dLatitude, double dLongitude, const QString& value)
{
    return AddOnce(
        [&] {
            auto owned = std::make_unique<TQVShapeInfoWindow>(this);
            TQVShapeInfoWindow* window = owned.get();
            const int32_t index = Append(std::move(owned), dLatitude, dLongitude, true);
            // The content is set after Append, so the window already has its world and position
            // when the content is first measured.
            window->setContent(value);
            return index;
        },
        true);
}

TQVShapeInfoWindow* TQVShapeInfoWindowList::getInfoWindow(int32_t index) const
{
    // An index at or past Count gives nil instead of throwing.
    if (index >= Count())
        return nullptr;
    return at(index);
}

void TQVShapeInfoWindowList::Delete(int32_t index) { FreeAndRebound(index); }

void TQVShapeInfoWindowList::Clear() { FreeAndClear(); }

void TQVShapeInfoWindowList::getBounds()
{
    // Each visible window updates its own box before the list's box is built from the positions.
    for (const std::unique_ptr<TQVShape>& s : FList)
        if (s->Visible())
            s->getBounds();
    TQVShapeList::getBounds();
}

void TQVShapeInfoWindowList::Draw() { DrawAll("TQVShapeinfowindowList.Draw", false); }

// ---------------------------------------------------------------------------
// Markers

TQVShapeMarkerList::~TQVShapeMarkerList()
{
    Detach();
    TQVShapeMarkerList::Clear();
}

int32_t TQVShapeMarkerList::Add(double dLatitude, double dLongitude)
{
    return AddOnce(
        [&] {
            auto marker = std::make_unique<TQVShapeMarker>(this);
            // The new marker is also kept in _M.
            _M = marker.get();
            return Append(std::move(marker), dLatitude, dLongitude, true);
        },
        true, true);
}

TQVShapeMarker* TQVShapeMarkerList::getMarker(int32_t index)
{
    _M = at(index);
    return _M;
}

void TQVShapeMarkerList::Delete(int32_t index)
{
    // When the marker being deleted is the one held in _M, _M is cleared so it is not left
    // pointing at a freed marker.
    if (getShape(index) == _M)
        _M = nullptr;
    FreeAndRebound(index);
}

void TQVShapeMarkerList::Clear()
{
    _M = nullptr;
    FreeAndClear();
}

void TQVShapeMarkerList::ClearNoOnMap()
{
    TQVShapeSetHost* set = FParent ? FParent->SetHost() : nullptr;
    for (int32_t i = 0; i < Count();) {
        auto* marker = static_cast<TQVShapeMarker*>(FList[size_t(i)].get());
        if (!marker->ShowOnMap(false)) {
            // Before an off-map marker is deleted, its picture name is removed from the set's
            // graphics when there is a set and the name is not empty.
            if (set && !marker->filename().isEmpty())
                set->RemoveGraphic(marker->filename());
            Delete(i);
        } else {
            ++i;
        }
    }
    TQVShapeList::ClearNoOnMap();
}

void TQVShapeMarkerList::getBounds()
{
    // An empty marker list keeps its previous box and does not reset to the view.
    if (FList.empty())
        return;
    if (FList.size() == 1) {
        const TQVShape* s = FList.front().get();
        // A single marker gets a box of 0.1 around its position.
        GeoBoundingBox(s->Latitude(), s->Longitude(), 0.1, FLatSW, FLngSW, FLatNE, FLngNE);
        return;
    }
    const TQVShape* first = FList.front().get();
    SetBox(first->Latitude(), first->Longitude(), first->Latitude(), first->Longitude());
    for (const std::unique_ptr<TQVShape>& s : FList) {
        if (!s->Visible())
            continue;
        // Markers with fitBounds set widen the box by their own corners; the others widen it only
        // by their position.
        if (static_cast<TQVShapeMarker*>(s.get())->fitBounds())
            Widen(s->SouthWestLatitude(), s->SouthWestLongitude(), s->NorthEastLatitude(), s->NorthEastLongitude());
        else
            Widen(s->Latitude(), s->Longitude(), s->Latitude(), s->Longitude());
    }
}

bool TQVShapeMarkerList::FirstInView() const
{
    const TQVWorldInfo* w = FWorldInfo;
    if (!w || FList.empty())
        return false;
    // A view across the date line (west above east) never passes here.
    const TQVShape* first = FList.front().get();
    // Only the first marker is tested, with edges included.
    return first->Latitude() >= w->SouthWestLatitude() && first->Latitude() <= w->NorthEastLatitude()
        && first->Longitude() >= w->SouthWestLongitude() && first->Longitude() <= w->NorthEastLongitude();
}

bool TQVShapeMarkerList::ShowOnMap(bool isMoving)
{
    // A visible list whose first marker is in view is shown without testing the box; otherwise the
    // base overlap test decides.
    if (Visible() && FirstInView())
        return true;
    return TQVShapeList::ShowOnMap(isMoving);
}

// checkCount is set here, so a marker list that shrinks while it is being drawn throws.
void TQVShapeMarkerList::Draw() { DrawAll("TQVShapeMarkerList.Draw", true); }

int32_t TQVShapeMarkerList::IndexOfFilename(const QString& filename) const
{
    // Gives the first marker whose name matches under SameTextAscii, or -1 when none does.
    for (size_t i = 0; i < FList.size(); ++i)
        if (SameTextAscii(static_cast<TQVShapeMarker*>(FList[i].get())->filename(), filename))
            return int32_t(i);
    return -1;
}
