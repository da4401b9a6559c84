// The interactive map control and its published form RAVEvezorOvo.
//
// The control owns the world state, the drawing surface, the set of shape
// groups, a main and a low-resolution tile server, the notification queue,
// the geo services component and two threaded timers (50 ms and 16 ms), and
// publishes the map's settings as properties. Its code is split by concern:
//   _lifecycle.cpp   construction, ControlParent, Loaded, destruction,
//                    pausing, application events, screen scale, observers,
//                    drawing locks
//   _properties.cpp  the plain and forwarding properties, service keys
//   _view.cpp        centre, bounds, zoom, fitting boxes, tile services, Url
//   _api.cpp         shapes, files, routing, geodesy (RAVEvezorOvo)
//   _timers.cpp      the two timer handlers, animations, notifications
//   _paint.cpp       Resize, Paint, DrawMap
//   _input.cpp       pointer, wheel and gesture input
//   _layers.cpp      overlays, layers and secondary views
//
// Lifecycle of a control:
//   created (drawing locked: FDoDraw 1, FFirstPaint, FinSetCenter)
//   -> ControlParent, once: the machinery is built, the timers run (FLoaded)
//   -> Loaded: tile service, zoom, centre and size applied again
//   -> the window's creation handler applies its settings
//   -> first Paint: FFirstPaint and FinSetCenter clear, the centre is applied
//      for real, the application-event handler is installed -> running
//   -> destructor: FFlagDestroy from its start; from then on the timer
//      handlers do nothing and nothing is painted; LockDraw is never released.
// CanDraw is False until the first paint, so centre and zoom changes made
// before it send no bounds or zoom notifications.
//
// There is no form designer in this program: every rule of the control that
// applies "in a form designer" is left out, the control always behaves as at
// run time.
#pragma once

#include "qvControl.h"
#include "qvTypes.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl_layers.h"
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
class TQVOverlayTileLayer;
class TQVNativeLayer;
class TQVOffScreenScreenShot;
class TNativeMapControl;

// Running animation of the view.
enum TMapAnimation : uint8_t { maNone, maZoom, maPinchZoom, maPan };
// What the last change of the view was; tells the painter which observer
// messages end a frame.
enum TLastAction : uint8_t { laNone, laZoomPlus, laZoomMoins, laPan, laTile, laAnimation, laZoomAnim };
// What a rectangle dragged with MouseButtonDragZoom does.
enum TDragRect : uint8_t { drNone, drZoom, drSelect };

// Hundredths of a zoom level, 0 to 99.
using TZoomScaleFactor = uint8_t;

using TOnMapLatLng = std::function<void(TObject* Sender, double Lat, double Lng)>;
using TOnMapSelectRect = std::function<void(TObject* Sender, double SWLat, double SWLng, double NELat, double NELng)>;
using TOnMapPaint = std::function<void(TObject* Sender, TQVCanvas* Canvas)>;
using TOnLoadGroup = std::function<void(TObject* Sender, const QString& GroupName, bool Finished)>;
using TOnBeforeUrl = std::function<void(TObject* Sender, QString& Url)>;
using TOnClusterClick = std::function<void(TObject* Sender, TQVCluster* Cluster)>;
using TOnPanoramioClick = std::function<void(TObject* Sender, TQVShape* Item, const QString& ownerId,
    const QString& ownerName, const QString& PhotoId, const QString& PhotoDate, const QString& PhotoTitle,
    const QString& PhotoUrl, const QString& copyright)>;

// The tile slots of a window of (maxX + 1) x (maxY + 1) in spiral order:
// from the centre slot ((maxX - 1) / 2, (maxY - 1) / 2), turning right, up,
// left, down with runs of 1, 1, 2, 2, 3, 3, ...; slots outside are skipped.
std::vector<TPoint> TileSpiral(int32_t maxX, int32_t maxY);

class TNativeMapControl : public TQVControl {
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
    bool HideShapesWhenZoom() const { return FHideShapesWhenZoom; }
    void setHideShapesWhenZoom(bool value) { FHideShapesWhenZoom = value; }
    bool HideShapesWhenWaitingTile() const { return FHideShapesWhenWaitingTile; }
    void setHideShapesWhenWaitingTile(bool value) { FHideShapesWhenWaitingTile = value; }
    bool DblClickZoom() const { return FDblClickZoom; }
    void setDblClickZoom(bool value) { FDblClickZoom = value; }
    bool MouseWheelZoom() const { return FMouseWheelZoom; }
    void setMouseWheelZoom(bool value) { FMouseWheelZoom = value; }
    double Latitude() const { return FLatitude; }
    void setLatitude(double value);
    double Longitude() const { return Flongitude; }
    void setLongitude(double value);
    TQVWorldInfo* WorldInfo() const { return FWorldInfo.get(); }
    int32_t WorldX() const { return FWorldX; }
    int32_t WorldY() const { return FWorldY; }
    TPoint WorldLeftTop() const;
    void setWorldLeftTop(TPoint value);
    uint8_t Zoom() const { return FZoom; }
    // Values outside 0..255 are clamped first; the zoom range applies next.
    void setZoom(int32_t value);
    TZoomScaleFactor ZoomScaleFactor() const { return FZoomScaleFactor; }
    void setZoomScaleFactor(int32_t value);
    bool ZoomEffect() const { return FZoomEffect; }
    void setZoomEffect(bool value) { FZoomEffect = value; }
    int32_t ZoomEffectDelay() const { return FZoomEffectDelay; }
    void setZoomEffectDelay(int32_t value) { FZoomEffectDelay = value; }
    TDragRect DragRect() const { return FDragRect; }
    void setDragRect(TDragRect value) { FDragRect = value; }
    // The setter also writes the groups' MapDraggable; input that parks
    // Draggable during a press writes FDraggable itself.
    bool Draggable() const { return FDraggable; }
    void setDraggable(bool value);
    TTileServer TileServer() const;
    void setTileServer(TTileServer value);
    TTileServer LowTileServer() const;
    void setLowTileServer(TTileServer value);
    int32_t MaxLowZoom() const { return FMaxLowZoom; }
    void setMaxLowZoom(int32_t value) { FMaxLowZoom = value; }
    int32_t MedLowZoom() const { return FMedLowZoom; }
    void setMedLowZoom(int32_t value) { FMedLowZoom = value; }
    int32_t MinLowZoom() const { return FMinLowZoom; }
    void setMinLowZoom(int32_t value) { FMinLowZoom = value; }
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
    const TOnLoadShapes& OnLoadShapes() const { return FOnLoadShapes; }
    void setOnLoadShapes(TOnLoadShapes value);
    const TOnAddShapeToView& OnAddShapeToView() const { return FOnAddShapeToView; }
    void setOnAddShapeToView(TOnAddShapeToView value);

    // ------------------------------------------------------- public properties
    TLatLng Center() const { return { Flongitude, FLatitude }; }
    void setCenter(const TLatLng& value) { SetCenterLatLng(value); }
    TLatLng MouseLatLng() const { return FMouseLatLng; }
    bool ShowCopyrightTile() const { return FShowCopyrightTile; }
    void setShowCopyrightTile(bool value) { FShowCopyrightTile = value; }
    TAlphaColor CopyrightColor() const { return FCopyrightColor; }
    void setCopyrightColor(TAlphaColor value)
    {
        if (value == FCopyrightColor)
            return;
        FCopyrightColor = value;
        RequestRepaint();
    }
    TAlphaColor EmptyTileColor() const { return FEmptyTileColor; }
    void setEmptyTileColor(TAlphaColor value) { FEmptyTileColor = value; }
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
    uint8_t MinZoom() const { return FMinZoom; }
    void setMinZoom(int32_t value);
    uint8_t MaxZoom() const { return FMaxZoom; }
    void setMaxZoom(int32_t value);
    int32_t MaxShapeShowOnMoveMap() const { return FMAX_SHAPE_SHOW_ON_MOVE_MAP; }
    void setMaxShapeShowOnMoveMap(int32_t value);
    int32_t MaxShapesForDirectCenter() const { return FMAX_SHAPE_FOR_DIRECT_CENTER; }
    void setMaxShapesForDirectCenter(int32_t value) { FMAX_SHAPE_FOR_DIRECT_CENTER = value; }
    uint8_t PrechargingTilesDepth() const { return FPrechargingTilesDepth; }
    void setPrechargingTilesDepth(uint8_t value) { FPrechargingTilesDepth = value; }
    TMouseButton MouseButtonDragZoom() const { return FMouseButtonDragZoom; }
    void setMouseButtonDragZoom(TMouseButton value) { FMouseButtonDragZoom = value; }
    int32_t WheelZoomScaleFactorIncrement() const { return FWheelZoomScaleFactorIncrement; }
    void setWheelZoomScaleFactorIncrement(int32_t value) { FWheelZoomScaleFactorIncrement = value; }
    bool EnableTouchRotation() const { return FEnableTouchRotation; }
    void setEnableTouchRotation(bool value) { FEnableTouchRotation = value; }
    int32_t ScaleGestureZoom() const { return FScaleGestureZoom; }
    void setScaleGestureZoom(int32_t value) { FScaleGestureZoom = value; }
    bool AntiFreezeOnLoad() const { return FAntiFreezeOnLoad; }
    void setAntiFreezeOnLoad(bool value) { FAntiFreezeOnLoad = value; }
    bool InertiaScroll() const { return FInertiaScroll; }
    void setInertiaScroll(bool value) { FInertiaScroll = value; }
    uint32_t InertiaThreshold() const { return FInertiaThreshold; }
    void setInertiaThreshold(uint32_t value) { FInertiaThreshold = value; }
    int32_t MaxInertiaSpeed() const { return FMaxInertiaSpeed; }
    void setMaxInertiaSpeed(int32_t value) { FMaxInertiaSpeed = value; }
    bool PrechargingTiles() const { return FPrechargingTiles; }
    void setPrechargingTiles(bool value) { FPrechargingTiles = value; }
    uint32_t PrechargingTilesDelay() const { return FPrechargingDelay; }
    void setPrechargingTilesDelay(uint32_t value) { FPrechargingDelay = value; }
    uint16_t TileCacheSize() const;
    void setTileCacheSize(int32_t value);
    TTileServerInfo* TileServerInfo() const;
    TTileServerInfo* LowTileServerInfo() const;
    int32_t TileSize() const { return FTileSize; }
    void setTileSize(int32_t value);
    int32_t TilePPI() const { return FTilePPI; }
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
    int32_t ViewCount() const { return int32_t(FViewList.size()); }
    float ScaleFactor() const;
    void setScaleFactor(float value);
    bool UseExternControlEvents() const { return FuseExternControlEvents; }
    void setUseExternControlEvents(bool value);
    bool useExternControlIDLE() const { return FuseExternControlIDLE; }
    void setuseExternControlIDLE(bool value);
    bool HiRes() const { return FHiRes; }
    void setHiRes(bool value);
    bool OverSizeForRotation() const { return FOverSizeForRotation; }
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
    QString VectorMapZenKey() const { return FVectorMapZenKey; }
    void setVectorMapZenKey(const QString& value);
    QString HereParam() const { return FHereParam; }
    void setHereParam(const QString& value);
    TQVGeoLocalise* GeoLocalise() const { return FGeoLocalise.get(); }
    int32_t RequestTiles() const { return FRequestTiles; }
    int32_t DrawTiles() const { return FDrawTiles; }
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
    void LockDraw() { ++FDoDraw; }
    void UnlockDraw()
    {
        if (FDoDraw > 0)
            --FDoDraw;
    }
    bool CanDraw() const { return FDoDraw == 0 && !FFirstPaint; }
    void RequestRepaint() { ++FDoRepaint; }
    void Invalidate();
    void Lock();
    void UnLock();
    bool ReadyToClose();
    void ClearMemoryCache();

    // ------------------------------------------------------------ view (4.123)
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

    // --------------------------------------------------------- shapes (4.123)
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
    void DrawMap(bool reuse);

    // ----------------------------------------------- secondary views (_layers)
    TNativeMapControl* getView(int32_t index) const;
    void ReleaseAllView();
    TQVOverlayTileLayer* getOverlayTilesByName(const QString& value) const;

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
    bool PointInObject(float X, float Y) override;
    void GestureEvent(const TGestureEventInfo& EventInfo, bool& Handled) override;

    // ------------------------------------------ timers and animations (4.121)
    void MainTimerTick(TObject* Sender);
    void PumpTimerTick(TObject* Sender);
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
    void ShapeMoveRelay(TObject* Sender, TQVShape* Shape, bool& Cancel);
    void LoadShapesRelay(TObject* Sender, TNativeShape ShapeType, int32_t Index, int32_t Max, bool& Cancel);
    void HotSpotClick(TObject* Sender, const QString& Target);
    // Tile arrival reports of the main and the overlay servers.
    void OnLoadTileHandler(TObject* Sender, int32_t x, int32_t y, int32_t z, int32_t t);
    void OnLoadOverlayTileHandler(TObject* Sender, int32_t x, int32_t y, int32_t z, int32_t t);

    // ------------------------------------------------------- painting (4.122)
    // Steps of a redraw: the back buffer's passes, events, shapes and
    // attribution; true when the frame is complete.
    bool DrawFrame(int32_t tx0, int32_t ty0, bool gesture);
    void DrawLowResolutionPass(bool gesture);
    void DrawTilePass(int32_t tx0, int32_t ty0, bool gesture);
    // A tile square at (px, py) overlaps the view.
    bool SlotVisible(int64_t px, int64_t py, int32_t side) const;
    void DrawCopyright();
    // Move, end-of-move and completion messages after a frame.
    void EndFrame(bool complete, bool moving, bool coastEnded, bool gesture);

    // ------------------------------------------------------------ input (4.104)
    void DoMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void DoMouseMove(TShiftState Shift, int32_t X, int32_t Y);
    void DoMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // Parts of a move (without and with a press) and of a release.
    void HoverMove();
    void PressMove(int32_t X, int32_t Y, uint32_t now);
    bool CloseDragRect(TMouseButton Button, int32_t X, int32_t Y, const TLatLng& pos);
    void ReleaseClick(TMouseButton Button, bool isLong, TQVCluster* cluster, TQVShape* hover, const TLatLng& pos,
        int32_t sx, int32_t sy);
    void GestureHandler(TObject* Sender, const TGestureEventInfo& EventInfo, bool& Handled);
    void PinchZoom(const TGestureEventInfo& EventInfo);

    // ------------------------------------------------------------ lifecycle
    void ViewFree(TObject* Sender);
    void PanoramioClickRelay(TObject* Sender, TQVShape* Item, const QString& ownerId, const QString& ownerName,
        const QString& PhotoId, const QString& PhotoDate, const QString& PhotoTitle, const QString& PhotoUrl,
        const QString& copyright);
    void DoWorldMoveTo(TObject* Sender, double Latitude, double Longitude);
    // Low-resolution zoom for the current zoom, and its tile size.
    void UpdateLowZoom();
    // Measures the attribution text with the copyright font.
    void MeasureCopyright(const QString& text);
    void RemoveAllOverlays();
    // Gives both timers their handler back (resuming them when resume), or
    // takes it away and pauses them.
    void SetTimerHandlers(bool on, bool resume);
    // Installs or removes ApplicationEvent on the platform's service.
    void InstallApplicationEvent(bool install);
    // Every server of the map: overlays, main, low-resolution (when present).
    std::vector<TNativeMapServer*> AllServers() const;

    // ============================================================== fields
    // Owned objects.
    std::unique_ptr<TNativeMapObserver> FObserver;
    std::vector<TNativeMapControl*> FViewList; // secondary views (references)
    std::vector<std::unique_ptr<TQVOverlayTileLayer>> FOverlays; // in drawing order
    std::unique_ptr<TDisplayMapTiles> FDisplayMapTiles;
    std::unique_ptr<TQVWorldInfo> FWorldInfo;
    QFont FCopyrightFont;
    std::unique_ptr<TQVCanvas> FQVCanvas;
    std::vector<TNativeMapObserver*> FObservers; // attached (references)
    std::unique_ptr<TQVShapesGroup> FShapesGroup;
    std::unique_ptr<TNativeMapServer> FMapServer;
    std::unique_ptr<TNativeMapServer> FLowMapServer;
    TNativeMapServer* FOverlayServer = nullptr; // overlay being served; nil between uses
    std::unique_ptr<TQvNotify> FNotify;
    std::unique_ptr<TQVGeoLocalise> FGeoLocalise;
    std::unique_ptr<TThreadedTimer> FThreadedTimer; // 50 ms
    std::unique_ptr<TThreadedTimer> FThreadedPumpRotation; // 16 ms
    TQVShapes* FDragZoomShapes = nullptr; // group "_DRAGZOOM_", owned by the set
    TQVShapeLine* FDragZoomLine = nullptr;
    std::unique_ptr<TQVOffScreenScreenShot> FQVOffScreenScreenShot; // on first use
    std::unique_ptr<TQVNativeLayer> FNativePanoramioLayer; // on first use
    QImage FTrueSizeScreenShot;
    std::vector<TPoint> FTileSort; // spiral order of the tile slots

    // Time stamps (ms ticks).
    uint32_t FZoomTime = 0; // last accepted zoom change
    uint32_t FDownTime = 0;
    uint32_t FMoveTime = 0;
    uint32_t FLastRemoveGroup = 0;
    uint32_t FTicks = 0; // coasting clock
    uint32_t FLastPrecharging = 0;
    uint32_t FGestureZoomTime = 0;
    uint32_t FZoomAnimTimeStart = 0;
    uint32_t FTimeMouseMove = 0;
    uint32_t FLastDoRotation = 0;
    uint32_t FStartRotation = 0;
    uint32_t FStartPan = 0;
    uint32_t FLastdoPan = 0;
    uint32_t FLastdoZoom = 0;

    // Counters.
    int32_t FRequestTiles = 0; // tile slots requested in the last pass
    int32_t FDrawTiles = 0; // tile slots drawn in the last pass
    int32_t FDoRepaint = 0; // pending repaint requests
    int32_t FMapActive = 0; // pause nesting
    int32_t FDoDraw = 0; // drawing-lock nesting

    // Coasting.
    TPoint FVector; // last movement, pixels
    int32_t FSpeed = 0; // its duration in ms; > 0 while coasting
    uint32_t FInertiaThreshold = 0;
    int32_t FMaxInertiaSpeed = 0;
    bool FInertiaScroll = false;

    // Flags.
    bool FOffScreen = false; // the map renders only into its back buffer
    bool FFlagDestroy = false; // destruction has begun
    bool FScreenComplete = false; // last frame complete and no animation
    bool FPrechargingScreen = false; // this resting view was precharged
    bool FZoomEffect = false; // zoom changes of ZoomAround animate
    bool FZooming = false; // a zoom change is being shown
    bool FBackgroundComplete = false; // every tile of the last frame drawn
    bool FInPaintView = false; // secondary views are being refreshed
    bool FResizing = false; // a resize happened since the last paint
    bool FHiRes = false;
    bool FForeground = false; // the application is in the foreground
    bool FinSetCenter = false; // a centre change is under way
    bool FFirstPaint = false; // no paint yet
    bool FBlockResize = false; // Resize does nothing
    bool FDraggable = false;
    bool FInitSize = false; // Resize ran since the last ControlParent
    bool FLoaded = false; // the one-time setup has run
    bool inPaint = false; // a paint pass runs
    bool Valide_Map = false; // the back buffer is current
    bool Flag_LimitBox = false; // a position was clamped to the limit box
    bool FShowCopyrightTile = false;
    bool FForceRefreshDisplayedTiles = false;
    bool FHideShapesWhenWaitingTile = false;
    bool FHideShapesWhenZoom = false;
    bool FMouseWheelZoom = false;
    bool FDblClickZoom = false;
    bool FAntiFreezeOnLoad = false;
    bool FTraffic = false;
    bool FPanoramio = false;
    bool FRotationPanoramio = false;
    bool FMouseDown = false; // a press is under way
    bool FuseExternControlEvents = false;
    bool FuseExternControlIDLE = false; // the host drives the map
    bool FEnableTouchRotation = false;
    bool FOverSizeForRotation = false;
    bool FPrechargingTiles = false;

    // View.
    uint8_t FZoom = 0;
    uint8_t FMinZoom = 0;
    uint8_t FMaxZoom = 0;
    TZoomScaleFactor FZoomScaleFactor = 0;
    int32_t FTileSize = 256;
    int32_t FTilePPI = 72;
    int32_t FTileZoom = 256;
    int32_t maxOfZoom = 1; // tiles per side at the current zoom
    int32_t FX = 0; // screen position of the world's left edge
    int32_t FY = 0; // screen position of the world's top edge
    int32_t FOffsetX = 0;
    int32_t FOffsetY = 0;
    int32_t FAlfWidth = 0;
    int32_t FAlfHeight = 0;
    int32_t _Width = 0;
    int32_t _Height = 0;
    int32_t FMaxX = 0; // last column of the tile window (odd)
    int32_t FMaxY = 0; // last row of the tile window (odd)
    int32_t FMaxTiles = 0;
    double FLatitude = 0;
    double Flongitude = 0;
    TLatLng FNewCenter;
    TLatLng FMouseLatLng;
    TLatLng FZoomLatLng;
    TLatLng FZoomLatLngStart;
    TLatLng FLastLatLngZoom;
    int32_t FWorldX = 0;
    int32_t FWorldY = 0;
    TRectF FRectTile;
    TRectF FRectMap;
    TRectF FViewPort;
    // The limit box bounding every position read from the screen.
    double _min_Latitude = 0;
    double _max_Latitude = 0;
    double _min_longitude = 0;
    double _max_longitude = 0;

    // Low-resolution layer.
    int32_t FLowBaseTile = 256;
    int32_t FMaxLowZoom = 0;
    int32_t FMedLowZoom = 0;
    int32_t FMinLowZoom = 0;
    int32_t FLowZoom = 0;
    int32_t FLowTileSize = 0;
    int32_t FLowFX = 0;
    int32_t FLowFY = 0;
    TPoint FLowStartXY;
    bool FCancelLowMapThisFrame = false;

    // Animations.
    TMapAnimation FMapAnimation = maNone;
    TLastAction FLastAction = laNone;
    uint8_t FZoomAnimNext = 0;
    int32_t FZoomAnimFromSize = 256;
    int32_t FZoomAnimToSize = 256;
    int32_t FZoomAnimDelay = 0;
    int32_t FZoomEffectDelay = 0;
    bool FZoomChanged = false;
    bool FInZoomAround = false;
    bool FAutorizeZoomAnim = false;
    bool FZoomPlus_Animation = false;
    double FLatEndPan = 0;
    double FLngEndPan = 0;
    double FLatDeltaPan = 0; // degrees per ms
    double FLngDeltaPan = 0;
    int32_t FNextAngle = 0;
    int32_t FMaxAngle = 0;
    int32_t FIncAngle = 0;
    bool FAnimAngle = false;

    // Pointer and gestures.
    int32_t FMouseX = 0;
    int32_t FMouseY = 0;
    bool FInMouseMove = false;
    bool FInClick = false;
    TPoint FDownPos;
    TPoint FDownState;
    TPoint FDownClicPos;
    bool FDragStart = false;
    bool FDblClick = false;
    bool FDownRight = false;
    double FDownRightLat = 0;
    double FDownRightLng = 0;
    bool FInMouseWheel = false;
    int32_t FCenterZoomX = 0;
    int32_t FCenterZoomY = 0;
    bool FBeginGesture = false;
    bool FEndZoom = false;
    bool FInZoom = false;
    bool FInRotation = false;
    bool FInGestureZoom = false;
    int32_t FActualZoomGesture = 0;
    int32_t FActualDistanceGestureZoom = 0;
    int32_t FLastDistanceGestureZoom = 0;
    double FLastGestureAngle = 0; // turn of the rotate gesture at its last event, radians
    double FDragOffsetLat = 0; // pointer minus position of the dragged shape
    double FDragOffsetLng = 0;
    bool FGestureHandlerSet = false; // touch gestures were registered

    // Settings.
    uint32_t FPrechargingDelay = 0;
    uint8_t FPrechargingTilesDepth = 0;
    int32_t FMAX_SHAPE_SHOW_ON_MOVE_MAP = 0;
    int32_t FMAX_SHAPE_FOR_DIRECT_CENTER = 0;
    TMouseButton FMouseButtonDragZoom = mbRight;
    int32_t FWheelZoomScaleFactorIncrement = 0;
    int32_t FScaleGestureZoom = 0;
    int32_t FMaxWidthHeight = 0; // largest bitmap side we allocate
    TAlphaColor FCopyrightColor = 0;
    TAlphaColor FEmptyTileColor = 0;
    int32_t FXCopyrightTile = 0;
    int32_t FYCopyrightTile = 0;
    int32_t FCopyrightWidth = 0;
    int32_t FCopyrightHeight = 0;
    TTileServer FTileServer {};
    QString FBaseDir;
    QString FVectorMapZenKey;
    QString FHereParam;
    QString _Direction_Params;
    TQVRoutePath* _Direction_RoutePath = nullptr; // reference
    TLocalCacheSetting LCS1 {};
    TDragRect FDragRect = drNone;
    TAlignLayout FSaveAlign = alNone; // alignment before OverSizeForRotation

    // Event fields behind the forwarding properties.
    TNotifyEvent FOnShapePathChange;
    TNotifyEvent FOnCloseInfoWindow;
    TNotifyEvent FOnTraffic;
    TNotifyEvent FOnPanoramio;
    TOnLoadShapes FOnLoadShapes;
    TOnAddShapeToView FOnAddShapeToView;
    TNotifyEvent FSaveOnCompleteTiles; // parked during an off-screen render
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
