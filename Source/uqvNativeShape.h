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
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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

// Base of every shape. Only the members the map control reads exist yet.
class TQVShape : public TObject {
public:
    double Latitude() const { return FLat; }
    double Longitude() const { return FLng; }
    bool Serialize() const { return FSerialize; }
    bool Clickable() const { return FClickable; }
    bool Draggable() const { return FDraggable; }
    TObject* Item() const { return FItem; }

protected:
    double FLat = 0;
    double FLng = 0;
    bool FSerialize = true;
    bool FClickable = true;
    bool FDraggable = false;
    TObject* FItem = nullptr;
};

class TQVShapeLine : public TQVShape { };

// One named group of shapes. An empty group: it holds no shape yet.
class TQVShapes : public TObject {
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
};
