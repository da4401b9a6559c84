// The line shape: construction, vertices, properties, path changes, bounds,
// visibility, moving and the vertex handles.
#include "uqvNativeShape_line.h"
#include "uqvMapUtil_threads.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_lists.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// The line's id comes from its owner (0 without one), and its handle group's name is built from
// the owner's name, "_line_" and that id; HandleGroup later fetches the set's group by this name,
// so two lines with the same owner name and id would share one handle group.
TQVShapeLine::TQVShapeLine(TQVShapeList* owner)
    : TQVShape(owner)
{
    FZindexOrderClass = qvOrderLine;
    FCOlor = 0xFFCD5C5C;
    FHoverColor = 0xFF44CA55;
    _id = owner ? owner->Id() : 0;
    RecomputeOrder();
    FNameShapes = OwnerName() + QStringLiteral("_line_") + QString::number(_id);
    InitKindProperty(QStringLiteral("TQVShapeLine"));
}

TQVShapeLine::~TQVShapeLine()
{
    // With FReady off, DoPathChange and getBounds return at once, so the Clear below changes the
    // points without recomputing bounds or calling any path-change handler.
    FReady = false; // nothing repaints from here on
    Clear();
}

// ---------------------------------------------------------------------------
// Vertices

void TQVShapeLine::PathChanged(int32_t index)
{
    // Only marks the path as changed and drops the cached distance, area, encoded string and
    // picture. The bounds and the path-change handler wait for DoPathChange, which Update or
    // ShowOnMap runs later.
    FDistance = 0;
    FArea = 0;
    FEncodedString.clear();
    FPathIndexChange = index;
    FPathModified = true;
    FWorldPointsTaken = false;
    FBoundsTaken = false;
    FPicture.reset();
}

void TQVShapeLine::RefreshHandles()
{
    // Handles are rebuilt only when vertex texts or editing are on; otherwise a path change leaves
    // any existing handle group as it is.
    if (FShowText || FEditable)
        UpdatePointShapes();
}

int32_t TQVShapeLine::Add(double Lat, double Lng, double Alt)
{
    // The returned index is the one Append gives the new vertex, and PathChanged records it as the
    // first changed vertex.
    const int32_t index = FPoints.Append(Lat, Lng, Alt);
    PathChanged(index);
    RefreshHandles();
    Update();
    return index;
}

int32_t TQVShapeLine::Add(const std::vector<double>& dLatLngs)
{
    // An odd count is refused before anything changes: the values are read as latitude, longitude
    // pairs, so 6 values make 3 vertices.
    if (dLatLngs.size() % 2 != 0)
        throw std::invalid_argument("incomplete data");
    TQVShapeGroupHost* group = GroupHost();
    // The previous flag is kept so that a call made inside the caller's own BeginUpdate leaves
    // that update in force; Update and getBounds then run only for a call made outside one.
    const bool wasUpdating = FBeginUpdate;
    BeginUpdate();
    if (group)
        group->BeginUpdate();
    FPoints.reserve(FPoints.size() + dLatLngs.size() / 2);
    for (size_t i = 0; i + 1 < dLatLngs.size(); i += 2)
        FPoints.Append(dLatLngs[i], dLatLngs[i + 1], NoAltitude);
    PathChanged(-1);
    RefreshHandles();
    // The flag is restored directly instead of through EndUpdate, which would clear it even for a
    // caller that is still in an update.
    FBeginUpdate = wasUpdating;
    if (!wasUpdating)
        Update();
    if (group)
        group->EndUpdate();
    // The group's update held the path change back: the box is wanted now.
    if (!wasUpdating)
        getBounds();
    // This is the index of the last vertex, not of the first one added; with no vertices at all it
    // is -1.
    return Count() - 1;
}

void TQVShapeLine::Insert(int32_t index, double Lat, double Lng, double Alt)
{
    // An out-of-range index is clamped rather than refused: -3 inserts at the front, and any index
    // past the end appends.
    const int32_t at = std::clamp(index, 0, Count());
    FPoints.Insert(at, Lat, Lng, Alt);
    PathChanged(at);
    RefreshHandles();
    Update();
}

void TQVShapeLine::setPoint(int32_t index, double Lat, double Lng, double Alt)
{
    // An out-of-range index is ignored silently here and in Delete, while getPoints and the vertex
    // readers throw.
    if (index < 0 || index >= Count())
        return;
    FPoints.setPosition(index, Lat, Lng);
    FPoints.setAlt(index, Alt);
    PathChanged(index);
    RefreshHandles();
    Update();
}

void TQVShapeLine::Delete(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    FPoints.Erase(index);
    PathChanged(index);
    RefreshHandles();
    Update();
}

void TQVShapeLine::Clear()
{
    // The handle group is cleared only while LiveShapes still finds it among the set's groups.
    if (TQVShapeGroupHost* shapes = LiveShapes())
        shapes->Clear();
    FPoints.clear();
    PathChanged(-1);
    Update();
}

void TQVShapeLine::SetPath(const std::vector<double>& dLatLngs)
{
    // As in Add, the pairs are checked before any change. The rest follows Add's update bracket
    // and flag restore.
    if (dLatLngs.size() % 2 != 0)
        throw std::invalid_argument("incomplete data");
    const size_t pairs = dLatLngs.size() / 2;
    TQVShapeGroupHost* group = GroupHost();
    const bool wasUpdating = FBeginUpdate;
    BeginUpdate();
    if (group)
        group->BeginUpdate();
    // Vertices past the new path go; the kept ones keep their altitude.
    FPoints.Resize(pairs);
    // Only positions are set: with 3 vertices and 4 values, 2 vertices remain and both keep their
    // altitudes.
    for (size_t i = 0; i < pairs; ++i)
        FPoints.setPosition(int32_t(i), dLatLngs[2 * i], dLatLngs[2 * i + 1]);
    PathChanged(-1);
    RefreshHandles();
    FBeginUpdate = wasUpdating;
    if (!wasUpdating)
        Update();
    if (group)
        group->EndUpdate();
    // The group's update held the path change back: the box is wanted now.
    if (!wasUpdating)
        getBounds();
}

void TQVShapeLine::CheckVertexIndex(int32_t index) const
{
    // The message carries the refused index, as in "List index out of bounds (5)".
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

TQVPointLine* TQVShapeLine::getPoints(int32_t index) const
{
    CheckVertexIndex(index);
    return FPoints.Handle(index);
}

void TQVShapeLine::EndUpdate()
{
    // There is no nesting count: one EndUpdate ends every BeginUpdate made on this line before it.
    FBeginUpdate = false;
    Update();
}

double TQVShapeLine::VertexLatitude(int32_t index) const
{
    CheckVertexIndex(index);
    return FPoints.Lat(index);
}

double TQVShapeLine::VertexLongitude(int32_t index) const
{
    CheckVertexIndex(index);
    return FPoints.Lng(index);
}

void TQVShapeLine::setVertexAltitude(int32_t index, double altitude)
{
    // An altitude change neither marks the path changed nor calls Update.
    if (index >= 0 && index < Count())
        FPoints.setAlt(index, altitude);
}

// ---------------------------------------------------------------------------
// Properties

void TQVShapeLine::setWeight(uint8_t value)
{
    // Unlike the pen style and line type setters, this one and the border setters call Update even
    // when the value is unchanged.
    FWeight = value;
    Update();
}

void TQVShapeLine::setPenStyle(TPenStyle value)
{
    if (value == FPenStyle)
        return;
    FPenStyle = value;
    Update();
}

void TQVShapeLine::setLineType(TQVLineType value)
{
    if (value == FLineType)
        return;
    FLineType = value;
    Update();
}

void TQVShapeLine::setHoverBorderColor(TAlphaColor value)
{
    FHoverBorder = value;
    Update();
}

void TQVShapeLine::setBorderColor(TAlphaColor value)
{
    FBorderColor = value;
    Update();
}

void TQVShapeLine::setBorderSize(int32_t value)
{
    FBorderSize = value;
    Update();
}

void TQVShapeLine::setVisiblePercentage(int32_t value)
{
    // The equality test comes before the cap, so 150 over a stored 100 still passes the test and
    // stores 100. No lower bound is set on the percentage itself, only on FDrawPoints.
    if (value == FVisiblePercentage)
        return;
    FVisiblePercentage = std::min(value, 100);
    // With 50 the line draws half of MaxDrawPoints; a negative value gives 0.
    FDrawPoints = std::clamp(MaxDrawPoints * FVisiblePercentage / 100, 0, MaxDrawPoints);
    // Handles are rebuilt only at 100, since UpdatePointShapes does nothing below it.
    if (FVisiblePercentage == 100)
        RefreshHandles();
    // The base Update is called directly, so a pending path change is not applied here.
    TQVShape::Update();
}

void TQVShapeLine::setShowText(bool value)
{
    FShowText = value;
    // The handle group stays visible while either texts or editing is on.
    if (TQVShapeGroupHost* shapes = LiveShapes())
        shapes->setVisible(value || FEditable);
    UpdatePointShapes();
}

void TQVShapeLine::setEditable(bool value)
{
    if (value == FEditable)
        return;
    if (IsVectorTileGroup(GroupHost()))
        return; // vector-tile lines are never edited
    FEditable = value;
    UpdatePointShapes();
    // Editing off hides the handles, vertex labels included.
    if (TQVShapeGroupHost* shapes = LiveShapes())
        shapes->setVisible(value);
    Update();
}

void TQVShapeLine::setAccuracyDraw(double value)
{
    if (value == FAccuracyDraw)
        return;
    // The drawn path is rebuilt for the new accuracy, but the cached distance and area are kept,
    // since the vertices did not move.
    FPathModified = true;
    FWorldPointsTaken = false;
    FAccuracyDraw = value;
    Update();
}

void TQVShapeLine::setAccuracyScaleZoom(int32_t value)
{
    if (value == FAccuracyScaleZoom)
        return;
    FPathModified = true;
    FWorldPointsTaken = false;
    FAccuracyScaleZoom = value;
    Update();
}

void TQVShapeLine::setColor(TAlphaColor value)
{
    // New handles take the line's colours, so they are rebuilt to show the new ones; handles made
    // by OnCreateShapeLinePoint keep their own.
    TQVShape::setColor(value);
    RefreshHandles();
}

void TQVShapeLine::setHoverColor(TAlphaColor value)
{
    TQVShape::setHoverColor(value);
    RefreshHandles();
}

void TQVShapeLine::setVisible(bool value)
{
    TQVShape::setVisible(value);
    // The handles follow the line's visibility, whatever the text and editing flags say.
    if (TQVShapeGroupHost* shapes = LiveShapes())
        shapes->setVisible(value);
}

void TQVShapeLine::fitBounds()
{
    TQVShapeGroupHost* group = GroupHost();
    TQVShapeSetHost* set = SetHost();
    // The fit request is sent only when the line's group has a parent control and the set has a
    // notifier to take the message.
    if (group && set && group->ParentControl() && set->Notify())
        set->Notify()->NotifyMessage(QV_SHAPES_FITBOUNDS, this, nullptr);
}

// ---------------------------------------------------------------------------
// Path changes and bounds

void TQVShapeLine::Update()
{
    // A path change is held back by the line's own update, its group's update (unless the set has
    // a master group or the group was removed) or the set's update; it stays pending in
    // FPathModified until a later Update or ShowOnMap.
    if (FBeginUpdate)
        return;
    if (TQVShapeSetHost* set = SetHost()) {
        // The line's own group first, when the set's answer would include
        // it: a group read into is in an update, and the set's answer walks
        // every group (a file of thousands of lines makes as many
        // vertex-label groups).
        const TQVShapeGroupHost* group = GroupHost();
        if (group && !set->MasterGroup() && !group->Removed() && group->isBeginUpdate())
            return;
        if (set->isBeginUpdate())
            return;
    }
    if (FPathModified && FReady)
        DoPathChange();
    TQVShape::Update();
}

void TQVShapeLine::DoPathChange()
{
    // DoPathChange runs only for a ready line with a pending change, so calling it again has no
    // effect.
    if (!FPathModified || !FReady)
        return;
    FEncodedString.clear();
    FDistance = 0;
    FArea = 0;
    FWorldPointsPending = true;
    // getBounds is called before FPathModified is cleared because it returns early without that
    // flag; swapping the two lines would leave the box stale.
    getBounds();
    FPathModified = false;
    // The line's own handler comes first, and the set's handler is used only when the line has
    // none. Each is copied before the call, so the call keeps running on its copy even if the
    // handler is reassigned inside it.
    if (OnShapePathChange) {
        auto handler = OnShapePathChange;
        handler(this);
    } else if (TQVShapeSetHost* set = SetHost(); set && set->OnShapePathChange()) {
        auto handler = set->OnShapePathChange();
        handler(this);
    }
}

void TQVShapeLine::getBounds()
{
    // Nothing is computed for an empty line, a line that is not ready, or a path without a pending
    // change.
    if (FPoints.empty() || !FReady || !FPathModified)
        return;
    if (FPoints.size() == 1) {
        // One vertex spans no box: it is the position, and the bounds stay.
        const TLatLng& p = FPoints.Positions().front();
        if (std::isfinite(p.Lat) && std::isfinite(p.Lng)) {
            FLat = p.Lat;
            FLng = p.Lng;
        }
        return;
    }
    // Taken with the world points of a long record's job: the same box.
    if (FBoundsTaken)
        return;
    // Positions with a non-finite latitude or longitude are skipped. If no position is finite, the
    // old bounds and position are kept.
    const TLineVertexBox box = LineVertexBox(FPoints.Positions());
    if (!box.Found)
        return;
    SetVertexBox(box);
}

void TQVShapeLine::SetVertexBox(const TLineVertexBox& box)
{
    SetBox(box.LatSW, box.LngSW, box.LatNE, box.LngNE);
    // The position is the middle of the box: for SW (10, 20) and NE (14, 30) it is latitude 12,
    // longitude 25.
    FLat = (box.LatNE - box.LatSW) / 2 + box.LatSW;
    FLng = (box.LngNE - box.LngSW) / 2 + box.LngSW;
}

// The first finite position seeds both corners; each later one can only widen the box.
TLineVertexBox LineVertexBox(std::span<const TLatLng> positions)
{
    TLineVertexBox box;
    for (const TLatLng& p : positions) {
        if (!std::isfinite(p.Lat) || !std::isfinite(p.Lng))
            continue;
        if (!box.Found) {
            box.LatSW = box.LatNE = p.Lat;
            box.LngSW = box.LngNE = p.Lng;
            box.Found = true;
            continue;
        }
        box.LatSW = std::min(box.LatSW, p.Lat);
        box.LatNE = std::max(box.LatNE, p.Lat);
        box.LngSW = std::min(box.LngSW, p.Lng);
        box.LngNE = std::max(box.LngNE, p.Lng);
    }
    return box;
}

bool TQVShapeLine::IsInArea(double SWALat, double SWALng, double NEALat, double NEALng) const
{
    // The test is inclusive, so a line whose box only touches the view's edge counts as in the
    // area.
    return FLatNE >= SWALat && FLatSW <= NEALat && FLngNE >= SWALng && FLngSW <= NEALng;
}

bool TQVShapeLine::ShowOnMap(bool isMoving)
{
    TQVWorldInfo* w = FWorldInfo;
    if (!w || FPoints.empty())
        return false;
    // The pending path change is applied first, so the area test below uses the current bounds.
    if (FPathModified && !FBeginUpdate)
        DoPathChange();
    if (!IsInArea(w->SouthWestLatitude(), w->SouthWestLongitude(), w->NorthEastLatitude(), w->NorthEastLongitude()))
        return false;
    if (!getVisible())
        return false;
    // Long lines stay hidden while the map moves.
    if (isMoving && FParentList) {
        // The pending world points are computed before the test. The line is then hidden while the
        // map moves whenever the list's MaxPointsShowOnMove is at most MaxWorldXYPoints.
        ComputePendingWorldPoints();
        if (FParentList->MaxPointsShowOnMove() <= MaxWorldXYPoints)
            return false;
    }
    return true;
}

void TQVShapeLine::CheckStyle()
{
    TQVShapeSetHost* set = SetHost();
    TQVStyleSheetLink* sheet = set ? set->StyleSheet() : nullptr;
    TQVShapeGroupHost* group = GroupHost();
    TQVWorldInfo* w = FWorldInfo;
    if (!sheet || !group || !group->Ready() || !w)
        return;
    // The style is applied again only when the sheet has changed since the line last took it and
    // the line's box overlaps the view, so off-screen lines wait until a later check.
    if (sheet->TimeChanged() != FTimeStyleChanged
        && IsInArea(w->SouthWestLatitude(), w->SouthWestLongitude(), w->NorthEastLatitude(), w->NorthEastLongitude()))
        UpdateStyle();
}

void TQVShapeLine::SaveStyle()
{
    SaveBaseStyle();
    FSavedWeight = FWeight;
    FSavedPenStyle = FPenStyle;
}

void TQVShapeLine::RestoreStyle()
{
    // Without a saved look nothing is restored, so the current weight and pen style stay.
    if (!SavedLook())
        return;
    RestoreBaseStyle();
    FWeight = FSavedWeight;
    FPenStyle = FSavedPenStyle;
}

void TQVShapeLine::SetPosition(double dLat, double dLng)
{
    if (!FReady || FPoints.empty())
        return;
    DoPathChange(); // the position is the middle of the current bounds
    // Every vertex moves by the offset from the box's middle to the new position: from (12, 25) to
    // (13, 25) adds 1 to each latitude.
    const double dy = dLat - FLat;
    const double dx = dLng - FLng;
    const bool wasEditable = FEditable;
    // Editing is switched off and back on around the move, so the handles are rebuilt on the moved
    // vertices.
    if (wasEditable)
        setEditable(false);
    for (int32_t i = 0, n = FPoints.Count(); i < n; ++i)
        FPoints.setPosition(i, FPoints.Lat(i) + dy, FPoints.Lng(i) + dx);
    // Altitudes are dropped after the move.
    FPoints.ClearAltitudes();
    if (wasEditable)
        setEditable(true);
    PathChanged(-1);
    Update();
}

// ---------------------------------------------------------------------------
// Vertex handles

TQVShapeGroupHost* TQVShapeLine::LiveShapes() const
{
    if (!FLineShapes)
        return nullptr;
    TQVShapeGroupHost* group = GroupHost();
    TQVShapeSetHost* set = SetHost();
    // While the line's own group (or the whole set) is going, the set's
    // registry is being taken apart: leave it alone.
    if (!group || !set || group->isDestroying())
        return nullptr;
    // The handle pointer is trusted only while it is still one of the set's groups; this search is
    // linear in the set's group count.
    for (int32_t i = 0, n = set->GroupCount(); i < n; ++i)
        if (set->GroupAt(i) == FLineShapes)
            return FLineShapes;
    return nullptr; // removed by someone else
}

TQVShapes* TQVShapeLine::Shapes()
{
    TQVShapeGroupHost* shapes = HandleGroup();
    return shapes ? shapes->AsGroup() : nullptr;
}

TQVShapeGroupHost* TQVShapeLine::HandleGroup()
{
    if (TQVShapeGroupHost* shapes = LiveShapes())
        return shapes;
    TQVShapeGroupHost* group = GroupHost();
    TQVShapeSetHost* set = SetHost();
    if (!group || !set || group->isDestroying())
        return nullptr;
    // The group is found or made by name, and it is not serialised, so the set's texts and files
    // leave handles out.
    FLineShapes = set->getShapes(FNameShapes);
    FLineShapes->setSerialize(false);
    return FLineShapes;
}

void TQVShapeLine::UpdatePointShapes()
{
    if (FVisiblePercentage < 100)
        return;
    if (!FShowText && !FEditable && !LiveShapes())
        return; // nothing to show and no handles to take away
    // Without editing only vertex texts get a label: a line without any
    // makes no group for them until one has (a file of thousands of lines
    // would otherwise make as many empty groups, each one more to sort).
    if (!FEditable && !FPoints.HasTexts() && !LiveShapes())
        return;
    TQVShapeGroupHost* shapes = HandleGroup();
    if (!shapes)
        return;
    TQVShapeSetHost* set = SetHost();
    shapes->setSerialize(false);
    // The rebuild runs inside the handle group's update, so the group is refreshed once, at
    // EndUpdate.
    shapes->BeginUpdate();
    // The handles go: references of the set to them go first.
    if (set)
        set->DropPointerShapesOf(shapes);
    shapes->Clear();
    // The handlers hold the line's token: a handle that outlives its line
    // (its group taken out of the set's hands) does nothing.
    const std::weak_ptr<bool> alive = AliveToken();
    TQVShapeLine* line = this;
    // The handle's tag is its vertex index; a tag that no longer fits the line, for example after
    // a deletion, moves nothing.
    auto moveVertex = [alive, line](TQVShape* handle) {
        if (alive.expired() || !handle)
            return;
        const int32_t index = handle->Tag();
        if (index < 0 || index >= line->Count())
            return;
        line->FPoints.setPosition(index, handle->Latitude(), handle->Longitude());
        line->PathChanged(index);
        line->Update();
    };
    // Without editing only the vertices with a text get a label: a line of
    // millions of vertices and no text is not walked vertex by vertex.
    const int32_t count = FEditable || FPoints.HasTexts() ? Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const TQVPointLines::TRef p = FPoints[size_t(i)];
        if (p.Text().isEmpty() && !FEditable)
            continue;
        TQVShape* handle = nullptr;
        if (OnCreateShapeLinePoint) {
            auto handler = OnCreateShapeLinePoint;
            // A handler may supply its own handle; such a handle keeps its colours, but its click,
            // drag and double-click settings and its handlers are still set below.
            handler(this, shapes->AsGroup(), handle, p.Lat(), p.Lng(), i);
        }
        if (!handle) {
            // A text on the first or last vertex gets a 16 by 16 ellipse; every other vertex gets
            // a marker.
            if (!p.Text().isEmpty() && (i == 0 || i == count - 1)) {
                TQVShapePOI* poi = shapes->Pois()->getPoi(shapes->Pois()->Add(p.Lat(), p.Lng()));
                poi->setPOIShape(poiEllipse);
                poi->setWidth(16);
                poi->setHeight(16);
                handle = poi;
            } else {
                handle = shapes->Markers()->getMarker(shapes->Markers()->Add(p.Lat(), p.Lng()));
            }
            handle->setColor(FCOlor);
            handle->setHoverColor(FHoverColor);
        }
        handle->setClickable(FEditable);
        handle->setDraggable(FEditable);
        handle->OnShapeDrag = [moveVertex](TObject*, TQVShape* shape, bool&) { moveVertex(shape); };
        handle->OnShapeDragEnd = [moveVertex](TObject* sender) { moveVertex(dynamic_cast<TQVShape*>(sender)); };
        handle->OnShapeDblClick = [alive, line](TObject*, TQVShape* shape) {
            if (alive.expired() || !shape)
                return;
            line->DeleteByHandle(shape);
        };
        // Handles sit 10 above the line, and their group sits 1 above the line's group.
        handle->setZIndex(FZindex + 10);
        handle->setHint(p.Text());
        handle->setTag(i);
    }
    if (TQVShapeGroupHost* group = GroupHost())
        shapes->setZIndex(group->ZIndex() + 1);
    shapes->setVisible(FShowText || FEditable);
    shapes->setClickable(FEditable);
    shapes->EndUpdate();
}

void TQVShapeLine::DeleteByHandle(TQVShape* handle)
{
    // Copied first: rebuilding the handles frees the handle.
    const int32_t index = handle->Tag();
    if (TQVShapeSetHost* set = SetHost())
        set->DropPointerShape(handle);
    // The hover and drag references of the handle's group are cleared before the rebuild frees the
    // handle.
    if (TQVShapeGroupHost* hg = handle->GroupHost()) {
        if (hg->ShapeHover() == handle)
            hg->setShapeHover(nullptr);
        if (hg->ShapeDrag() == handle)
            hg->setShapeDrag(nullptr);
    }
    if (index < 0 || index >= Count())
        return;
    TQVShapeGroupHost* group = GroupHost();
    if (group)
        group->BeginUpdate();
    // Erasing and rebuilding inside the group's update means the group is refreshed once, after
    // the handles are rebuilt.
    FPoints.Erase(index);
    PathChanged(index);
    UpdatePointShapes();
    Update();
    if (group)
        group->EndUpdate();
}
