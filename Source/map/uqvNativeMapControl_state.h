// The map control's state in parts: plain structs that TNativeMapControl
// holds by value, each field with its start value and, where the name does
// not say it, what it means. The control's header lists the parts.
#pragma once

#include "qvControl.h"
#include "qvTypes.h"
#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeShape.h"

#include <QFont>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TNativeMapServer;

// Running animation of the view.
enum TMapAnimation : uint8_t { maNone, maZoom, maPinchZoom, maPan };
// What the last change of the view was; tells the painter which observer
// messages end a frame.
enum TLastAction : uint8_t { laNone, laZoomPlus, laZoomMoins, laPan, laTile, laAnimation, laZoomAnim };
// What a rectangle dragged with MouseButtonDragZoom does.
enum TDragRect : uint8_t { drNone, drZoom, drSelect };

// Hundredths of a zoom level, 0 to 99.
using TZoomScaleFactor = uint8_t;

// Settings behind the published properties (the options of the map).
struct TMapSettings {
    bool HideShapesWhenZoom = false; // no shapes while a zoom change is shown
    bool HideShapesWhenWaitingTile = false; // no shapes while base tiles are missing
    bool DblClickZoom = true; // a double click or tap zooms in one level
    bool MouseWheelZoom = true; // the wheel zooms
    bool ZoomEffect = true; // zoom changes of ZoomAround animate
    int32_t ZoomEffectDelay = 500; // length of the zoom effect, ms
    TDragRect DragRect = drNone;
    // The published Draggable: the map follows the pointer. A press
    // parks it false while a rectangle or a shape is dragged; the
    // groups' MapDraggable keeps the value the release restores.
    bool Draggable = true;
    bool InertiaScroll = true; // the map coasts after a drag
    uint32_t InertiaThreshold = 16; // a release coasts only when its press tick lies above this
    int32_t MaxInertiaSpeed = 50; // longest coasting duration, ms
    int32_t WheelZoomScaleFactorIncrement = 1; // hundredths per wheel notch (right button held)
    bool EnableTouchRotation = true; // the rotate gesture turns the map
    int32_t ScaleGestureZoom = 4; // tile pixels per pixel of finger spread
    bool AntiFreezeOnLoad = true; // loading shapes pumps events every 100 shapes
    int32_t MaxShapeShowOnMoveMap = 4000; // most shapes drawn while the map moves
    int32_t MaxShapesForDirectCenter = 800000;
    TMouseButton MouseButtonDragZoom = mbRight; // button that draws the drag rectangle
    TAlphaColor EmptyTileColor = 0xFFC0C0C0; // grey $FF808080 lightened by 64
    bool HiRes = false; // draw at the screen's scale
    bool OverSizeForRotation = false; // a square larger than the parent, for turning
    TAlignLayout SavedAlign = alNone; // alignment before OverSizeForRotation
    bool UseExternControlEvents = false; // the host handles application events
    bool UseExternControlIDLE = false; // the host drives the map, not the timers
    // The tile service asked for before the main server exists; the
    // server is the source once it does.
    TTileServer TileServer = tsOSM;
    QString VectorMapZenKey;
    QString HereParam;
    int32_t MaxBitmapSide = QVGraphicsLimits::MaxBitmapSide; // largest back-buffer side
    bool Traffic = false; // last value written to TrafficLayer
};

// The tile slots of a window of (maxX + 1) x (maxY + 1) in spiral order:
// from the centre slot ((maxX - 1) / 2, (maxY - 1) / 2), turning right, up,
// left, down with runs of 1, 1, 2, 2, 3, 3, ...; slots outside are skipped.
std::vector<TPoint> TileSpiral(int32_t maxX, int32_t maxY);
// The last slot index along one side of the tile window over pixels (tiles
// of ts pixels): one slot beyond what the side holds, made odd (the spiral's
// centre slot).
int32_t TileWindowLastSlot(int32_t pixels, int32_t ts);

// The view: where the map is and the window of tile slots it shows.
struct TMapView {
    uint8_t Zoom = 14;
    uint8_t MinZoom = 2;
    uint8_t MaxZoom = 18;
    TZoomScaleFactor ZoomScaleFactor = 0;
    // Tiles per side of the world: 1 << Zoom, kept by setZoom.
    int32_t TilesPerSide = 1 << 14;
    // The centre (the start value is the longitude the stored layout holds).
    double Latitude = 43.232951;
    double Longitude = 0.0780819999999949;
    TLatLng NewCenter; // centre last asked for by setCenter
    int32_t X = 0; // screen position of the world's left edge
    int32_t Y = 0; // screen position of the world's top edge
    int32_t Width = 0; // control size at the last Resize
    int32_t Height = 0;
    int32_t HalfWidth = 0; // the centre pixel
    int32_t HalfHeight = 0;
    int32_t MaxX = 0; // last column of the tile window (odd)
    int32_t MaxY = 0; // last row of the tile window (odd)
    std::vector<TPoint> Spiral; // the window's slots from the centre out (TileSpiral)
    TRectF RectMap; // the back buffer's rectangle
    TRectF ViewPort; // where the back buffer is shown on the control
    // Tile side in pixels, the one source: setTileSize copies it into
    // the world state (through the groups), the tile grid and, at 256
    // or 512, the servers' tile-size text.
    int32_t TileSize = 256;
    int32_t TilePPI = 72; // pixels per inch asked of the servers (320 in HiRes)
    // A centre change is under way (also until the first paint, when
    // the centre is only stored).
    bool InSetCenter = true;
    // The limit box bounding every position read from the screen; the
    // start is the whole Web Mercator world.
    double MinLatitude = -85.05112878;
    double MaxLatitude = 85.05112878;
    double MinLongitude = -180;
    double MaxLongitude = 180;
    bool LimitBoxHit = false; // a position was clamped to the limit box
};

// The zoom effect of ZoomAround (tile size grows or shrinks about an anchor).
struct TMapZoomAnimation {
    uint8_t NextZoom = 0; // level taken when the effect ends
    int32_t FromSize = 256; // tile size at the start (the level's own size)
    int32_t ToSize = 256; // one and a half or half of FromSize
    int32_t Duration = 0; // ms
    uint32_t Start = 0; // tick the effect began
    TLatLng Anchor; // position that stays under the pointer
    TLatLng StartCenter; // centre when the effect began
    bool Allowed = false; // the next zoom change may animate
    bool ZoomingIn = false; // the shown change zooms in (shapes may hide)
    bool InZoomAround = false; // ZoomAround runs (its changes are debounced)
    bool Changed = false; // the zoom changed since the last frame
    uint32_t LastAccepted = 0; // tick of the last accepted zoom change
    bool Showing = false; // a zoom change is being shown
};
// The animated pan of PanTo.
struct TMapPanAnimation {
    double EndLat = 0;
    double EndLng = 0;
    double LatPerMs = 0; // degrees per ms
    double LngPerMs = 0;
    uint32_t Start = 0;
    uint32_t LastStep = 0;
};
// The animated turn of AnimRotationAngleTo.
struct TMapTurnAnimation {
    int32_t Angle = 0; // angle reached, degrees
    int32_t Target = 0;
    int32_t Step = 0; // signed divisor of the elapsed time; 0 never started
    bool Running = false; // stepped by the 16 ms handler until Angle reaches Target
    uint32_t Start = 0;
    uint32_t LastStep = 0;
};
struct TMapAnimations {
    TMapAnimation Running = maNone; // the view animation under way
    TMapZoomAnimation Zoom;
    TMapPanAnimation Pan;
    TMapTurnAnimation Turn;
};

// Coasting after a drag: one step per paint pass while Speed > 0.
struct TMapCoasting {
    TPoint Vector; // last movement, pixels
    int32_t Speed = 0; // its duration in ms; grows each step, so the map slows
    uint32_t Clock = 0; // tick of the last step
};

// The pointer's position and the re-entry guards of its handlers; the
// press cycle and the gestures are TMapPointerMachine's
// (input/uqvNativeMapControl_pointer.h).
struct TMapPointer {
    int32_t X = 0; // last handled position, scaled
    int32_t Y = 0;
    TLatLng LatLng; // position under it
    int32_t WorldX = 0; // world pixel under it
    int32_t WorldY = 0;
    bool InMove = false; // re-entry guard of the move handler
    bool InClick = false; // re-entry guard of press and release
    bool InWheel = false; // a wheel zoom runs
    int32_t ZoomCenterX = 0; // pixel the last wheel, click or pinch zoomed about
    int32_t ZoomCenterY = 0;
    double DragOffsetLat = 0; // pointer minus position of the dragged shape
    double DragOffsetLng = 0;
};

// The low-resolution background: a coarser zoom stretched behind the tiles.
struct TMapLowResolution {
    int32_t BaseTile = 256; // the low server's own tile size
    // The layer is drawn at MaxZoom while the map's zoom lies above it,
    // else at MedZoom above that, else at MinZoom above that.
    int32_t MaxZoom = 10;
    int32_t MedZoom = 10;
    int32_t MinZoom = 5;
    int32_t Zoom = 0; // zoom the layer is drawn at (UpdateLowZoom)
    int32_t TileSize = 0; // its tiles stretched to this size
    TPoint Origin; // its first tile in the view
    bool CancelThisFrame = false; // an animation step leaves it out of the frame
    bool Precharging = true; // fetch its tiles while the map rests
    uint32_t PrechargeDelay = 250; // ms between two precharges
    uint8_t PrechargeDepth = 1;
    bool Precharged = false; // this resting view was precharged
    uint32_t LastPrecharge = 0;
};

// The frame and repaint counters.
struct TMapFrame {
    int32_t RequestTiles = 0; // tile slots that could be drawn in the last pass
    int32_t DrawTiles = 0; // tile slots drawn in the last pass
    int32_t RepaintRequests = 0; // turned into one repaint by the 50 ms handler
    // Drawing-lock nesting; locked (1) until the constructor ends.
    int32_t DrawLocks = 1;
    bool InPaint = false; // a paint pass runs
    bool BufferValid = false; // the back buffer is current
    bool ScreenComplete = false; // last frame complete and no animation
    bool BackgroundComplete = false; // every tile of the last frame drawn
    bool VectorTilesBuilding = false; // the last frame missed tiles whose shapes were being built
    bool Resized = false; // a resize happened since the last paint
    bool InPaintViews = false; // secondary views are being refreshed
    // The next complete frame restores SavedCacheSetting on the servers.
    bool ForceRefresh = false;
    TLocalCacheSetting SavedCacheSetting {};
    TLastAction LastAction = laNone;
    TNativeMapServer* OverlayServer = nullptr; // overlay being drawn; nil between passes
    // The shapes of the last frame are drawn in parts: the rest waits for
    // the next turn of the event loop (PartPosted: that turn is asked for).
    bool PartPending = false;
    bool PartPosted = false;
    // What the next part must find as the last one left it: the view's
    // place, size and turn, and the repaint requests counted.
    std::vector<double> PartView;
    int32_t PartRepaints = 0;
    // Frames in a row given up between their parts; from PartsDroppedMax
    // on, a frame is drawn in one pass (changes that never rest must not
    // keep every frame unfinished).
    int32_t PartsDropped = 0;
    static constexpr int32_t PartsDroppedMax = 3;
    // The last whole frame while the back buffer holds one still being
    // drawn in parts (or given up between them); null otherwise. The widget
    // shows it meanwhile. Taken as a shared picture: the next scene on the
    // back buffer gives the buffer pixels of its own.
    QImage LastWhole;
    // The back buffer holds a whole frame, or held one before the frame
    // being drawn on it began; false from its making (a resize) on.
    bool WholeDrawn = false;
    // Events raised while a frame is made (the platform's paint, a frame of
    // an off-screen map) wait in Held until nothing of the frame is used any
    // more (HeldDepth: frames under way, nested).
    int32_t HeldDepth = 0;
    std::vector<std::function<void()>> Held;
};

// The control's lifecycle.
struct TMapLife {
    int32_t PauseDepth = 0; // Active := False nesting
    bool Destroying = false; // destruction has begun
    bool FirstPaintPending = true; // no paint yet (CanDraw is false)
    bool TilesAskedAhead = false; // the view's tiles were asked before the first paint
    bool MachineryBuilt = false; // ControlParent's one-time setup has run
    bool Sized = false; // Resize ran since the last ControlParent
    bool BlockResize = true; // Resize does nothing (until the constructor ends)
    bool Foreground = true; // the application is in the foreground
    bool OffScreen = false; // the map renders only into its back buffer
    TNotifyEvent SavedOnCompleteTiles; // parked during an off-screen render
    // False once destruction has begun: calls the control posted do nothing.
    std::shared_ptr<std::atomic<bool>> Alive = std::make_shared<std::atomic<bool>>(true);
};

// The attribution text in the bottom-right corner.
struct TMapAttribution {
    QFont Font = DefaultFont();
    int32_t X = 0; // top left of the text
    int32_t Y = 0;
    int32_t Width = 0; // measured text
    int32_t Height = 0;
    bool Show = true; // drawn while the map is not turned
    TAlphaColor Color = 0xFF808080;
    // 10 pixels high; 20 in HiRes.
    static QFont DefaultFont()
    {
        QFont f;
        f.setPixelSize(10);
        return f;
    }
};

// File state (the routes wait in the control's TMapRouteRelay).
struct TMapServices {
    QString BaseDir; // folder or URL base of the last loaded file
};
