// Shapes, shape groups and the set of groups of one map.
//
// This is the first, small form of the unit: the set of groups exists with
// its registry of named groups, its locks, update counters, pause flag and the
// events the map control wires, and it behaves as a set that holds no shape:
// nothing is drawn, nothing is hit, no group ever loads, routes and searches
// answer nothing. The shape classes are declared with the members the map
// control reads. The shapes, lists, drawing, hit testing, clusters,
// selection, styles and the text formats grow here later.
#pragma once

#include "uqvMapUtil.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class TQVCanvas;
class TQVWorldInfo;
class TQvNotify;
class TQVGeoLocalise;
class TQVRoutePath;
class TQVShape;
class TQVShapeLine;
class TQVShapes;
class TQVShapesGroup;
class TQVCluster;
class TQVSelectedShapesList;

// Kind of shape to add.
enum TNativeShape : uint8_t { nsPoi, nsMarker, nsPolygon, nsLine, nsInfoWindow };
// A set of kinds: bit (1 << kind); 0 means every kind.
using TNativeShapes = uint8_t;

using TOnShapeMouseEvent = std::function<void(TObject* Sender, TQVShape* Shape)>;
using TOnShapeMove = std::function<void(TObject* Sender, TQVShape* Shape, bool& Cancel)>;
using TOnShapeFilter = std::function<void(TQVShape* Shape, bool& Cancel)>;
using TOnLoadShapes
    = std::function<void(TObject* Sender, TNativeShape ShapeType, int32_t Index, int32_t Max, bool& Cancel)>;
using TOnAddShapeToView = std::function<void(TObject* Sender, TQVShape* Shape, bool& Cancel)>;
using TOnHotSpot = std::function<void(TObject* Sender, const QString& Target)>;
// The shapes-to-map channel: a message number (3052, 3053, 3060) and its object.
using TOnNotify = std::function<void(uint32_t Msg, TObject* Param)>;
using TOnRoutePath = std::function<void(TObject* Sender, const QString& Params, TQVRoutePath* RoutePath)>;
using TOnCreateJSONPoint = std::function<void(
    TObject* Sender, TQVShapes* Group, TQVShape*& Shape, double Lat, double Lng, const QString& Properties)>;

using TOnShapeMousePoint = std::function<void(TObject* Sender, double Lat, double Lng)>;

// The running animation of a shape; Stop pauses it (the map pauses the
// animation of the shape under the pointer while it handles a release).
class TQVAnimationShape : public TObject {
public:
    bool Stop = false;
};

// The geographic extent of a shape, a shape list or a group (north-east and
// south-west corners), valid after the owner's getBounds.
class TQVGeoBounds {
public:
    double NorthEastLatitude() const { return FLatNE; }
    double NorthEastLongitude() const { return FLngNE; }
    double SouthWestLatitude() const { return FLatSW; }
    double SouthWestLongitude() const { return FLngSW; }

protected:
    double FLatNE = 0;
    double FLngNE = 0;
    double FLatSW = 0;
    double FLngSW = 0;
};

// A cluster of shapes drawn as one disc; the box of its members.
class TQVCluster : public TObject {
public:
    double Latitude() const { return FLat; }
    double Longitude() const { return FLng; }
    double LatNE() const { return FLatNE; }
    double LngNE() const { return FLngNE; }
    double LatSW() const { return FLatSW; }
    double LngSW() const { return FLngSW; }
    int32_t Count() const { return FCount; }

protected:
    double FLat = 0;
    double FLng = 0;
    double FLatNE = 0;
    double FLngNE = 0;
    double FLatSW = 0;
    double FLngSW = 0;
    int32_t FCount = 0;
};

// Base of every shape. Only the members the map control reads exist yet.
class TQVShape : public TObject, public TQVGeoBounds {
public:
    // ---- Pointer interface: what the map control's input reads and raises.
    // A shape's own handler takes precedence over the map's event of the
    // same kind.
    TOnShapeMousePoint OnShapeMouseOverPoint;
    TOnShapeMouseEvent OnShapeMouseOver;
    TOnShapeMouseEvent OnShapeMouseOut;
    TOnShapeMouseEvent OnShapeMouseDown;
    TOnShapeMouseEvent OnShapeMouseUp;
    TOnShapeMouseEvent OnShapeClick;
    TOnShapeMouseEvent OnShapeLongClick;
    TOnShapeMouseEvent OnShapeRightClick;
    TOnShapeMouseEvent OnShapeDblClick;
    TOnShapeMove OnShapeDrag;
    TNotifyEvent OnShapeDragEnd; // Sender = the shape
    // The group holding the shape (nil while it is in none).
    TQVShapes* Group() const { return FGroup; }
    bool Pressed() const { return FPressed; }
    virtual void setPressed(bool value) { FPressed = value; }
    // Set by the map on the shape's first drag step, cleared at the release.
    bool DragStart() const { return FDragStart; }
    void setDragStart(bool value) { FDragStart = value; }
    // The screen point lies on the shape's rectangle, edges included; the
    // result is kept as the hit state.
    virtual bool isHit(int32_t x, int32_t y)
    {
        FHit = x >= FLeft && x <= FLeft + FW && y >= FTop && y <= FTop + FH;
        return FHit;
    }
    // Hovering changes the shape's look, so a change of hover repaints.
    virtual bool isRepaintHover() const { return FHoverColor != FCOlor || FBorderColor != FHoverBorder; }
    // Hides the shape's hint window (the groups show none yet).
    void HideHint() { }
    // Moves the shape (the groups' move events and repaint join later).
    virtual void SetPosition(double dLat, double dLng)
    {
        FLat = dLat;
        FLng = dLng;
    }
    TQVAnimationShape* Animation() const { return FQVAnimationShape.get(); }

    double Latitude() const { return FLat; }
    double Longitude() const { return FLng; }
    bool Serialize() const { return FSerialize; }
    bool Clickable() const { return FClickable; }
    bool Draggable() const { return FDraggable; }
    TObject* Item() const { return FItem; }
    // Recomputes the geographic extent.
    virtual void getBounds() { }

protected:
    double FLat = 0;
    double FLng = 0;
    bool FSerialize = true;
    bool FClickable = true;
    bool FDraggable = false;
    TObject* FItem = nullptr;
    // Pointer interface state.
    TQVShapes* FGroup = nullptr;
    std::unique_ptr<TQVAnimationShape> FQVAnimationShape;
    bool FPressed = false;
    bool FDragStart = false;
    bool FHit = false;
    int32_t FLeft = 0; // screen rectangle
    int32_t FTop = 0;
    int32_t FW = 0;
    int32_t FH = 0;
    TAlphaColor FCOlor = 0xFFCD5C5C;
    TAlphaColor FBorderColor = 0x002828DF;
    TAlphaColor FHoverColor = 0xFF44CA55;
    TAlphaColor FHoverBorder = 0x0024AA35;
};

// A vertex of a line; altitude -9999 means none.
struct TQVLinePoint {
    double Lat = 0;
    double Lng = 0;
    double Alt = -9999;
};

class TQVShapeLine : public TQVShape {
public:
    bool Editable() const { return FEditable; }
    // Index of the end vertex of the segment under the pointer, -1 for none.
    int32_t HoverPoint() const { return FHOverSeg; }
    uint8_t Weight() const { return FWeight; }
    void setWeight(uint8_t value) { FWeight = value; }
    int32_t Count() const { return int32_t(FPoints.size()); }
    const TQVLinePoint& Point(int32_t index) const { return FPoints.at(size_t(index)); }
    void Clear() { FPoints.clear(); }
    // Latitude, longitude pairs, each added with altitude -9999; an odd
    // number of values throws std::invalid_argument("incomplete data") and
    // adds nothing. Returns the index of the last vertex.
    int32_t Add(const std::vector<double>& dLatLngs)
    {
        if (dLatLngs.size() % 2 != 0)
            throw std::invalid_argument("incomplete data");
        for (size_t i = 0; i + 1 < dLatLngs.size(); i += 2)
            FPoints.push_back({ dLatLngs[i], dLatLngs[i + 1], -9999 });
        return Count() - 1;
    }
    // Inserts a vertex before index (clamped to the list).
    void Insert(int32_t index, double Lat, double Lng, double Alt)
    {
        size_t at = size_t(std::clamp(index, 0, Count()));
        FPoints.insert(FPoints.begin() + std::ptrdiff_t(at), TQVLinePoint { Lat, Lng, Alt });
    }

protected:
    std::vector<TQVLinePoint> FPoints;
    int32_t FHOverSeg = -1;
    uint8_t FWeight = 4;
    bool FEditable = false;
};

// Base of the typed shape lists of a group.
class TQVShapeList : public TObject, public TQVGeoBounds {
public:
    // Recomputes the extent of the list's visible shapes.
    virtual void getBounds() { }
};

// One named group of shapes. An empty group: it holds no shape yet.
class TQVShapes : public TObject, public TQVGeoBounds {
public:
    TQVShapes(TQVShapesGroup* owner, const QString& name);

    const QString& Name() const { return FName; }
    TQVShapesGroup* Owner() const { return FOwner; }
    int32_t ZIndex() const { return FZIndex; }
    void setZIndex(int32_t value) { FZIndex = value; }
    bool Visible() const { return FVisible; }
    void setVisible(bool value) { FVisible = value; }
    // Kept from external Clear of the set (the hint group).
    bool ProtectToExternClear = false;

    int32_t Count() const { return 0; }
    // Recomputes the group's bounds.
    void getBounds() { }
    // Loading: its GeoJSON worker is filling it (never, while no group loads).
    bool isLoading() const { return false; }
    void Clear() { }
    void BeginUpdate() { ++FBeginUpdate; }
    void EndUpdate();
    bool isBeginUpdate() const { return FBeginUpdate > 0; }

    TNotifyEvent OnLoad;
    TOnShapeMove OnMove;

private:
    TQVShapesGroup* FOwner;
    QString FName;
    int32_t FZIndex = 0;
    int32_t FBeginUpdate = 0;
    bool FVisible = true;
};

// All shape groups of one map control.
class TQVShapesGroup : public TObject {
public:
    TQVShapesGroup(TQVCanvas* canvas, TObject* parent, TQVWorldInfo* world, TNotifyEvent evtUpdate,
        TNotifyEvent evtLoad, TOnShapeMove evtMove);
    ~TQVShapesGroup() override;
    TQVShapesGroup(const TQVShapesGroup&) = delete;
    TQVShapesGroup& operator=(const TQVShapesGroup&) = delete;

    // Registry: the group of that name (without regard to case), created when
    // missing; the name keeps the case of its first use.
    TQVShapes* getShapes(const QString& name);
    bool isExistsShapes(const QString& name) const;
    int32_t GroupCount() const;
    TQVShapes* GroupAt(int32_t index) const;
    void RemoveShapes(TQVShapes* value);
    // Clears every group not protected from external clearing.
    void Clear();
    // Shapes of all groups.
    int32_t Count() const;
    bool isLoading();
    // Highest group z-order, at least 0, plus 1.
    int32_t TopZindex() const;
    void FreeTempCache() { }
    bool Ready() const { return !InDraw; }

    void BeginUpdate();
    void EndUpdate();
    void DecEndUpdate();
    bool isBeginUpdate() const;
    void Lock() { FCritSect.lock(); }
    void UnLock() { FCritSect.unlock(); }
    void Repaint();

    // Drawing and hit testing of the map's paint and pointer input.
    void Draw() { }
    TQVShape* ShapeByHover(int32_t, int32_t) { return nullptr; }
    TQVCluster* HoverCluster(int32_t, int32_t) { return nullptr; }
    bool HandledCLick(TQVShape*, int32_t, int32_t) { return false; }
    // Selection: the set's selected shapes, and the shapes of visible
    // non-vector-tile groups inside an area added to it (none yet: no group
    // holds a shape).
    TQVSelectedShapesList* SelectedShapes();
    int32_t SelectByArea(double, double, double, double) { return 0; }
    void ZoomChanged() { }
    void MapEndMove() { Changed = true; }
    void ClearFirstDraw() { }
    void ClearNoOnMapVectorTiles() { }
    // One stepping pass of the shape animations; true when one ran.
    bool AnimationShapes() { return false; }

    // Shapes (no shape kind exists yet: nothing is added).
    TQVShape* Add(TNativeShape shape, double lat, double lng, const QString& groupName);
    void Remove(TQVShape* shape);
    TQVShapeLine* AddRoute(TQVRoutePath* routePath, const QString& groupName);
    int32_t FindByArea(double SWALat, double SWALng, double NEALat, double NEALng, std::vector<TQVShape*>* shapeList,
        TNativeShapes filterShapes, const TOnShapeFilter& filter, bool moving);
    int32_t FindByKMDistance(double lat, double lng, double km, std::vector<TQVShape*>* shapeList,
        TNativeShapes filterShapes, const TOnShapeFilter& filter);

    // Pictures of the shared image thread (none while no shape asks).
    QImage getGraphic(const QString& filename) const;
    void PreLoadGraphic(const QString& filename);
    void reload() { }
    bool Pause() const { return FPause; }
    void setPause(bool value) { FPause = value; }

    // Routing through the geo services component (nil / nothing without one).
    TQVRoutePath* GetRoutePathByAdress(const QString& start, const QString& end, const QString& params);
    TQVRoutePath* GetRoutePathFrom(const std::vector<double>& latLngs, const QString& params);
    void GetASyncRoutePathByAdress(const QString& start, const QString& end, const QString& params);
    void GetASyncRoutePathFrom(const std::vector<double>& latLngs, const QString& params);

    // Text forms of all groups (empty while no shape exists).
    QString ToTxt() const { return {}; }
    void setToTxt(const QString&) { }
    QString ToGpx() const { return {}; }
    void setToGpx(const QString&) { }
    QString ToKml() const { return {}; }
    void setToKml(const QString&) { }
    QString ToGeoJSon() const { return {}; }
    void setToGeoJSon(const QString&) { }

    // Map state.
    TQVWorldInfo* World() const { return FWorld; }
    TQVCanvas* Canvas() const { return FQVCanvas; }
    TObject* Parent() const { return FParent; }
    void setParent(TObject* value) { FParent = value; }
    TQVShapesGroup* MasterGroup() const { return FMasterGroup; }
    void setMasterGroup(TQVShapesGroup* value) { FMasterGroup = value; }
    TQVShapes* MasterShapes() const { return FMasterShapes; }
    void setMasterShapes(TQVShapes* value) { FMasterShapes = value; }
    TQVShapes* HintShapes() const { return FHintShapes; }
    int32_t TileSize() const;
    void setTileSize(int32_t value);
    QString Locale();
    void setLocale(const QString& value) { FLocale = value; }
    bool TrafficLayer() const { return FTrafficLayer; }
    void setTrafficLayer(bool value) { FTrafficLayer = value; }
    TQVGeoLocalise* GeoLocalise() const { return FGeoLocalise; }
    void setGeoLocalise(TQVGeoLocalise* value) { FGeoLocalise = value; }
    TQvNotify* Notify() const { return FNotify; }
    void setNotify(TQvNotify* value) { FNotify = value; }

    // State shared with the map control.
    int32_t MAxShapesToDraw = 4000;
    bool MapSaveEncodedPolyline = true;
    bool MapDraggable = true;
    bool isMoving = false;
    bool ScreenComplete = false;
    bool Changed = false;
    int32_t DrawCount = 0;
    bool InDraw = false;
    QString BaseDir;
    TQVShape* ShapeBringToFront = nullptr;
    TQVShape* ShapeHover = nullptr;
    TQVShape* ShapeDrag = nullptr;

    // Events the map control wires.
    TNotifyEvent OnRePaint;
    TOnNotify OnNotify;
    TOnRoutePath OnRoutePath;
    TNotifyEvent OnTraffic;
    TNotifyEvent OnShapePathChange;
    TNotifyEvent OnCloseInfoWindow;
    TOnLoadShapes OnLoadShapes;
    TOnHotSpot OnHotSpot;
    TOnAddShapeToView OnAddShapeToView;
    TOnCreateJSONPoint OnCreateJSONPoint;

private:
    std::recursive_mutex FCritSect;
    mutable std::recursive_mutex FListLock;
    // Lower-cased name -> group, in order of creation.
    std::vector<std::pair<QString, std::unique_ptr<TQVShapes>>> FList;
    TQVCanvas* FQVCanvas;
    TObject* FParent;
    TQVWorldInfo* FWorld;
    TNotifyEvent FEvent;
    TNotifyEvent FOnLoad;
    TOnShapeMove FOnMove;
    TQVShapesGroup* FMasterGroup = nullptr;
    TQVShapes* FMasterShapes = nullptr;
    TQVShapes* FHintShapes = nullptr;
    TQVGeoLocalise* FGeoLocalise = nullptr;
    TQvNotify* FNotify = nullptr;
    QString FLocale;
    int32_t FBeginUpdate = 0;
    bool FTrafficLayer = false;
    bool FPause = false;
    bool FisLoading = false;
    std::unique_ptr<TQVSelectedShapesList> FSelectedShapes; // on first use
};

// The selected shapes of a set of groups, and the area of the last
// selection by area.
class TQVSelectedShapesList : public TObject {
public:
    explicit TQVSelectedShapesList(TQVShapesGroup* owner)
        : FQVShapesGroup(owner)
    {
    }
    // Selects the shapes inside the area; the number newly selected.
    int32_t ByArea(double NEALat, double NEALng, double SWALat, double SWALng)
    {
        FNELat = NEALat;
        FNELng = NEALng;
        FSWLat = SWALat;
        FSWLng = SWALng;
        FQVShapesGroup->BeginUpdate();
        int32_t n = FQVShapesGroup->SelectByArea(SWALat, SWALng, NEALat, NEALng);
        FQVShapesGroup->EndUpdate();
        return n;
    }
    int32_t Count() const { return 0; }
    double NELat() const { return FNELat; }
    double NELng() const { return FNELng; }
    double SWLat() const { return FSWLat; }
    double SWLng() const { return FSWLng; }

private:
    TQVShapesGroup* FQVShapesGroup;
    double FNELat = 0;
    double FNELng = 0;
    double FSWLat = 0;
    double FSWLng = 0;
};

inline TQVSelectedShapesList* TQVShapesGroup::SelectedShapes()
{
    if (!FSelectedShapes)
        FSelectedShapes = std::make_unique<TQVSelectedShapesList>(this);
    return FSelectedShapes.get();
}
