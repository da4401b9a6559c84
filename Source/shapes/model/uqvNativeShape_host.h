// What a shape and its list need of the group that holds them and of the
// set of groups above it: two narrow interfaces declared beside the shapes,
// so the shapes, their lists and the lines sit below the groups and never
// include a group's or the set's header. The group (TQVShapes) and the set
// (TQVShapesGroup) implement them; both are final, so their own calls stay
// direct.
#pragma once

#include "uqvNativeShape_base.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <mutex>

class TQVShapeSetHost;
class TQVShapePOI;
class TQVShapePOIList;
class TQVShapeMarkerList;
class TQVShapePolygoneList;
class TQVShapeInfoWindow;
class TQVStyleSheetLink;

// The group a shape list belongs to, as its shapes see it.
class TQVShapeGroupHost {
public:
    // The group itself: the shapes' Group(), and the sender of the group's
    // handlers.
    virtual TQVShapes* AsGroup() = 0;
    virtual TObject* AsSender() = 0;
    // The set the group belongs to (nil: none).
    virtual TQVShapeSetHost* SetHost() const = 0;
    virtual const QString& Name() const = 0;
    // The map control, nil when the set has none or the group is going.
    virtual TObject* ParentControl() const = 0;
    // Held while a list of the group grows.
    virtual std::recursive_mutex& GroupLock() = 0;

    // The lists a line's vertex handles, a polygon's levels and an info
    // window's pictures are made in.
    virtual TQVShapePOIList* Pois() const = 0;
    virtual TQVShapeMarkerList* Markers() const = 0;
    virtual TQVShapePolygoneList* Polygones() const = 0;
    virtual void Clear() = 0;

    // Not being filled by a worker, loading, going, removed while the set draws.
    virtual bool Ready() const = 0;
    virtual bool isLoading() const = 0;
    virtual bool isDestroying() const = 0;
    virtual bool Removed() const = 0;

    // The group's update counter: the update is raised when it is back at 0
    // (EndUpdate) or not at all (DecEndUpdate).
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void DecEndUpdate() = 0;
    virtual bool isBeginUpdate() const = 0;
    virtual int32_t UpdateCount() const = 0;
    // Something changed that the next paint must show.
    virtual bool Modified() const = 0;
    virtual void setModified(bool value) = 0;

    virtual bool Visible() const = 0;
    virtual void setVisible(bool value) = 0;
    virtual int32_t ZIndex() const = 0;
    virtual void setZIndex(int32_t value) = 0;
    // The zoom lies in the group's zoom range (a limit of 0 is none).
    virtual bool ShowsAtZoom(uint8_t zoom) const = 0;
    virtual bool Serialize() const = 0;
    virtual void setSerialize(bool value) = 0;
    virtual bool Clickable() const = 0;
    virtual void setClickable(bool value) = 0;
    // The map moved at the group's last draw-list pass.
    virtual bool IsMoving() const = 0;

    // The group's own hovered and dragged shape.
    virtual TQVShape* ShapeDrag() const = 0;
    virtual void setShapeDrag(TQVShape* value) = 0;
    virtual TQVShape* ShapeHover() const = 0;
    virtual void setShapeHover(TQVShape* value) = 0;
    // Animated shapes, changed under the set's lock.
    virtual void AddAnimated(TQVShape* shape) = 0;
    virtual void RemoveAnimated(TQVShape* shape) = 0;

    // The group's handlers for its shapes' moves and located addresses.
    virtual const TOnShapeMove& MoveHandler() const = 0;
    virtual const TOnShapeLocation& LocationHandler() const = 0;

protected:
    // Never freed through the interface.
    ~TQVShapeGroupHost() = default;
};

// The set of groups of one map, as a shape sees it: its surface, style
// sheet and services, the pointer state it shares with the map, the groups
// it makes by name (a line's vertex handles, a polygon's levels, an info
// window's pictures), its pictures, hints and notices.
class TQVShapeSetHost {
public:
    // The set itself: the shapes' OwnerShapes().
    virtual TQVShapesGroup* AsSet() = 0;

    virtual TQVCanvas* Canvas() const = 0;
    virtual int32_t TileSize() const = 0;
    // The style sheet shapes take their look from; nil: none.
    virtual TQVStyleSheetLink* StyleSheet() const = 0;
    virtual TQVGeoLocalise* GeoLocalise() const = 0;
    virtual TQvNotify* Notify() const = 0;
    // The master set a secondary view shows; nil: the set shows its own.
    virtual TQVShapeSetHost* MasterGroup() const = 0;
    virtual bool isBeginUpdate() const = 0;
    // The view moves: passes are cut short and thinned.
    virtual bool isMoving() const = 0;
    virtual void Repaint() = 0;
    // Something drawn changed since the last drawing pass began.
    virtual void MarkChanged() = 0;
    virtual std::recursive_mutex& CritSect() = 0;

    // Groups by name (without regard to case), made on first request.
    virtual bool isExistsShapes(const QString& name) const = 0;
    virtual TQVShapeGroupHost* getShapes(const QString& name) = 0;
    virtual int32_t GroupCount() const = 0;
    virtual TQVShapeGroupHost* GroupAt(int32_t index) const = 0;

    // Pictures decoded and kept by the image thread.
    virtual QImage getGraphic(const QString& filename, int32_t maxSide = 0) const = 0;
    virtual bool isValidGraphic(const QString& filename, int32_t maxSide = 0) const = 0;
    virtual void RemoveGraphic(const QString& filename) = 0;

    // The pointer state shared with the map control.
    virtual TQVShape* ShapeDrag() const = 0;
    virtual void setShapeDrag(TQVShape* value) = 0;
    virtual void setShapeHover(TQVShape* value) = 0;
    virtual void setShapeBringToFront(TQVShape* value) = 0;
    // The shape is taken off the map: no longer in front, hovered or dragged.
    virtual void LetGoOf(const TQVShape* shape) = 0;
    // The hover and the drag let go of the shape (of every shape of the group).
    virtual void DropPointerShape(const TQVShape* shape) = 0;
    virtual void DropPointerShapesOf(const TQVShapeGroupHost* group) = 0;
    // The shape goes: every reference the set holds to it is cleared.
    virtual void ForgetShape(TQVShape* shape) = 0;
    // The shape joins or leaves the set's selection.
    virtual void SelectShape(TQVShape* shape, bool selected) = 0;

    // The set's one point-of-interest editor: it takes the point over, or
    // lets it go when it edits that point; its handles shown or hidden.
    virtual void EditPoi(TQVShapePOI* poi, bool edit) = 0;
    virtual void ShowPoiEditHandles(bool visible) = 0;

    // The hint group's one info window, made on first use.
    virtual TQVShapeInfoWindow* CreateHintWindow() = 0;
    virtual void HideHintWindow() = 0;
    virtual void setHintOwner(TQVShape* value) = 0;
    // A shape's message to the map, on the main thread.
    virtual void NotifyShape(uint32_t Msg, TQVShape* Shape) = 0;
    // Snaps a position to the road network; false, unchanged, when it cannot.
    virtual bool AlignLatLngToRoute(double& lat, double& lng) = 0;

    virtual const TNotifyEvent& OnShapePathChange() const = 0;
    virtual const TNotifyEvent& OnCloseInfoWindow() const = 0;
    virtual const TOnHotSpot& OnHotSpot() const = 0;

protected:
    ~TQVShapeSetHost() = default;
};

// A group's update held open for a scope, however the scope is left (nil:
// no group). On leaving, raise: EndUpdate (the group's update follows when
// the counter is back at 0); otherwise DecEndUpdate (nothing is raised).
class TQVShapesUpdate {
public:
    explicit TQVShapesUpdate(TQVShapeGroupHost* group, bool raise = true)
        : FGroup(group)
        , FRaise(raise)
    {
        if (FGroup)
            FGroup->BeginUpdate();
    }
    ~TQVShapesUpdate()
    {
        if (!FGroup)
            return;
        if (FRaise)
            FGroup->EndUpdate();
        else
            FGroup->DecEndUpdate();
    }
    TQVShapesUpdate(const TQVShapesUpdate&) = delete;
    TQVShapesUpdate& operator=(const TQVShapesUpdate&) = delete;
    // The group went: there is no update left to end.
    void Forget() { FGroup = nullptr; }

private:
    TQVShapeGroupHost* FGroup;
    bool FRaise;
};

// The group holds a vector tile's features (nil: no group, not one).
inline bool IsVectorTileGroup(const TQVShapeGroupHost* group) { return group && group->ZIndex() == VectorTileZIndex; }
