// The interactive map control and its published form RAVEvezorOvo.
//
// The control owns the world state, the drawing surface, the set of shape
// groups, a main and a low-resolution tile server, the notification queue,
// the geo services component and two threaded timers (50 ms and 16 ms), and
// publishes the map's settings as properties. Its code is split by concern
// (docs/architecture.md, "The map control"): _lifecycle, _properties, _view,
// _api, _timers, _notices (what the queue, the groups and the servers report
// back), _paint, _files; input/ (pointer, wheel, gestures, with the press
// cycle's state machine in _pointer), layers/ (overlays and their list,
// map layers, views, photos), render/ (off-screen renders).
//
// State: parts held by value (uqvNativeMapControl_state.h, each field with
// its start value), the press cycle and gestures (FInput), the overlays
// (FOverlays) and the routes on their way to OnRoutePath (FRoutes). Locks
// are taken through the guards TDrawLock and TGroupsLock.
//
// Lifecycle:
//   created: drawing locked (FFrame.DrawLocks 1), the first paint pending, a
//      centre change counted as under way (FView.InSetCenter)
//   -> ControlParent, once: the machinery built, the timers run
//   -> Loaded: tile service, zoom, centre and size applied again; the
//      window's creation handler applies its settings
//   -> Shown: the first paint's tile window asked ahead (FLife.TilesAskedAhead);
//      received tiles are taken from then on
//   -> first Paint: the centre applied for real, drawing allowed, the
//      application-event handler installed -> running
//   -> destructor: FLife.Destroying from its start; no timer handler runs,
//      nothing is painted, LockDraw is never released.
// CanDraw is false until the first paint, so centre and zoom changes made
// before it send no bounds or zoom notifications. There is no form designer:
// the control always behaves as at run time.
#pragma once

#include "qvControl.h"
#include "qvTypes.h"
#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl_guards.h"
#include "uqvNativeMapControl_layers.h"
#include "uqvNativeMapControl_overlaylist.h"
#include "uqvNativeMapControl_pointer.h"
#include "uqvNativeMapControl_routes.h"
#include "uqvNativeMapControl_state.h"
#include "uqvNativeShape.h"
#include "uqvgeoLocalise.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TQVWorldInfo;
class TQVCanvas;
class TDisplayMapTiles;
class TNativeMapObserver;
class TQvNotify;
class TThreadedTimer;
class TNativeMapServer;
class TTileServerInfo;
struct TTileAnswer;
class TQVOverlayTileLayer;
class TQVNativeLayer;
class TQVNativePanoramioLayer;
class TQVOffScreenScreenShot;
class TQVMapDataFile;
class TNativeMapControl;

using TOnMapLatLng = std::function<void(TObject* Sender, double Lat, double Lng)>;
using TOnMapSelectRect = std::function<void(TObject* Sender, double SWLat, double SWLng, double NELat, double NELng)>;
using TOnLoadGroup = std::function<void(TObject* Sender, const QString& GroupName, bool Finished)>;
using TOnBeforeUrl = std::function<void(TObject* Sender, QString& Url)>;
using TOnClusterClick = std::function<void(TObject* Sender, TQVCluster* Cluster)>;
using TOnPanoramioClick = std::function<void(TObject* Sender, TQVShape* Item, const QString& ownerId,
    const QString& ownerName, const QString& PhotoId, const QString& PhotoDate, const QString& PhotoTitle,
    const QString& PhotoUrl, const QString& copyright)>;

class TNativeMapControl : public TQVControl {
    // The renders build, pool and pump hidden maps of this class
    // (Source/map/render/).
    friend class TQVOffScreenScreenShot;

public:
    explicit TNativeMapControl(QWidget* owner = nullptr);
    ~TNativeMapControl() override;
    TNativeMapControl(const TNativeMapControl&) = delete;
    TNativeMapControl& operator=(const TNativeMapControl&) = delete;

    // ---------------------------------------------------------------- setup
    // Makes value the parent; the first call builds the map's machinery.
    void ControlParent(QWidget* value);
    // Re-applies tile service, zoom, centre and size after the stored
    // settings were set (the window calls it once they are).
    void Loaded() override;
    // The control takes the component over (and frees the one it had).
    void SetGeoLocalise(TQVGeoLocalise* value);

    // ---------------------------------------------------- published properties
    bool HideShapesWhenZoom() const { return FSettings.HideShapesWhenZoom; }
    void setHideShapesWhenZoom(bool value) { FSettings.HideShapesWhenZoom = value; }
    bool HideShapesWhenWaitingTile() const { return FSettings.HideShapesWhenWaitingTile; }
    void setHideShapesWhenWaitingTile(bool value) { FSettings.HideShapesWhenWaitingTile = value; }
    bool DblClickZoom() const { return FSettings.DblClickZoom; }
    void setDblClickZoom(bool value) { FSettings.DblClickZoom = value; }
    bool MouseWheelZoom() const { return FSettings.MouseWheelZoom; }
    void setMouseWheelZoom(bool value) { FSettings.MouseWheelZoom = value; }
    double Latitude() const { return FView.Latitude; }
    void setLatitude(double value);
    double Longitude() const { return FView.Longitude; }
    void setLongitude(double value);
    TQVWorldInfo* WorldInfo() const { return FWorldInfo.get(); }
    int32_t WorldX() const { return FPointer.WorldX; }
    int32_t WorldY() const { return FPointer.WorldY; }
    TPoint WorldLeftTop() const;
    void setWorldLeftTop(TPoint value);
    uint8_t Zoom() const { return FView.Zoom; }
    // Values outside 0..255 are clamped first; the zoom range applies next.
    void setZoom(int32_t value);
    TZoomScaleFactor ZoomScaleFactor() const { return FView.ZoomScaleFactor; }
    void setZoomScaleFactor(int32_t value);
    bool ZoomEffect() const { return FSettings.ZoomEffect; }
    void setZoomEffect(bool value) { FSettings.ZoomEffect = value; }
    int32_t ZoomEffectDelay() const { return FSettings.ZoomEffectDelay; }
    void setZoomEffectDelay(int32_t value) { FSettings.ZoomEffectDelay = value; }
    TDragRect DragRect() const { return FSettings.DragRect; }
    void setDragRect(TDragRect value) { FSettings.DragRect = value; }
    // The setter also writes the groups' MapDraggable; input that parks
    // Draggable during a press writes FSettings.Draggable itself.
    bool Draggable() const { return FSettings.Draggable; }
    void setDraggable(bool value);
    TTileServer TileServer() const;
    void setTileServer(TTileServer value);
    TTileServer LowTileServer() const;
    void setLowTileServer(TTileServer value);
    int32_t MaxLowZoom() const { return FLow.MaxZoom; }
    void setMaxLowZoom(int32_t value) { FLow.MaxZoom = value; }
    int32_t MedLowZoom() const { return FLow.MedZoom; }
    void setMedLowZoom(int32_t value) { FLow.MedZoom = value; }
    int32_t MinLowZoom() const { return FLow.MinZoom; }
    void setMinLowZoom(int32_t value) { FLow.MinZoom = value; }
    // Reading always gives True; writing False pauses, True resumes (nested).
    bool Active() const { return true; }
    void setActive(bool value);

    // ------------------------------------------------------ published events
    TNotifyEvent OnChangeMapActive;
    TNotifyEvent OnChangeMapBounds;
    TNotifyEvent OnChangeMapZoom;
    TNotifyEvent OnCompleteTiles;
    TNotifyEvent OnMapDrag;
    TNotifyEvent OnMapDragStart;
    TNotifyEvent OnMapDragEnd;
    TNotifyEvent OnShapeDragEnd;
    TNotifyEvent OnOutOfBounds;
    TOnMapSelectRect OnMapSelectRect;
    TOnMapLatLng OnMapClick;
    TOnMapLatLng OnMapLongClick;
    TOnMapLatLng OnMapRightClick;
    TOnMapLatLng OnMapMove;
    TOnMapLatLng OnMapMouseMove;
    TOnMapLatLng OnMapMouseUp;
    TOnMapLatLng OnMapMouseDown;
    TOnMapLatLng OnMapDblClick;
    TOnMapPaint OnMapPaint;
    TOnMapPaint OnShapesPaint;
    TOnShapeMove OnShapeMove;
    TOnShapeMove OnShapeDrag;
    TOnShapeMouseEvent OnShapeMouseOver;
    TOnShapeMouseEvent OnShapeMouseOut;
    TOnShapeMouseEvent OnShapeMouseDown;
    TOnShapeMouseEvent OnShapeMouseup;
    TOnShapeMouseEvent OnShapeClick;
    TOnShapeMouseEvent OnShapLongeClick;
    TOnShapeMouseEvent OnShapeRightClick;
    TOnShapeMouseEvent OnShapeDblClick;
    TOnRoutePath OnRoutePath;
    TOnLoadGroup OnLoad;
    TOnPanoramioClick OnPanoramioClick;
    TOnClusterClick OnClusterClick;
    TOnBeforeUrl OnBeforeUrl;
    // These also reach the set of groups (or the photo layer) when written.
    const TNotifyEvent& OnShapePathChange() const { return FOnShapePathChange; }
    void setOnShapePathChange(TNotifyEvent value);
    const TNotifyEvent& OnCloseInfoWindow() const { return FOnCloseInfoWindow; }
    void setOnCloseInfoWindow(TNotifyEvent value);
    const TNotifyEvent& OnTraffic() const { return FOnTraffic; }
    void setOnTraffic(TNotifyEvent value);
    const TNotifyEvent& OnPanoramio() const { return FOnPanoramio; }
    void setOnPanoramio(TNotifyEvent value);

    // The photo layer (layers/uqvNativeMapControl_photos.h), made on first
    // use by any of these, its clicks relayed to OnPanoramioClick.
    // The layer's group.
    TQVShapes* PanoramioShapes();
    // Shows or hides the layer (true makes it).
    bool PanoramioLayer() const { return FPanoramioLayer; }
    void setPanoramioLayer(bool value);
    // Whether photo markers added from now on turn with the map; making the
    // layer here also keeps its markers visible at every zoom in the style
    // sheet.
    bool RotationPanoramioLayer() const { return FRotationPanoramioLayer; }
    void setRotationPanoramioLayer(bool value);
    TQVNativePanoramioLayer* NativePanoramioLayer() const { return FNativePanoramioLayer.get(); }
    const TOnLoadShapes& OnLoadShapes() const { return FOnLoadShapes; }
    void setOnLoadShapes(TOnLoadShapes value);
    const TOnAddShapeToView& OnAddShapeToView() const { return FOnAddShapeToView; }
    void setOnAddShapeToView(TOnAddShapeToView value);

    // ------------------------------------------------------- public properties
    TLatLng Center() const { return { FView.Longitude, FView.Latitude }; }
    void setCenter(const TLatLng& value) { SetCenterLatLng(value); }
    TLatLng MouseLatLng() const { return FPointer.LatLng; }
    bool ShowCopyrightTile() const { return FCopyright.Show; }
    void setShowCopyrightTile(bool value) { FCopyright.Show = value; }
    TAlphaColor CopyrightColor() const { return FCopyright.Color; }
    void setCopyrightColor(TAlphaColor value);
    TAlphaColor EmptyTileColor() const { return FSettings.EmptyTileColor; }
    void setEmptyTileColor(TAlphaColor value) { FSettings.EmptyTileColor = value; }
    QString CopyrightTile() const;
    void setCopyrightTile(const QString& value);
    bool DirectLoadLocalTile() const;
    void setDirectLoadLocalTile(bool value);
    QString LocalCache() const;
    void setLocalCache(const QString& value);
    QString Locale() const;
    void setLocale(const QString& value);
    // The visible part of the back buffer.
    QImage ScreenShot();
    TQVOffScreenScreenShot* ScreenShots();
    uint8_t MinZoom() const { return FView.MinZoom; }
    void setMinZoom(int32_t value);
    uint8_t MaxZoom() const { return FView.MaxZoom; }
    void setMaxZoom(int32_t value);
    int32_t MaxShapeShowOnMoveMap() const { return FSettings.MaxShapeShowOnMoveMap; }
    void setMaxShapeShowOnMoveMap(int32_t value);
    int32_t MaxShapesForDirectCenter() const { return FSettings.MaxShapesForDirectCenter; }
    void setMaxShapesForDirectCenter(int32_t value) { FSettings.MaxShapesForDirectCenter = value; }
    uint8_t PrechargingTilesDepth() const { return FLow.PrechargeDepth; }
    void setPrechargingTilesDepth(uint8_t value) { FLow.PrechargeDepth = value; }
    TMouseButton MouseButtonDragZoom() const { return FSettings.MouseButtonDragZoom; }
    void setMouseButtonDragZoom(TMouseButton value) { FSettings.MouseButtonDragZoom = value; }
    int32_t WheelZoomScaleFactorIncrement() const { return FSettings.WheelZoomScaleFactorIncrement; }
    void setWheelZoomScaleFactorIncrement(int32_t value) { FSettings.WheelZoomScaleFactorIncrement = value; }
    bool EnableTouchRotation() const { return FSettings.EnableTouchRotation; }
    void setEnableTouchRotation(bool value) { FSettings.EnableTouchRotation = value; }
    int32_t ScaleGestureZoom() const { return FSettings.ScaleGestureZoom; }
    void setScaleGestureZoom(int32_t value) { FSettings.ScaleGestureZoom = value; }
    bool AntiFreezeOnLoad() const { return FSettings.AntiFreezeOnLoad; }
    void setAntiFreezeOnLoad(bool value) { FSettings.AntiFreezeOnLoad = value; }
    bool InertiaScroll() const { return FSettings.InertiaScroll; }
    void setInertiaScroll(bool value) { FSettings.InertiaScroll = value; }
    uint32_t InertiaThreshold() const { return FSettings.InertiaThreshold; }
    void setInertiaThreshold(uint32_t value) { FSettings.InertiaThreshold = value; }
    int32_t MaxInertiaSpeed() const { return FSettings.MaxInertiaSpeed; }
    void setMaxInertiaSpeed(int32_t value) { FSettings.MaxInertiaSpeed = value; }
    bool PrechargingTiles() const { return FLow.Precharging; }
    void setPrechargingTiles(bool value);
    uint32_t PrechargingTilesDelay() const { return FLow.PrechargeDelay; }
    void setPrechargingTilesDelay(uint32_t value);
    uint16_t TileCacheSize() const;
    void setTileCacheSize(int32_t value);
    TTileServerInfo* TileServerInfo() const;
    TTileServerInfo* LowTileServerInfo() const;
    int32_t TileSize() const { return FView.TileSize; }
    void setTileSize(int32_t value);
    int32_t TilePPI() const { return FView.TilePPI; }
    void setTilePPI(int32_t value);
    uint8_t MaxThreadTile() const;
    void setMaxThreadTile(uint8_t value);
    TQVShape* ShapeBringToFront() const;
    void setShapeBringToFront(TQVShape* value);
    double NorthEastLatitude() const;
    double NorthEastLongitude() const;
    double SouthWestLatitude() const;
    double SouthWestLongitude() const;
    // The default group; for a secondary view the master's default group.
    TQVShapes* Shapes() const;
    TQVShapesGroup* ShapesGroup() const { return FShapesGroup.get(); }
    // The set of groups' group list, its selection and the hint group's info
    // window (nil / empty before the set exists).
    TQVGroupShapesList Groups() const { return TQVGroupShapesList(FShapesGroup.get()); }
    TQVSelectedShapesList* Selected() const { return FShapesGroup ? FShapesGroup->SelectedShapes() : nullptr; }
    TQVShapeInfoWindow* HintInfoWindow() const { return FShapesGroup ? FShapesGroup->HintWindow() : nullptr; }
    // The style sheet of the map's shapes (nil before the set exists).
    TQVCartoStyles* Styles() const { return FShapesGroup ? FShapesGroup->Styles() : nullptr; }
    int32_t ViewCount() const { return int32_t(FViewList.size()); }
    float ScaleFactor() const;
    void setScaleFactor(float value);
    bool UseExternControlEvents() const { return FSettings.UseExternControlEvents; }
    void setUseExternControlEvents(bool value);
    bool useExternControlIDLE() const { return FSettings.UseExternControlIDLE; }
    void setuseExternControlIDLE(bool value);
    bool HiRes() const { return FSettings.HiRes; }
    void setHiRes(bool value);
    bool OverSizeForRotation() const { return FSettings.OverSizeForRotation; }
    void setOverSizeForRotation(bool value);
    bool TrafficLayer() const;
    void setTrafficLayer(bool value);
    bool SaveEncodedPolyline() const;
    void setSaveEncodedPolyline(bool value);
    QString CloudMadKey() const;
    void setCloudMadKey(const QString& value);
    QString BingKey() const;
    void setBingKey(const QString& value);
    QString MapQuestKey() const;
    void setMapQuestKey(const QString& value);
    QString HereID() const;
    void setHereID(const QString& value);
    QString HereCode() const;
    void setHereCode(const QString& value);
    QString VectorMapZenKey() const { return FSettings.VectorMapZenKey; }
    void setVectorMapZenKey(const QString& value);
    QString HereParam() const { return FSettings.HereParam; }
    void setHereParam(const QString& value);
    TQVGeoLocalise* GeoLocalise() const { return FGeoLocalise.get(); }
    int32_t RequestTiles() const { return FFrame.RequestTiles; }
    int32_t DrawTiles() const { return FFrame.DrawTiles; }
    TOnCreateJSONPoint OnCreateJSONPoint() const;
    void setOnCreateJSONPoint(TOnCreateJSONPoint value);

    // ------------------------------------------------- pausing and scale
    // The platform's application events (not while UseExternControlEvents).
    bool ApplicationEvent(TApplicationEvent AAppEvent);
    // Repeats the oversized square when the parent is resized.
    void ParentResize();

    // --------------------------------------------------------------- observers
    void Attach(TNativeMapObserver* observer);
    void Detach(TNativeMapObserver* observer);
    // Sends msg to the attached observers, last attached first, each while
    // its zoom range holds the zoom.
    void NotifyObservers(uint32_t msg, TObject* param);

    // ------------------------------------------ drawing locks and repaints
    // Drawing locks nest; while one is open (or before the first paint)
    // bounds and zoom notifications, received tiles and repaints wait.
    // Code of the control takes them through TDrawLock.
    void LockDraw() { ++FFrame.DrawLocks; }
    void UnlockDraw()
    {
        if (FFrame.DrawLocks > 0)
            --FFrame.DrawLocks;
    }
    int32_t DrawLockCount() const { return FFrame.DrawLocks; }
    bool CanDraw() const { return FFrame.DrawLocks == 0 && !FLife.FirstPaintPending; }
    // Received tiles may be taken: drawing is allowed, or the view's tiles
    // were asked ahead of the first paint (their groups fill meanwhile).
    bool CanTakeTiles() const { return CanDraw() || (FFrame.DrawLocks == 0 && FLife.TilesAskedAhead); }
    void RequestRepaint()
    {
        ++FFrame.RepaintRequests;
        WakeMainTick();
    }
    // New work for the 50 ms tick (a repaint, an animation, a due time) or
    // the 16 ms tick (a notification, the rotation): ends its idle sleep.
    void WakeMainTick();
    void WakePumpTick();
    void Invalidate();
    // The set of groups' lock (re-entrant on the main thread); taken by the
    // control through TGroupsLock.
    void Lock();
    void UnLock();
    // Groups' locks taken through Lock and not yet given back.
    int32_t GroupsLockCount() const { return FGroupsLocks; }

    // Guards: a drawing lock for a scope; one drawing lock held further out
    // opened for a scope and taken again at its end (a call that must send
    // its notifications from inside a locked pass); the set of groups' lock
    // for a scope (nothing without a set).
    using TDrawLock = TMapScope<TNativeMapControl, &TNativeMapControl::LockDraw, &TNativeMapControl::UnlockDraw>;
    using TDrawUnlock = TMapScope<TNativeMapControl, &TNativeMapControl::UnlockDraw, &TNativeMapControl::LockDraw>;
    using TGroupsLock = TMapScope<TNativeMapControl, &TNativeMapControl::Lock, &TNativeMapControl::UnLock>;

    bool ReadyToClose();
    void ClearMemoryCache();

    // ------------------------------------------------------------ view
    void setCenter(double Lat, double Lng);
    // The one place that moves the view.
    void SetCenterLatLng(const TLatLng& value);
    TLatLng FromXYToLatLng(int32_t x, int32_t y);
    void UpdateBounds(bool EndOfMove);
    void setProjection(TOnProjectionLatLngToXY LatLngToXY, TOnProjectionXYToLatLng XYToLatLng);
    void MoveCenterTowards(double Lat, double Lng);
    void PanTo(double Lat, double Lng);
    void ZoomAround(const TLatLng& LatLngZoom, int32_t NewZoom);
    void ZoomScaleFactorAround(const TLatLng& LatLngZoom, int32_t NewZoomScaleFactor);
    void fitBounds(double NELat, double NELng, double SWLat, double SWLng);
    void Bounds(double NELat, double NELng, double SWLat, double SWLng);
    void BoundingBox(double NELat, double NELng, double SWLat, double SWLng);
    void fitBoundsRadius(double dLat, double dLng, double dRadiusKm);
    void AddStreamTile(
        const QByteArray& stream, int32_t x, int32_t y, int32_t z, TQVOverlayTileLayer* overlay = nullptr);
    void AddStreamLowTile(const QByteArray& stream, int32_t x, int32_t y, int32_t z);
    QString XYZToGeoBaseTile(int32_t x, int32_t y, int32_t z, const QString& geoStreamServerURL,
        int32_t geoTilesPerSuperTile, bool geoSatellite);
    QString Url() const;
    void setUrl(const QString& value);

    // --------------------------------------------------------- shapes
    TQVShape* Add(TNativeShape Shape, double Lat, double Lng, const QString& GroupName = QString());
    TQVShape* AddPOI(double Lat, double Lng, const QString& GroupName = QString());
    TQVShape* AddMarker(double Lat, double Lng, const QString& GroupName = QString());
    TQVShape* AddInfoWindow(double Lat, double Lng, const QString& GroupName = QString());
    TQVShape* AddLine(double Lat, double Lng, const QString& GroupName = QString());
    TQVShape* AddPolygone(double Lat, double Lng, const QString& GroupName = QString());
    TQVShape* AddLine(const QString& EncodedLine, const QString& GroupName = QString());
    TQVShape* AddPolygone(const QString& EncodedLine, const QString& GroupName = QString());
    // An odd number of values throws std::invalid_argument("incomplete data").
    TQVShape* AddLine(const std::vector<double>& dLatLngs, const QString& GroupName = QString());
    TQVShape* AddPolygone(const std::vector<double>& dLatLngs, const QString& GroupName = QString());
    TQVShape* AddGeodesicLine(
        double SLat, double SLng, double ELat, double ELng, const QString& GroupName, double maxSegmentLength);
    TQVShapeLine* AddRoute(TQVRoutePath* routePath, const QString& GroupName = QString());
    void Remove(TQVShape* Shape);
    int32_t FindShapeByArea(double SWALat, double SWALng, double NEALat, double NEALng,
        std::vector<TQVShape*>* ShapeList, TNativeShapes FilterShapes = 0, const TOnShapeFilter& Filter = {});
    int32_t FindShapeByFilter(
        std::vector<TQVShape*>* ShapeList, TNativeShapes FilterShapes, const TOnShapeFilter& Filter);
    int32_t FindShapeByKMDistance(double FLat, double FLng, double FKMDistance, std::vector<TQVShape*>* ShapeList,
        TNativeShapes FilterShapes = 0, const TOnShapeFilter& Filter = {});
    int32_t ShapesCount() const;
    TQVShapes* getShapesGroup(const QString& name);
    void PreLoadGraphic(const QString& Filename);
    QImage getGraphic(const QString& Filename);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int32_t TopGroupZIndex() const;

    // ----------------------------------------------------- files and texts
    QString toTxt() const;
    void settoTxt(const QString& value);
    QString toGpx() const;
    void settoGpx(const QString& value);
    QString toKml() const;
    void settoKml(const QString& value);
    QString toGeoJSon() const;
    void settoGeoJSon(const QString& value);
    bool LoadFromFile(const QString& Filename);
    bool SaveToFile(const QString& Filename);

    // ---------------------------------------------------------------- routing
    TQVRoutePath* GetRoutePathByAdress(const QString& StartAdress, const QString& EndAdress, TMQRouteType routeType,
        const QString& params = QString());
    TQVRoutePath* GetRoutePathFrom(
        const std::vector<double>& dLatLngs, TMQRouteType routeType, const QString& params = QString());
    void GetASyncRoutePathByAdress(const QString& StartAdress, const QString& EndAdress, TMQRouteType routeType,
        const QString& params = QString());
    void GetASyncRoutePathFrom(
        const std::vector<double>& dLatLngs, TMQRouteType routeType, const QString& params = QString());

    // ----------------------------------------------- timers and animations
    // (_timers.cpp)
    void ProcessMessages();
    bool CheckForTiles();
    void EndAnimation();
    void ReLoad();
    void RefreshViews();
    // Input (_input.cpp).
    void AnimRotationAngleTo(int32_t value);
    TPoint LowTileOrigin(int32_t z);
    // Painting (_paint.cpp).
    void DrawOffScreen(TNotifyEvent handler);
    // A hidden map is neither resized nor painted by the platform: sizes its
    // buffer from its widget and places its view as a first paint would.
    void PrepareOffScreen();
    void DrawMap(bool reuse);
    // Raises an event of the map (call runs the handler) at once, or, while
    // a frame is made, once nothing of the frame is used any more: a handler
    // may then free the map. Handlers that draw on the frame (the map-paint
    // and shapes-paint events) are not raised this way.
    void RaiseEvent(std::function<void()> call);
    // OnMapMove with the centre as it stands now.
    void RaiseMapMove();

    // ------------------------------------ overlays (layers/_overlays.cpp)
    // The first overlay of that name, without regard to case; nil when none.
    TQVOverlayTileLayer* getOverlayTilesByName(const QString& value) const;
    // Each Add returns the overlay of that name when there is one (unchanged),
    // and nil when the name is refused (a separator or "..": it names the
    // overlay's cache folder) or the map has no tile server yet.
    TQVOverlayTileLayer* AddOverlayTiles(
        TOnMapServerTilePath getOverlayTiles, const QString& Name, uint8_t MaxZoom, uint8_t MinZoom);
    TQVOverlayTileLayer* AddOverlayTileServer(TTileServer value);
    TQVOverlayTileLayer* AddOverlayStreamTiles(
        TOnMapServerTileStream getOverlayStreamTiles, const QString& Name, uint8_t MaxZoom, uint8_t MinZoom);
    // Frees the overlay (an index outside the list is ignored).
    void RemoveOverlayTiles(int32_t index);
    void RemoveOverlayTiles(TQVOverlayTileLayer* overlay);
    void RemoveAllOverlayTiles();
    int32_t OverlayCount() const;
    // The overlay at index in drawing order; nil outside the list.
    TQVOverlayTileLayer* Overlay(int32_t index) const;
    // The main and low-resolution tiles are fetched again and their files
    // overwritten, until a frame draws every tile.
    void ForceRefreshDisplayedTiles();

    // ------------------------------------ secondary views (layers/_views.cpp)
    // The view shows this control's shapes; on a control that is itself a
    // view it throws std::logic_error and nothing changes. Nil is ignored.
    void AddView(TNativeMapControl* view);
    void ReleaseView(TNativeMapControl* view);
    void ReleaseAllView();
    // Nil outside 0 .. ViewCount - 1.
    TNativeMapControl* getView(int32_t index) const;

protected:
    // Platform overrides.
    void RotationChanged() override;
    void DblClick() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
    void DoMouseLeave() override;
    void Paint() override;
    void Resize() override;
    void Shown() override;
    bool PointInObject(float X, float Y) override;
    void GestureEvent(const TGestureEventInfo& EventInfo, bool& Handled) override;
    // The map as a text indexed already: its "[map]" view, then its groups.
    // False, nothing read, while its set reads another text; false too when
    // its set's read stopped before its end (see TQVShapesGroup::
    // ReadMapFile), and the map may then be freed already.
    bool ReadMapFile(const TQVMapDataFile& file);

    // ------------------------------------------ timers and animations
    void MainTimerTick(TObject* Sender);
    void PumpTimerTick(TObject* Sender);
    // At the end of a tick that found nothing to do: the timer sleeps until
    // new work wakes it (or the earliest due time of the main tick's work).
    void SleepMainTickWhenIdle();
    void SleepPumpTickWhenIdle();
    // An attached observer listens to the main tick.
    bool MainTickObserved() const;
    // Starts the zoom effect towards NewZoom (called by the zoom setter).
    void StartZoomAnimation(uint8_t NewZoom);
    void ZoomAnimationStep();
    // Starts the animated pan to (Lat, Lng) (called by PanTo).
    void StartPanAnimation(double Lat, double Lng);
    void PanAnimationStep();
    void RotationAnimationStep();
    // One coasting step at the start of a paint pass; true when coasting
    // ended in this step.
    bool CoastingStep();
    bool PinchZoomStep(int32_t LastSize, int32_t NewSize, TLatLng& StartCenter, const TLatLng& Anchor, int32_t NewZoom,
        int32_t BaseTileSize);
    void PrechargeLowTiles();
    // Notification handlers.
    void BoundsNotified(TObject* Sender);
    void GroupLoaded(TObject* Sender);
    void DirectionNotified(TObject* Sender);
    void FitBoundsOf(TObject* Sender);
    void CenterNotified(TObject* Sender);
    void PanToShape(TObject* Sender);
    // Events given to the set of groups.
    void RouteReady(TObject* Sender, const QString& Params, TQVRoutePath* RoutePath);
    void ShapesRepaint(TObject* Sender);
    // Some vector tile of the main server or an overlay is being built into
    // shapes.
    bool VectorTilesBuilding();
    void ShapeMoveRelay(TObject* Sender, TQVShape* Shape, bool& Cancel);
    void LoadShapesRelay(TObject* Sender, const QString& ShapeType, int32_t Index, int32_t Max, bool& Cancel);
    void HotSpotClick(TObject* Sender, const QString& Target);
    // Tile arrival reports of the main and the overlay servers.
    void OnLoadTileHandler(TObject* Sender, int32_t x, int32_t y, int32_t z, TTileArrival t);
    void OnLoadOverlayTileHandler(TObject* Sender, int32_t x, int32_t y, int32_t z, TTileArrival t);

    // ------------------------------------------------------- painting
    // Steps of a redraw: the back buffer's passes, events, shapes and
    // attribution; true when the frame is complete.
    bool DrawFrame(int32_t tx0, int32_t ty0, bool gesture);
    void DrawLowResolutionPass(bool gesture);
    void DrawTilePass(int32_t tx0, int32_t ty0, bool gesture);
    // Before the first paint: asks the main server for the tile window that
    // paint will draw, placed as it will place the view.
    void AskViewTilesAhead();
    // Draws a tile server's answer into rect of the back buffer (when it
    // carries a picture); true when the slot counts as drawn.
    bool DrawTileAnswer(const TTileAnswer& answer, const TRectF& rect);
    // A tile square at (px, py) overlaps the view.
    bool SlotVisible(int64_t px, int64_t py, int32_t side) const;
    void DrawCopyright();
    // The end of a frame's shapes: the shapes-paint event, the attribution;
    // the frame is then whole and the widget may show it.
    void EndShapes();
    // The picture the widget shows: the back buffer once its frame is
    // whole, else the last whole frame (null before the first).
    const QImage& ShownFrame() const;
    // Inside the platform's paint: draws the shown picture.
    void ShowFrame();
    // A frame is made meanwhile: events wait (RaiseEvent). Leaving the
    // outermost raises them: posted to the event loop from the platform's
    // paint (Qt goes on with the widget after it), at once otherwise.
    class THeldEvents;
    void RaiseHeldEvents(bool post);
    void DrawMapPass(bool reuse);
    // Shapes are hidden while the zoom changes (HideShapesWhenZoom).
    bool HidesShapesZooming() const;
    // A frame's shapes in parts (uqvNativeMapControl_paint_parts.cpp): the
    // slice they may take now (0: one pass), and the next part, posted to
    // the event loop, checked and drawn on the kept back buffer.
    uint32_t ShapesPartSlice(bool gesture) const;
    std::vector<double> PartViewStamp() const;
    void PostFramePart();
    void DrawFramePart();
    bool FramePartCanGoOn() const;
    // Move, end-of-move and completion messages after a frame.
    void EndFrame(bool complete, bool moving, bool coastEnded, bool gesture);

    // ------------------------------------------------------------ input
    void DoMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void DoMouseMove(TShiftState Shift, int32_t X, int32_t Y);
    void EndHover();
    void DoMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // Parts of a move (without and with a press) and of a release.
    void HoverMove();
    void PressMove(int32_t X, int32_t Y, uint32_t now);
    void DragShapeMove(TQVShape* drag, int32_t X, int32_t Y, uint32_t now);
    bool CloseDragRect(TMouseButton Button, int32_t X, int32_t Y, const TLatLng& pos);
    void ReleaseCoasting(int32_t X, int32_t Y, uint32_t now);
    void ReleaseDrag(int32_t X, int32_t Y);
    // The map still moves after a release (a view animation, no gesture).
    bool StillMovingAtRelease() const;
    void ReleaseOverShape(
        TMouseButton Button, TReleaseKind kind, TQVCluster* cluster, const TLatLng& pos, int32_t sx, int32_t sy);
    void ReleaseClick(TMouseButton Button, bool isLong, TQVCluster* cluster, TQVShape* hover, const TLatLng& pos,
        int32_t sx, int32_t sy);
    void GestureHandler(TObject* Sender, const TGestureEventInfo& EventInfo, bool& Handled);
    void PinchZoom(const TGestureEventInfo& EventInfo);

    // ------------------------------------------------------------ lifecycle
    void ViewFree(TObject* Sender);
    // The photo layer, made when the map has none.
    TQVNativePanoramioLayer* PanoramioLayerMade();
    void PanoramioClickRelay(TObject* Sender, TQVShape* Item, const QString& ownerId, const QString& ownerName,
        const QString& PhotoId, const QString& PhotoDate, const QString& PhotoTitle, const QString& PhotoUrl,
        const QString& copyright);
    void DoWorldMoveTo(TObject* Sender, double Latitude, double Longitude);
    // Low-resolution zoom for the current zoom, and its tile size.
    void UpdateLowZoom();
    // Measures the attribution text with the copyright font.
    void MeasureCopyright(const QString& text);
    // A tile server for a new overlay, wired to the map; nil when the name is
    // refused or the map has no main server yet.
    std::unique_ptr<TNativeMapServer> NewOverlayServer(const QString& name);
    // Appends the overlay of server (settings copied from the main server)
    // and shows it: repainted at once or at the next paint.
    TQVOverlayTileLayer* AppendOverlay(std::unique_ptr<TNativeMapServer> server, bool repaintNow);
    // The overlay of that name, or a new one whose server (owner-draw when
    // asked) gets the zoom range, its source from source, PNG and the name.
    TQVOverlayTileLayer* AddNamedOverlay(const QString& Name, uint8_t MaxZoom, uint8_t MinZoom, bool ownerDraw,
        const std::function<void(TTileServerInfo&)>& source);
    // Sets the tile size and its copies, without the resize and the
    // servers' tile-size text of setTileSize.
    void CopyTileSize(int32_t value);
    // Gives both timers their handler back (resuming them when resume), or
    // takes it away and pauses them.
    void SetTimerHandlers(bool on, bool resume);
    // Installs or removes ApplicationEvent on the platform's service.
    void InstallApplicationEvent(bool install);
    // Every server of the map: overlays, main, low-resolution (when present).
    std::vector<TNativeMapServer*> AllServers() const;

    // ============================================================== state
    // The control's state in parts (uqvNativeMapControl_state.h), each field
    // with its start value there; the constructor only builds the owned
    // objects and hands them these values.
    TMapSettings FSettings; // options behind the published properties
    TMapView FView; // centre, zoom, tile size, window of tile slots
    TMapAnimations FAnim; // zoom effect, animated pan and turn
    TMapCoasting FCoast; // coasting after a drag
    TMapPointer FPointer; // pointer position
    TMapPointerMachine FInput; // press cycle and touch gestures
    TMapLowResolution FLow; // low-resolution background and precharging
    TMapFrame FFrame; // frame, repaint and drawing-lock counters
    TMapLife FLife; // pausing, first paint, destruction
    TMapAttribution FCopyright; // attribution text
    TMapServices FServices; // file state
    TMapRouteRelay FRoutes; // finished routes on their way to OnRoutePath

    // Owned objects and references.
    std::unique_ptr<TNativeMapObserver> FObserver;
    std::vector<TNativeMapControl*> FViewList; // secondary views (references)
    TMapOverlayList FOverlays { [this] { Invalidate(); } }; // in drawing order
    std::unique_ptr<TDisplayMapTiles> FDisplayMapTiles;
    std::unique_ptr<TQVWorldInfo> FWorldInfo;
    std::unique_ptr<TQVCanvas> FQVCanvas;
    std::vector<TNativeMapObserver*> FObservers; // attached (references)
    std::unique_ptr<TQVShapesGroup> FShapesGroup;
    std::unique_ptr<TNativeMapServer> FMapServer;
    std::unique_ptr<TNativeMapServer> FLowMapServer;
    std::unique_ptr<TQvNotify> FNotify;
    std::unique_ptr<TQVGeoLocalise> FGeoLocalise;
    std::unique_ptr<TThreadedTimer> FThreadedTimer; // 50 ms
    std::unique_ptr<TThreadedTimer> FThreadedPumpRotation; // 16 ms
    TQVShapes* FDragZoomShapes = nullptr; // group "_DRAGZOOM_", owned by the set
    TQVShapeLine* FDragZoomLine = nullptr;
    std::unique_ptr<TQVOffScreenScreenShot> FQVOffScreenScreenShot; // on first use
    std::unique_ptr<TQVNativePanoramioLayer> FNativePanoramioLayer; // on first use
    QImage FTrueSizeScreenShot;

    // Event fields behind the forwarding properties.
    TNotifyEvent FOnShapePathChange;
    TNotifyEvent FOnCloseInfoWindow;
    TNotifyEvent FOnTraffic;
    TNotifyEvent FOnPanoramio;
    bool FPanoramioLayer = false;
    bool FRotationPanoramioLayer = false;
    TOnLoadShapes FOnLoadShapes;
    TOnAddShapeToView FOnAddShapeToView;
    // Groups' locks taken through Lock (nesting), for the guards' checks.
    int32_t FGroupsLocks = 0;
};

// The published form that windows create. Adds the geodesy routines.
class RAVEvezorOvo : public TNativeMapControl {
public:
    explicit RAVEvezorOvo(QWidget* owner = nullptr)
        : TNativeMapControl(owner)
    {
    }

    // Inclusive test against the view bounds.
    bool ContainsLatLng(double dLatitude, double dLongitude) const;
    QString GetAddressFromLatLng(double dLatitude, double dLongitude);
    bool GetLatLngFromAddress(const QString& sAddress, double& dLatitude, double& dLongitude);
    void LatLonFromDistanceBearing(
        double lat1, double lon1, double brng, double meters, double& lat2, double& lon2) const;
    void boundingCoordinates(
        double Lat, double Lng, double radius, double& latSW, double& lngSW, double& latNE, double& lngNE) const;
    int32_t bearing(double lat1, double lng1, double lat2, double lng2) const;
    // Kilometres.
    double DistanceFrom(double startLat, double startLng, double endLat, double endLng) const;
    int32_t MeterToPixel(int32_t meter, double Latitude) const;
    double PixelToMeter(int32_t Pixels, double Latitude) const;
};
