// The typed shape lists of a group: each creates, owns, names, bounds and
// draws the shapes of one kind.
#pragma once

#include "uqvNativeShape_infowindow.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_names.h"

#include <QHash>
#include <QImage>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

// A list's own error: a bad index, or a failure while drawing (the message
// names the routine).
class EQVShapeListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/* Base of the five typed lists.

   Ownership: the list owns its shapes, held in FList in order of addition
   (the drawing order). A shape leaves the list before it is freed (Delete,
   Clear, the list's end). Lists that only refer to shapes owned here (draw
   lists, the selection, search results) hold plain pointers. */
class TQVShapeList : public TObject, public TQVGeoBounds {
public:
    TQVShapeList(TQVShapeGroupHost* ParentShapes, TQVWorldInfo* dWorld, TNotifyEvent FEvent);
    ~TQVShapeList() override;
    TQVShapeList(const TQVShapeList&) = delete;
    TQVShapeList& operator=(const TQVShapeList&) = delete;

    virtual TQVShape* ShapeByName(const QString& name) const;
    virtual void Delete(int32_t index);
    virtual void Update(TObject* sender);
    virtual void Clear();
    virtual void ClearNoOnMap();
    virtual void getBounds();
    virtual void fitBounds();
    virtual bool ShowOnMap(bool isMoving);
    virtual TQVShape* ShapeByLatLng(double Lat, double Lng) const;
    // The component's text of the list: each shape's record followed by CR
    // LF; the writer appends one shape per line of the text
    // (groups/records/uqvMapFile_records_members.cpp).
    QString ToTxt();
    void setToTxt(const QString& value);
    // The shapes as GPX, KML and GeoJSON (model/export/uqvNativeShape_export_*.cpp): each
    // shape's text followed by CR LF, unless the kind's list writes otherwise.
    virtual QString ToGpx() const;
    virtual QString ToKml() const;
    virtual QString ToGeoJSon() const;
    // The kind of the shapes the list makes; false for the base list.
    virtual bool NativeKind(TNativeShape& kind) const { return false; }

    // Appends a shape made elsewhere (text reader, vector tiles), which the
    // list then owns, and enters its name; nil is ignored.
    void AddItem(TQVShape* value) { AddOwned(std::unique_ptr<TQVShape>(value)); }
    void AddOwned(std::unique_ptr<TQVShape> value);
    // Appends a shape made for the list (already its parent) whose name, if
    // any, its setName entered in the list.
    void AppendBuilt(std::unique_ptr<TQVShape> value) { PushShape(std::move(value)); }
    // Room for this many more shapes, and names when they are named: a long
    // text of records grows the storage once, not by doubling.
    void Reserve(size_t shapes, bool named);
    int32_t Count() const { return int32_t(FList.size()); }
    int32_t IndexOf(const TQVShape* item) const;
    // A bad index throws the list's error.
    TQVShape* getShape(int32_t index) const;

    // The running id: each read returns the value and moves it on.
    int32_t Id() { return Fid++; }
    TQVShapes* Parent() const;
    // The same group as the list's shapes ask it.
    TQVShapeGroupHost* Host() const { return FParent; }
    TQVWorldInfo* World() const { return FWorldInfo; }
    bool Visible() const;
    void setVisible(bool value);
    int32_t MaxPointsShowOnMove() const { return FMaxPointsShowOnMove; }
    void setMaxPointsShowOnMove(int32_t value) { FMaxPointsShowOnMove = value; }

    // The name index (case-insensitive): a name already present stays with
    // its first shape.
    bool RegisterName(const QString& name, TQVShape* shape);
    // The same in two steps (see TQVShapeNames::Prepare).
    TQVShapeNames::TLookup PrepareName(const QString& name) { return FNames.Prepare(name); }
    bool RegisterName(TQVShapeNames::TLookup&& lookup, TQVShape* shape)
    {
        return FNames.Insert(std::move(lookup), shape);
    }
    void UnregisterName(const QString& name, const TQVShape* shape);

    TOnDrawShape OnOwnerDraw;
    TOnDrawShape OnAfterDraw;

protected:
    // The one way a shape joins FList: under the group's lock.
    void PushShape(std::unique_ptr<TQVShape> shape);
    // Steps shared by the typed Add: the shape joins the list at the
    // position; the index it got.
    int32_t Append(std::unique_ptr<TQVShape> shape, double lat, double lng, bool setPosition);
    // The typed Add's frame: build runs inside an update of the group, so
    // the steps of the build raise nothing; then one Update when raise is
    // set. A line or polygon leaves with its bounds current. When the build
    // only makes a shape and appends it (Append: nothing of it calls out
    // inside the update), holdGroup keeps the group's lock over the frame,
    // so the update's start and end and the append take it once: a
    // recursive lock its own thread holds is taken again without an atomic
    // step. The lock is let go before the update is raised, and not taken
    // while the world has a projection handler (placing the shape calls it).
    int32_t AddOnce(const std::function<int32_t()>& build, bool raise, bool holdGroup = false);
    // A shape AddOnce has just built, before its update is raised.
    virtual void Built(TQVShape* shape) { }
    // The list goes: nothing it does from here on raises its update.
    void Detach()
    {
        FOnUpdate = nullptr;
        FGoing = true;
    }
    // Every shape leaves the list, then each is freed in list order.
    void FreeAll();
    // The typed lists' Delete: the shape is freed and the bounds follow.
    void FreeAndRebound(int32_t index);
    // The typed lists' Clear: the shapes are freed, then the base Clear.
    void FreeAndClear();
    // The typed lists' ClearNoOnMap: every shape off the map is deleted.
    void DeleteNotOnMap();
    // Calls Draw of every shape present when the pass starts; a failure is
    // reported under the list's name.
    void DrawAll(const char* what, bool checkCount);

    int32_t FMaxPointsShowOnMove = 1000;
    TQVShapeGroupHost* FParent;
    bool FVisible = true;
    // FGoing: the list is being destroyed (Detach ran); no shape comes next.
    bool FGoing = false;
    int32_t Fid = 0;
    TQVWorldInfo* FWorldInfo;
    TQVShapeNames FNames;
    // The shapes the list owns, in drawing order.
    std::vector<std::unique_ptr<TQVShape>> FList;
    TNotifyEvent FOnUpdate;
    // The hook every shape of the list gets as its OnUpdate: one handler
    // shared by all of them rather than one made for each.
    TQVShapeEvent<TNotifyEvent> FShapeUpdate;
};

// Typed access to a list: getter by index, name lookup and range-for.
template <class TShape> class TQVTypedShapeList : public TQVShapeList {
public:
    using TQVShapeList::TQVShapeList;
    TShape* getName(const QString& index) const { return static_cast<TShape*>(ShapeByName(index)); }
    TShape* at(int32_t index) const { return static_cast<TShape*>(getShape(index)); }

    class Iterator {
    public:
        Iterator(const TQVTypedShapeList* list, int32_t index)
            : FList(list)
            , FIndex(index)
        {
        }
        TShape* operator*() const { return FList->at(FIndex); }
        Iterator& operator++()
        {
            ++FIndex;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return FIndex != other.FIndex; }

    private:
        const TQVTypedShapeList* FList;
        int32_t FIndex;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Count()); }
};

class TQVShapePOIList : public TQVTypedShapeList<TQVShapePOI> {
public:
    using TQVTypedShapeList::TQVTypedShapeList;
    ~TQVShapePOIList() override;
    bool NativeKind(TNativeShape& kind) const override
    {
        kind = nsPoi;
        return true;
    }
    int32_t Add(double dLatitude, double dLongitude);
    TQVShapePOI* getPoi(int32_t index) const { return at(index); }
    void Delete(int32_t index) override;
    void Clear() override;
    void ClearNoOnMap() override;
    void getBounds() override;
    // The canvas is not read: shapes draw on the set's surface.
    void Draw(TQVCanvas* canvas = nullptr);
};

class TQVShapeInfoWindowList : public TQVTypedShapeList<TQVShapeInfoWindow> {
public:
    using TQVTypedShapeList::TQVTypedShapeList;
    ~TQVShapeInfoWindowList() override;
    bool NativeKind(TNativeShape& kind) const override
    {
        kind = nsInfoWindow;
        return true;
    }
    int32_t Add(double dLatitude, double dLongitude, const QString& value);
    // Nil at or past the end; a negative index throws.
    TQVShapeInfoWindow* getInfoWindow(int32_t index) const;
    void Delete(int32_t index) override;
    void Clear() override;
    void getBounds() override;
    void Draw();
};

class TQVShapeMarkerList : public TQVTypedShapeList<TQVShapeMarker> {
public:
    using TQVTypedShapeList::TQVTypedShapeList;
    ~TQVShapeMarkerList() override;
    bool NativeKind(TNativeShape& kind) const override
    {
        kind = nsMarker;
        return true;
    }
    int32_t Add(double dLatitude, double dLongitude);
    // Also remembered as the last marker.
    TQVShapeMarker* getMarker(int32_t index);
    TQVShapeMarker* LastMarker() const { return _M; }
    void Delete(int32_t index) override;
    void Clear() override;
    void ClearNoOnMap() override;
    void getBounds() override;
    bool ShowOnMap(bool isMoving) override;
    // True when the first marker's point lies in the view: the list's bounds
    // always hold that point, so the list meets the view without them.
    bool FirstInView() const;
    void Draw();
    // Index of the first marker whose picture name matches (ASCII case), -1.
    int32_t IndexOfFilename(const QString& filename) const;
    void DrawIcon(int32_t Left, int32_t Top, int32_t idIcon) { }

    // A picture the caller may leave with the list; the list makes none
    // and drops it when it goes.
    QImage FIcon;

private:
    // _M: the marker last added or fetched; cleared when it goes.
    TQVShapeMarker* _M = nullptr;
};
