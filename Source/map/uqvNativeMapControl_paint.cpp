// Map control: the tile window and the frame.
//
// Resize sizes the back buffer and the window of tile slots (odd numbers of
// columns and rows minus one, FView.MaxX and FView.MaxY) and lists the slots in a spiral
// that starts at the centre; DrawMap serves that list backwards, so the centre
// tile is asked for last and, since download queues serve the newest request
// first, fetched first.
//
// Frame (DrawMap):
//   refused  destroying, no parent, background, drawing locked, a pass
//            running or no main server (an off-screen map skips these tests)
//   reuse    the back buffer is current: it is only shown
//   redraw   empty colour, low-resolution background, tiles and overlay tiles
//            in spiral order, paint events, shapes, attribution; then shown
//   end      move and end-of-move messages, last action, completion
//
// Counting: FFrame.RequestTiles counts the tile slots that can be drawn in this pass
// (inside the world, of a layer that is visible, whose zoom range holds the
// zoom and that can draw its tiles); FFrame.DrawTiles those drawn. A frame is
// complete when both are equal, so a view reaching past the world's edge, a
// hidden overlay or an overlay outside its zoom range does not keep the
// tiles-complete event from firing.
#include "uqvNativeMapControl.h"

#include "qvThreads.h"
#include "uqvNativeMapControl_input_internal.h"

#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
// A low-resolution pass slower than this switches the background off.
constexpr uint32_t LowPassBudgetMs = 750;
// The overlays of a slot that follow an overlay slower than this are skipped.
constexpr uint32_t OverlaySlotBudgetMs = 800;

bool IsVectorServer(TNativeMapServer* server) { return server && server->TileServerInfo().StreamType == stGeoJSON; }

// A layer can draw its tiles: pictures always, vector tiles only when its
// server turns them into shapes of a set of groups.
bool ServerCanDraw(TNativeMapServer* server)
{
    return server && server->TileServer() != tsNone && (!IsVectorServer(server) || server->ShapesGroup());
}
} // namespace

std::vector<TPoint> TileSpiral(int32_t maxX, int32_t maxY)
{
    std::vector<TPoint> order;
    if (maxX < 0 || maxY < 0)
        return order;
    const size_t total = size_t(maxX + 1) * size_t(maxY + 1);
    order.reserve(total);
    int32_t col = (maxX - 1) / 2;
    int32_t row = (maxY - 1) / 2;
    auto visit = [&] {
        if (col >= 0 && col <= maxX && row >= 0 && row <= maxY)
            order.push_back(TPoint { col, row });
    };
    visit();
    // Right, up, left, down; run lengths 1, 1, 2, 2, 3, 3, ...
    static constexpr int32_t dirCol[4] = { 1, 0, -1, 0 };
    static constexpr int32_t dirRow[4] = { 0, -1, 0, 1 };
    int32_t run = 1;
    int32_t dir = 0;
    while (order.size() < total) {
        for (int32_t leg = 0; leg < 2 && order.size() < total; ++leg) {
            for (int32_t k = 0; k < run && order.size() < total; ++k) {
                col += dirCol[dir];
                row += dirRow[dir];
                visit();
            }
            dir = (dir + 1) % 4;
        }
        ++run;
    }
    return order;
}

int32_t TileWindowLastSlot(int32_t pixels, int32_t ts)
{
    const int32_t last = pixels / std::max(1, ts) + 1;
    // Odd, so that the window has a centre slot.
    return last % 2 == 0 ? last + 1 : last;
}

// --------------------------------------------------------------- Resize

void TNativeMapControl::Resize()
{
    if (FLife.BlockResize)
        return;
    // The control's size and its centre pixel.
    int32_t w = Round(Width());
    int32_t h = Round(Height());
    FView.Width = w;
    FView.Height = h;
    FView.HalfWidth = w / 2;
    FView.HalfHeight = h / 2;
    // The back buffer, no larger than the largest bitmap side.
    w = std::clamp(w, 0, FSettings.MaxBitmapSide);
    h = std::clamp(h, 0, FSettings.MaxBitmapSide);
    const bool scene = FQVCanvas->BeginUpdate();
    const qint64 buffer = FQVCanvas->Bitmap().cacheKey();
    FQVCanvas->setWidth(w);
    FQVCanvas->setHeight(h);
    if (scene)
        FQVCanvas->EndUpdate();
    if (FQVCanvas->Bitmap().cacheKey() != buffer)
        FFrame.WholeDrawn = false;
    FView.RectMap = { 0, 0, double(w), double(h) };
    FView.ViewPort = { FView.ViewPort.Left, FView.ViewPort.Top, FView.ViewPort.Left + Round(Width()),
        FView.ViewPort.Top + Round(Height()) };
    // The tile window: enough slots to cover the buffer, plus one.
    const int32_t ts = std::max(1, std::abs(FWorldInfo->TileSize()));
    FView.MaxX = TileWindowLastSlot(w, ts);
    FView.MaxY = TileWindowLastSlot(h, ts);
    // The world state's sizes and the attribution's corner.
    FWorldInfo->setWidth(w);
    FWorldInfo->setTrueWidth(w);
    FWorldInfo->setHeight(h);
    FWorldInfo->setTrueHeight(h);
    FWorldInfo->setDeltaWidth(0);
    FWorldInfo->setDeltaHeight(0);
    FCopyright.X = w - FCopyright.Width - 4;
    FCopyright.Y = h - FCopyright.Height;
    // The attribution stays in the visible corner of the oversized square.
    if (FSettings.OverSizeForRotation && ParentControl()) {
        const int32_t trueW = ParentControl()->width();
        const int32_t trueH = ParentControl()->height();
        FWorldInfo->setTrueWidth(trueW);
        FWorldInfo->setTrueHeight(trueH);
        FWorldInfo->setDeltaWidth((w - trueW) / 4);
        FWorldInfo->setDeltaHeight((h - trueH) / 4);
        FCopyright.X = w - 2 * FWorldInfo->DeltaWidth() - FCopyright.Width - 4;
        FCopyright.Y = h - 2 * FWorldInfo->DeltaHeight() - FCopyright.Height;
    }
    // The screenshot picture follows the visible size.
    const int32_t trueW = std::max(0, FWorldInfo->TrueWidth());
    const int32_t trueH = std::max(0, FWorldInfo->TrueHeight());
    if (FTrueSizeScreenShot.width() != trueW || FTrueSizeScreenShot.height() != trueH)
        FTrueSizeScreenShot
            = trueW > 0 && trueH > 0 ? QImage(trueW, trueH, QImage::Format_ARGB32_Premultiplied) : QImage();
    // The slots in spiral order.
    FView.Spiral = TileSpiral(FView.MaxX, FView.MaxY);
    // The grid of shown tiles, with the visible part of an oversized square.
    FDisplayMapTiles->setSize(FView.MaxX + 1, FView.MaxY + 1);
    FDisplayMapTiles->Init();
    FDisplayMapTiles->setw0(trueW / ts + 2);
    FDisplayMapTiles->seth0(trueH / ts + 2);
    FDisplayMapTiles->setx0(FWorldInfo->DeltaWidth() / ts);
    FDisplayMapTiles->sety0(FWorldInfo->DeltaHeight() / ts);
    // The view is placed again (once drawing is allowed).
    if (CanDraw())
        setCenter(FView.Latitude, FView.Longitude);
    FFrame.Resized = true;
    NotifyObservers(QV_MAP_RESIZE, nullptr);
    if (auto handler = OnResize)
        RaiseEvent([this, handler] { handler(this); });
}

TPoint TNativeMapControl::LowTileOrigin(int32_t z)
{
    FWorldInfo->setZoom(uint8_t(std::clamp(z, 0, 30)));
    int64_t wx = 0, wy = 0;
    FWorldInfo->LatLngToWorldXY(FView.Latitude, FView.Longitude, wx, wy);
    FWorldInfo->setZoom(FView.Zoom);
    const int64_t ts = std::max(1, FView.TileSize);
    const int64_t fx = FView.HalfWidth - wx;
    const int64_t fy = FView.HalfHeight - wy;
    return TPoint { int32_t(-fx / ts), int32_t(-fy / ts) };
}

// ------------------------------------------------------- events of a frame

class TNativeMapControl::THeldEvents {
public:
    explicit THeldEvents(TNativeMapControl& map)
        : FMap(map)
    {
        ++FMap.FFrame.HeldDepth;
    }
    ~THeldEvents() { --FMap.FFrame.HeldDepth; }
    THeldEvents(const THeldEvents&) = delete;
    THeldEvents& operator=(const THeldEvents&) = delete;

private:
    TNativeMapControl& FMap;
};

void TNativeMapControl::RaiseEvent(std::function<void()> call)
{
    if (!call)
        return;
    if (FFrame.HeldDepth > 0)
        FFrame.Held.push_back(std::move(call));
    else
        call();
}

void TNativeMapControl::RaiseHeldEvents(bool post)
{
    if (FFrame.HeldDepth > 0 || FFrame.Held.empty())
        return;
    // Taken out first: nothing of the map is touched from here on but the
    // alive token, and a handler may free the map (the next ones are then
    // dropped).
    auto run = [alive = FLife.Alive, events = std::exchange(FFrame.Held, {})] {
        for (const auto& event : events) {
            if (!*alive)
                return;
            event();
        }
    };
    if (post && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(run), Qt::QueuedConnection);
    else
        run();
}

// ---------------------------------------------------------------- Paint

void TNativeMapControl::Paint()
{
    QV_ASSERT_MAIN_THREAD();
    {
        THeldEvents held(*this);
        if (FLife.FirstPaintPending) {
            FLife.FirstPaintPending = false;
            FView.InSetCenter = false;
            SetCenterLatLng(Center());
            InstallApplicationEvent(!FSettings.UseExternControlEvents);
        }
        if (!FLife.Sized) {
            FLife.Sized = true;
            Resize();
        }
        DrawMap(FFrame.Resized ? false : FFrame.BufferValid);
        FFrame.Resized = false;
    }
    // The platform goes on with the widget after this paint.
    RaiseHeldEvents(true);
}

void TNativeMapControl::Shown()
{
    // A map just shown asks for its view at once: the disk cache is read,
    // and vector tiles are built into shapes, while the window makes its
    // first frame, instead of after it.
    if (FLife.FirstPaintPending && !FLife.TilesAskedAhead)
        AskViewTilesAhead();
}

void TNativeMapControl::AskViewTilesAhead()
{
    if (IsDestroying() || FLife.Destroying || FLife.OffScreen || !FMapServer || FMapServer->Pause()
        || !ServerCanDraw(FMapServer.get()))
        return;
    // The window and the view's place as the first paint makes them (Resize,
    // then the stored centre placed in the middle).
    const int32_t width = Round(Width());
    const int32_t height = Round(Height());
    const int32_t w = std::clamp(width, 0, FSettings.MaxBitmapSide);
    const int32_t h = std::clamp(height, 0, FSettings.MaxBitmapSide);
    if (w <= 0 || h <= 0)
        return;
    const int32_t ts = std::max(1, FView.TileSize);
    int64_t wx = 0;
    int64_t wy = 0;
    FWorldInfo->LatLngToWorldXY(FView.Latitude, FView.Longitude, wx, wy);
    const int32_t viewX = Round(double(width / 2) - double(wx));
    const int32_t viewY = Round(double(height / 2) - double(wy));
    const int32_t tx0 = -viewX / ts;
    const int32_t ty0 = -viewY / ts;
    const int32_t worldTile = FWorldInfo->TileSize();
    const std::vector<TPoint> spiral
        = TileSpiral(TileWindowLastSlot(w, std::abs(worldTile)), TileWindowLastSlot(h, std::abs(worldTile)));
    // The centre first: the threads take their queues from the front.
    std::vector<TTileSlot> tiles;
    tiles.reserve(spiral.size());
    for (const TPoint& slot : spiral) {
        const int32_t tx = tx0 + slot.X;
        const int32_t ty = ty0 + slot.Y;
        if (tx < 0 || ty < 0 || tx >= FView.TilesPerSide || ty >= FView.TilesPerSide)
            continue;
        const int64_t px = int64_t(viewX) + int64_t(ts) * tx;
        const int64_t py = int64_t(viewY) + int64_t(ts) * ty;
        tiles.push_back({ tx, ty, px < width && px + worldTile > 0 && py < height && py + worldTile > 0 });
    }
    FLife.TilesAskedAhead = true;
    FMapServer->AskViewTiles(FView.Zoom, tiles, FWorldInfo->ScaleTileSize());
}

void TNativeMapControl::DrawOffScreen(TNotifyEvent handler)
{
    FLife.SavedOnCompleteTiles = OnCompleteTiles;
    OnCompleteTiles = std::move(handler);
    FLife.OffScreen = true;
    setActive(true);
    Invalidate();
}

void TNativeMapControl::PrepareOffScreen()
{
    FLife.Sized = true;
    Resize();
    if (FLife.FirstPaintPending) {
        FLife.FirstPaintPending = false;
        FView.InSetCenter = false;
        SetCenterLatLng(Center());
    }
}

// -------------------------------------------------------------- DrawMap

void TNativeMapControl::DrawMap(bool reuse)
{
    {
        THeldEvents held(*this);
        DrawMapPass(reuse);
    }
    // The last step: a handler raised here may free the map.
    RaiseHeldEvents(false);
}

void TNativeMapControl::DrawMapPass(bool reuse)
{
    QV_ASSERT_MAIN_THREAD();
    // Refused while destroying, nested, and (on screen) without a parent,
    // in the background or with drawing locked.
    if (!FMapServer || FFrame.InPaint || IsDestroying() || FLife.Destroying)
        return;
    if (!FLife.OffScreen && (!ParentControl() || !FLife.Foreground || !CanDraw()))
        return;
    // A paused map only shows what it has.
    if (FMapServer->Pause()) {
        reuse = true;
        FCoast.Speed = 0;
    }
    // The pass holds a drawing lock; a coasting step moves the view first.
    TDrawLock lock(*this);
    TFlagScope painting(FFrame.InPaint);
    const bool gesture = FInput.GestureRuns();
    if (gesture)
        FCoast.Speed = 0;
    bool coastEnded = false;
    bool moving = false;
    if (FCoast.Speed > 0) {
        coastEnded = CoastingStep();
        moving = FCoast.Speed > 0;
    }
    // The tile under the view's top-left corner.
    const int32_t ts = std::max(1, FView.TileSize);
    const int32_t tx0 = -FView.X / ts;
    const int32_t ty0 = -FView.Y / ts;
    FDisplayMapTiles->setx(tx0);
    FDisplayMapTiles->sety(ty0);

    bool complete = false;
    if (!reuse) {
        complete = DrawFrame(tx0, ty0, gesture);
        FFrame.BufferValid = true;
        FFrame.VectorTilesBuilding = !complete && VectorTilesBuilding();
    }
    if (!FLife.OffScreen)
        ShowFrame();

    EndFrame(complete, moving, coastEnded, gesture);
}

bool TNativeMapControl::DrawFrame(int32_t tx0, int32_t ty0, bool gesture)
{
    // A bitmap without pixels (a zero-sized map) has no scene: nothing to
    // draw into, and no tile is asked for.
    FFrame.RequestTiles = 0;
    FFrame.DrawTiles = 0;
    // A frame whose shapes waited for their next part is given up for this one.
    if (FFrame.PartPending) {
        FFrame.PartPending = false;
        ++FFrame.PartsDropped;
        if (FShapesGroup)
            FShapesGroup->DropPart();
    }
    // A frame that may go on in parts keeps the last whole one for the
    // widget until its own last part is drawn.
    if (FFrame.LastWhole.isNull() && FFrame.WholeDrawn && ShapesPartSlice(gesture) > 0)
        FFrame.LastWhole = FQVCanvas->Bitmap();
    TQVBitmapCanvas& canvas = FQVCanvas->Canvas();
    const bool scene = FQVCanvas->BeginUpdate();
    // The scene closes however the pass ends (a paint handler may throw).
    struct TSceneEnd {
        TQVCanvas* Canvas;
        bool Open;
        ~TSceneEnd()
        {
            if (Open)
                Canvas->EndUpdate();
        }
    } sceneEnd { FQVCanvas.get(), scene };
    if (scene) {
        canvas.Clear(FSettings.EmptyTileColor);
        // Tiles are drawn on the back buffer in its own pixels.
        const TQVCanvasState saved = canvas.SaveState();
        canvas.SetMatrix(QTransform());
        // The low-resolution background, then the tile window.
        if (FMapServer->TileServer() != tsNone) {
            DrawLowResolutionPass(gesture);
            DrawTilePass(tx0, ty0, gesture);
        }
        FLow.CancelThisFrame = false;
        canvas.RestoreState(saved);
    }
    // Completion: every slot that could be drawn was (or a zoom effect runs).
    FFrame.OverlayServer = nullptr;
    bool complete = false;
    if (FShapesGroup)
        FShapesGroup->setScreenComplete(false);
    if (FFrame.DrawTiles == FFrame.RequestTiles || FAnim.Running == maZoom) {
        FAnim.Zoom.Showing = false;
        if (FAnim.Running == maZoom)
            FFrame.LastAction = laZoomAnim;
        else {
            FFrame.BackgroundComplete = true;
            FAnim.Zoom.ZoomingIn = false;
            complete = true;
            if (FShapesGroup)
                FShapesGroup->setScreenComplete(true);
            if (FFrame.ForceRefresh) {
                FMapServer->setLocalCacheSetting(FFrame.SavedCacheSetting);
                if (FLowMapServer)
                    FLowMapServer->setLocalCacheSetting(FFrame.SavedCacheSetting);
                FFrame.ForceRefresh = false;
            }
        }
    }
    if (!scene)
        return complete;
    // The map-paint event.
    NotifyObservers(QV_MAP_PAINT, FQVCanvas.get());
    if (auto handler = OnMapPaint)
        handler(this, FQVCanvas.get());
    // Shapes (unless hidden), the shapes-paint event, the attribution. A
    // big frame of shapes goes on in parts: the events and the attribution
    // follow its last part.
    const bool hideWaiting
        = FSettings.HideShapesWhenWaitingTile && !FFrame.BackgroundComplete && !IsVectorServer(FMapServer.get());
    if (!hideWaiting && !HidesShapesZooming() && FShapesGroup
        && !FShapesGroup->DrawPart(true, ShapesPartSlice(gesture))) {
        FFrame.PartPending = true;
        FFrame.PartView = PartViewStamp();
        FFrame.PartRepaints = FFrame.RepaintRequests;
        PostFramePart();
        return complete;
    }
    FFrame.PartsDropped = 0;
    EndShapes();
    return complete;
}

bool TNativeMapControl::HidesShapesZooming() const
{
    return FSettings.HideShapesWhenZoom && (FAnim.Running == maZoom || FAnim.Zoom.Showing);
}

void TNativeMapControl::EndShapes()
{
    if (!(HidesShapesZooming() && FAnim.Zoom.ZoomingIn && FAnim.Running == maZoom)) {
        NotifyObservers(QV_MAP_SHAPESPAINT, FQVCanvas.get());
        if (auto handler = OnShapesPaint)
            handler(this, FQVCanvas.get());
    }
    if (FCopyright.Show && RotationAngle() == 0)
        DrawCopyright();
    FFrame.LastWhole = QImage();
    FFrame.WholeDrawn = true;
}

const QImage& TNativeMapControl::ShownFrame() const
{
    return FFrame.LastWhole.isNull() ? FQVCanvas->Bitmap() : FFrame.LastWhole;
}

void TNativeMapControl::ShowFrame()
{
    const QImage& shown = ShownFrame();
    // Before the first whole frame, a frame in parts shows the empty colour.
    if (FFrame.LastWhole.isNull() && FFrame.PartPending) {
        FillRect(FView.ViewPort, FSettings.EmptyTileColor);
        return;
    }
    // Nothing to show from a bitmap without pixels.
    if (shown.isNull())
        return;
    // A last whole frame of another size (the map was resized meanwhile)
    // keeps its own size.
    const TRectF& port = FView.ViewPort;
    const bool sameSize = shown.size() == FQVCanvas->Bitmap().size();
    const TRectF target
        = sameSize ? port : TRectF { port.Left, port.Top, port.Left + shown.width(), port.Top + shown.height() };
    DrawBitmap(shown, TRectF { 0, 0, double(shown.width()), double(shown.height()) }, target, 1.0, BitmapHighSpeed);
}

void TNativeMapControl::DrawLowResolutionPass(bool gesture)
{
    // Only without a gesture, on screen, not cancelled for this frame, with a service, above its zoom.
    if (gesture || FLife.OffScreen || FLow.CancelThisFrame || !FLowMapServer || FLowMapServer->TileServer() == tsNone
        || FView.Zoom <= FLow.Zoom)
        return;
    FLowMapServer->setDraw(true);
    FLowMapServer->ClearTileVisible();
    const uint32_t t = GetTickCountMs();
    const int32_t lts = FLow.TileSize;
    const int32_t side = FLow.Zoom >= 0 && FLow.Zoom < 31 ? 1 << FLow.Zoom : 0;
    for (int32_t i = FView.MaxX; i >= 0; --i)
        for (int32_t j = FView.MaxY; j >= 0; --j) {
            const int32_t tx = FLow.Origin.X + i;
            const int32_t ty = FLow.Origin.Y + j;
            // Tiles outside the world do not exist: never asked for.
            if (tx < 0 || ty < 0 || tx >= side || ty >= side)
                continue;
            const int64_t px = int64_t(FView.X) + int64_t(lts) * tx;
            const int64_t py = int64_t(FView.Y) + int64_t(lts) * ty;
            // The background never reads the disk cache on the main thread.
            DrawTileAnswer(FLowMapServer->DrawTile(SlotVisible(px, py, lts), tx, ty, FLow.Zoom, FLow.BaseTile, false),
                TRectF { double(px), double(py), double(px + lts), double(py + lts) });
        }
    if (GetTickCountMs() - t > LowPassBudgetMs) {
        FLowMapServer->SetTileServer(tsNone);
        FLowMapServer->ClearCache();
    }
}

void TNativeMapControl::DrawTilePass(int32_t tx0, int32_t ty0, bool gesture)
{
    // Every server starts the pass with no visible tiles.
    const bool mainVector = IsVectorServer(FMapServer.get());
    const bool mainCanDraw = ServerCanDraw(FMapServer.get());
    FMapServer->setDraw(true);
    FMapServer->ClearTileVisible();
    for (const auto& overlay : FOverlays)
        if (TNativeMapServer* s = overlay->Server()) {
            s->setDraw(true);
            s->ClearTileVisible();
        }
    uint32_t t = GetTickCountMs();
    // Whether a visible base tile missing from memory is read from the disk
    // cache at once: early in the pass, and during a gesture only for vector
    // tiles (otherwise the server's setting, which a pinch turns off).
    bool mainDirect = !gesture || mainVector || FMapServer->DirectLoadLocalTile();
    const bool zoomAnim = FAnim.Running == maZoom;
    const int32_t directTime = DirectTileLoadTime;
    // The centre slot comes last.
    const int32_t ts = FView.TileSize;
    const int32_t worldTile = FWorldInfo->TileSize();
    const int32_t scaledTile = FWorldInfo->ScaleTileSize();
    for (auto it = FView.Spiral.rbegin(); it != FView.Spiral.rend(); ++it) {
        const int32_t tx = tx0 + it->X;
        const int32_t ty = ty0 + it->Y;
        if (!((FView.Zoom == 0 && tx == 0 && ty == 0)
                || (tx >= 0 && ty >= 0 && tx < FView.TilesPerSide && ty < FView.TilesPerSide)))
            continue;
        // The slot's place on the screen.
        const int64_t px = int64_t(FView.X) + int64_t(ts) * tx;
        const int64_t py = int64_t(FView.Y) + int64_t(ts) * ty;
        const TRectF rect { double(px), double(py), double(px + worldTile), double(py + worldTile) };
        const bool visible = SlotVisible(px, py, worldTile);
        // An off-screen map makes one picture: a slot outside it is neither
        // asked for nor counted, so the render completes with what it shows.
        if (FLife.OffScreen && !visible)
            continue;
        FDisplayMapTiles->setTile(tx, ty, TILE_REQUESTED);
        // The base tile.
        if (mainCanDraw) {
            ++FFrame.RequestTiles;
            if (DrawTileAnswer(FMapServer->DrawTile(visible, tx, ty, FView.Zoom, scaledTile, mainDirect), rect)) {
                FDisplayMapTiles->setTile(tx, ty, TILE_SHOWN);
                ++FFrame.DrawTiles;
            }
        }
        // Cached files are read at once only early in the pass.
        if (!gesture)
            mainDirect = GetTickCountMs() - t < uint32_t(directTime);
        // Overlays skipped for time still count as requested.
        bool skipRest = false;
        for (const auto& overlay : FOverlays) {
            TNativeMapServer* s = overlay->Server();
            if (!s)
                continue;
            const bool inRange
                = overlay->Visible() && overlay->MinZoom() <= FView.Zoom && FView.Zoom <= overlay->MaxZoom();
            if (!inRange || !ServerCanDraw(s))
                continue;
            ++FFrame.RequestTiles;
            if (skipRest)
                continue;
            // An overlay reads its disk cache at once only for vector tiles.
            t = GetTickCountMs();
            FFrame.OverlayServer = s;
            if (DrawTileAnswer(
                    s->DrawTile(visible, tx, ty, FView.Zoom, scaledTile, !zoomAnim && IsVectorServer(s)), rect))
                ++FFrame.DrawTiles;
            if (GetTickCountMs() - t > OverlaySlotBudgetMs)
                skipRest = true;
        }
    }
}

bool TNativeMapControl::DrawTileAnswer(const TTileAnswer& answer, const TRectF& rect)
{
    if (!answer.Picture.isNull())
        FQVCanvas->Canvas().DrawBitmap(
            answer.Picture, QRectF(answer.Picture.rect()), rect.toQt(), answer.Opacity, BitmapHighSpeed.load());
    return answer.Drawn();
}

bool TNativeMapControl::SlotVisible(int64_t px, int64_t py, int32_t side) const
{
    return px < FView.Width && px + side > 0 && py < FView.Height && py + side > 0;
}

void TNativeMapControl::DrawCopyright()
{
    const QString text = CopyrightTile();
    if (text.isEmpty())
        return;
    TQVBitmapCanvas& canvas = FQVCanvas->Canvas();
    const TQVCanvasState saved = canvas.SaveState();
    QFont font = FCopyright.Font;
    font.setPixelSize(std::max(1, font.pixelSize() > 0 ? font.pixelSize() : Round(font.pointSizeF())));
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    canvas.Font = font;
    canvas.Fill.Kind = TBrushKind::Solid;
    canvas.Fill.Color = FCopyright.Color;
    canvas.Fill.Bitmap = QImage();
    canvas.SetMatrix(QTransform());
    const QRectF box(FCopyright.X, FCopyright.Y, FCopyright.Width + 4, std::max(FCopyright.Height, 1));
    canvas.FillText(box, text, false, 1.0f, TTextAlign::Leading, TTextAlign::Leading);
    canvas.RestoreState(saved);
}

void TNativeMapControl::EndFrame(bool complete, bool moving, bool coastEnded, bool gesture)
{
    // A move of the shapes has ended: the end-of-move messages go out
    // (the drawing lock of the pass would hold them back, so it is opened
    // for the call).
    if (FShapesGroup && FShapesGroup->isMoving() && FCoast.Speed == 0 && !FInput.Down()) {
        FShapesGroup->setIsMoving(FAnim.Running != maNone && !gesture);
        {
            TDrawUnlock open(*this);
            UpdateBounds(true);
        }
        const TLatLng centre = FromXYToLatLng(FView.HalfWidth, FView.HalfHeight);
        FView.Latitude = centre.Lat;
        FView.Longitude = centre.Lng;
        moving = true;
    }
    // A move or end-of-move message.
    if (moving || FFrame.LastAction == laZoomPlus || FFrame.LastAction == laZoomMoins || FPointer.InWheel) {
        NotifyObservers(QV_MAP_MOVE, nullptr);
        RequestRepaint();
    } else if (!FInput.Down()
        && (coastEnded || FFrame.LastAction == laZoomPlus || FFrame.LastAction == laZoomMoins
            || FFrame.LastAction == laPan)) {
        NotifyObservers(QV_MAP_ENDMOVE, nullptr);
    }
    // An animation, a pan or a coast keeps its last action until a complete frame.
    if (FFrame.LastAction == laZoomAnim || FFrame.LastAction == laPan || coastEnded) {
        if (complete)
            FFrame.LastAction = laNone;
    } else {
        FFrame.LastAction = laNone;
    }
    // The frame's own state.
    FAnim.Zoom.Changed = false;
    FFrame.ScreenComplete = complete && FAnim.Running == maNone;
    // The tiles-complete event; an off-screen render ends with it.
    if (complete) {
        if (auto handler = OnCompleteTiles)
            RaiseEvent([this, handler] { handler(this); });
        if (FLife.OffScreen) {
            FLife.OffScreen = false;
            OnCompleteTiles = FLife.SavedOnCompleteTiles;
        }
    }
    // A frame may leave work behind (a failed tile's delay to wait out, a
    // coast to go on): the next tick looks.
    WakeMainTick();
}
