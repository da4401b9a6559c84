// Map control: the tile window and the frame.
//
// Resize sizes the back buffer and the window of tile slots (odd numbers of
// columns and rows minus one, FMaxX and FMaxY) and lists the slots in a spiral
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
// Counting: FRequestTiles counts the tile slots that can be drawn in this pass
// (inside the world, of a layer that is visible, whose zoom range holds the
// zoom and that can draw its tiles); FDrawTiles those drawn. A frame is
// complete when both are equal, so a view reaching past the world's edge, a
// hidden overlay or an overlay outside its zoom range does not keep the
// tiles-complete event from firing.
#include "uqvNativeMapControl.h"

#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <algorithm>
#include <cstdlib>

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

// --------------------------------------------------------------- Resize

void TNativeMapControl::Resize()
{
    if (FBlockResize)
        return;
    // 1.
    int32_t w = Round(Width());
    int32_t h = Round(Height());
    _Width = w;
    _Height = h;
    FAlfWidth = w / 2;
    FAlfHeight = h / 2;
    // 2.
    w = std::clamp(w, 0, FMaxWidthHeight);
    h = std::clamp(h, 0, FMaxWidthHeight);
    const bool scene = FQVCanvas->BeginUpdate();
    FQVCanvas->setWidth(w);
    FQVCanvas->setHeight(h);
    if (scene)
        FQVCanvas->EndUpdate();
    FRectMap = { 0, 0, double(w), double(h) };
    FViewPort = { FViewPort.Left, FViewPort.Top, FViewPort.Left + Round(Width()), FViewPort.Top + Round(Height()) };
    // 3.
    const int32_t ts = std::max(1, std::abs(FWorldInfo->TileSize()));
    FMaxX = w / ts + 1;
    FMaxY = h / ts + 1;
    // 4.
    FWorldInfo->setWidth(w);
    FWorldInfo->setTrueWidth(w);
    FWorldInfo->setHeight(h);
    FWorldInfo->setTrueHeight(h);
    FWorldInfo->setDeltaWidth(0);
    FWorldInfo->setDeltaHeight(0);
    FXCopyrightTile = w - FCopyrightWidth - 4;
    FYCopyrightTile = h - FCopyrightHeight;
    // 5. The attribution stays in the visible corner of the oversized square.
    if (FOverSizeForRotation && ParentControl()) {
        const int32_t trueW = ParentControl()->width();
        const int32_t trueH = ParentControl()->height();
        FWorldInfo->setTrueWidth(trueW);
        FWorldInfo->setTrueHeight(trueH);
        FWorldInfo->setDeltaWidth((w - trueW) / 4);
        FWorldInfo->setDeltaHeight((h - trueH) / 4);
        FXCopyrightTile = w - 2 * FWorldInfo->DeltaWidth() - FCopyrightWidth - 4;
        FYCopyrightTile = h - 2 * FWorldInfo->DeltaHeight() - FCopyrightHeight;
    }
    // 6.
    const int32_t trueW = std::max(0, FWorldInfo->TrueWidth());
    const int32_t trueH = std::max(0, FWorldInfo->TrueHeight());
    if (FTrueSizeScreenShot.width() != trueW || FTrueSizeScreenShot.height() != trueH)
        FTrueSizeScreenShot
            = trueW > 0 && trueH > 0 ? QImage(trueW, trueH, QImage::Format_ARGB32_Premultiplied) : QImage();
    // 7.
    if (FMaxX % 2 == 0)
        ++FMaxX;
    if (FMaxY % 2 == 0)
        ++FMaxY;
    // 8.
    FTileSort = TileSpiral(FMaxX, FMaxY);
    // 9.
    FDisplayMapTiles->setSize(FMaxX + 1, FMaxY + 1);
    FDisplayMapTiles->Init();
    FDisplayMapTiles->setw0(trueW / ts + 2);
    FDisplayMapTiles->seth0(trueH / ts + 2);
    FDisplayMapTiles->setx0(FWorldInfo->DeltaWidth() / ts);
    FDisplayMapTiles->sety0(FWorldInfo->DeltaHeight() / ts);
    // 10.
    if (CanDraw())
        setCenter(FLatitude, Flongitude);
    FResizing = true;
    FMaxTiles = (FMaxX + 1) * (FMaxY + 1);
    NotifyObservers(QV_MAP_RESIZE, nullptr);
    if (auto handler = OnResize)
        handler(this);
}

TPoint TNativeMapControl::LowTileOrigin(int32_t z)
{
    FWorldInfo->setZoom(uint8_t(std::clamp(z, 0, 30)));
    int64_t wx = 0, wy = 0;
    FWorldInfo->LatLngToWorldXY(FLatitude, Flongitude, wx, wy);
    FWorldInfo->setZoom(FZoom);
    const int64_t ts = std::max(1, FTileSize);
    const int64_t fx = FAlfWidth - wx;
    const int64_t fy = FAlfHeight - wy;
    FLowFX = int32_t(std::clamp<int64_t>(fx, INT32_MIN, INT32_MAX));
    FLowFY = int32_t(std::clamp<int64_t>(fy, INT32_MIN, INT32_MAX));
    return TPoint { int32_t(-fx / ts), int32_t(-fy / ts) };
}

// ---------------------------------------------------------------- Paint

void TNativeMapControl::Paint()
{
    if (FFirstPaint) {
        FFirstPaint = false;
        FinSetCenter = false;
        SetCenterLatLng(Center());
        InstallApplicationEvent(!FuseExternControlEvents);
    }
    if (!FInitSize) {
        FInitSize = true;
        Resize();
    }
    DrawMap(FResizing ? false : Valide_Map);
    FResizing = false;
}

void TNativeMapControl::DrawOffScreen(TNotifyEvent handler)
{
    FSaveOnCompleteTiles = OnCompleteTiles;
    OnCompleteTiles = std::move(handler);
    FOffScreen = true;
    setActive(true);
    Invalidate();
}

// -------------------------------------------------------------- DrawMap

void TNativeMapControl::DrawMap(bool reuse)
{
    // 1.
    if (!FMapServer || inPaint || IsDestroying() || FFlagDestroy)
        return;
    if (!FOffScreen && (!ParentControl() || !FForeground || !CanDraw()))
        return;
    // 2.
    if (FMapServer->Pause()) {
        reuse = true;
        FSpeed = 0;
    }
    // 3.
    LockDraw();
    inPaint = true;
    const bool gesture = FBeginGesture;
    if (gesture)
        FSpeed = 0;
    bool coastEnded = false;
    bool moving = false;
    if (FSpeed > 0) {
        coastEnded = CoastingStep();
        moving = FSpeed > 0;
    }
    // 4.
    const int32_t ts = std::max(1, FTileSize);
    const int32_t tx0 = -FX / ts;
    const int32_t ty0 = -FY / ts;
    FDisplayMapTiles->setx(tx0);
    FDisplayMapTiles->sety(ty0);

    bool complete = false;
    if (!reuse) {
        // 5. to 13.
        complete = DrawFrame(tx0, ty0, gesture);
        // 15.
        Valide_Map = true;
    }
    // 14. Nothing to show from a bitmap without pixels.
    if (!FOffScreen && !FQVCanvas->Bitmap().isNull())
        DrawBitmap(FQVCanvas->Bitmap(), FRectMap, FViewPort, 1.0, BitmapHighSpeed);

    // 16. End of frame.
    EndFrame(complete, moving, coastEnded, gesture);
    // 17.
    inPaint = false;
    UnlockDraw();
}

bool TNativeMapControl::DrawFrame(int32_t tx0, int32_t ty0, bool gesture)
{
    // 6. A bitmap without pixels (a zero-sized map) has no scene: nothing to
    // draw into, and no tile is asked for.
    FRequestTiles = 0;
    FDrawTiles = 0;
    TQVBitmapCanvas& canvas = FQVCanvas->Canvas();
    const bool scene = FQVCanvas->BeginUpdate();
    if (scene) {
        canvas.Clear(FEmptyTileColor);
        // The servers draw on the back buffer, in its own pixels, only for
        // the duration of the passes.
        const TQVCanvasState saved = canvas.SaveState();
        canvas.SetMatrix(QTransform());
        FMapServer->setCanvas(&canvas);
        if (FLowMapServer)
            FLowMapServer->setCanvas(&canvas);
        for (const auto& overlay : FOverlays)
            if (TNativeMapServer* s = overlay->Server())
                s->setCanvas(&canvas);
        // 7.
        if (FMapServer->TileServer() != tsNone) {
            DrawLowResolutionPass(gesture);
            DrawTilePass(tx0, ty0, gesture);
        }
        FCancelLowMapThisFrame = false;
        FMapServer->setCanvas(nullptr);
        if (FLowMapServer)
            FLowMapServer->setCanvas(nullptr);
        for (const auto& overlay : FOverlays)
            if (TNativeMapServer* s = overlay->Server())
                s->setCanvas(nullptr);
        canvas.RestoreState(saved);
    }
    // 11.
    FOverlayServer = nullptr;
    bool complete = false;
    if (FShapesGroup)
        FShapesGroup->ScreenComplete = false;
    if (FDrawTiles == FRequestTiles || FMapAnimation == maZoom) {
        FZooming = false;
        if (FMapAnimation == maZoom)
            FLastAction = laZoomAnim;
        else {
            FBackgroundComplete = true;
            FZoomPlus_Animation = false;
            complete = true;
            if (FShapesGroup)
                FShapesGroup->ScreenComplete = true;
            if (FForceRefreshDisplayedTiles) {
                FMapServer->setLocalCacheSetting(LCS1);
                if (FLowMapServer)
                    FLowMapServer->setLocalCacheSetting(LCS1);
                FForceRefreshDisplayedTiles = false;
            }
        }
    }
    if (!scene)
        return complete;
    // 12.
    NotifyObservers(QV_MAP_PAINT, FQVCanvas.get());
    if (auto handler = OnMapPaint)
        handler(this, FQVCanvas.get());
    // 13.
    const bool zoomAnim = FMapAnimation == maZoom;
    const bool hideWaiting = FHideShapesWhenWaitingTile && !FBackgroundComplete && !IsVectorServer(FMapServer.get());
    const bool hideZooming = FHideShapesWhenZoom && (zoomAnim || FZooming);
    if (!hideWaiting && !hideZooming && FShapesGroup)
        FShapesGroup->Draw();
    if (!(hideZooming && FZoomPlus_Animation && zoomAnim)) {
        NotifyObservers(QV_MAP_SHAPESPAINT, FQVCanvas.get());
        if (auto handler = OnShapesPaint)
            handler(this, FQVCanvas.get());
    }
    if (FShowCopyrightTile && RotationAngle() == 0)
        DrawCopyright();
    FQVCanvas->EndUpdate();
    return complete;
}

void TNativeMapControl::DrawLowResolutionPass(bool gesture)
{
    // 8.
    if (gesture || FOffScreen || FCancelLowMapThisFrame || !FLowMapServer || FLowMapServer->TileServer() == tsNone
        || FZoom <= FLowZoom)
        return;
    FLowMapServer->setDraw(true);
    FLowMapServer->ClearTileVisible();
    setDirectLoadLocalTile(false);
    const uint32_t t = GetTickCountMs();
    const int32_t lts = FLowTileSize;
    const int32_t side = FLowZoom >= 0 && FLowZoom < 31 ? 1 << FLowZoom : 0;
    for (int32_t i = FMaxX; i >= 0; --i)
        for (int32_t j = FMaxY; j >= 0; --j) {
            const int32_t tx = FLowStartXY.X + i;
            const int32_t ty = FLowStartXY.Y + j;
            // Tiles outside the world do not exist: never asked for.
            if (tx < 0 || ty < 0 || tx >= side || ty >= side)
                continue;
            const int64_t px = int64_t(FX) + int64_t(lts) * tx;
            const int64_t py = int64_t(FY) + int64_t(lts) * ty;
            FLowMapServer->DrawTile(SlotVisible(px, py, lts), tx, ty, FLowZoom, FLowBaseTile,
                TRectF { double(px), double(py), double(px + lts), double(py + lts) });
        }
    if (GetTickCountMs() - t > LowPassBudgetMs) {
        FLowMapServer->SetTileServer(tsNone);
        FLowMapServer->ClearCache();
    }
}

void TNativeMapControl::DrawTilePass(int32_t tx0, int32_t ty0, bool gesture)
{
    // 9.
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
    if (!gesture || mainVector)
        FMapServer->setDirectLoadLocalTile(true);
    const bool zoomAnim = FMapAnimation == maZoom;
    const int32_t directTime = DirectTileLoadTime;
    // 10. The centre slot comes last.
    const int32_t ts = FTileSize;
    const int32_t worldTile = FWorldInfo->TileSize();
    const int32_t scaledTile = FWorldInfo->ScaleTileSize();
    for (auto it = FTileSort.rbegin(); it != FTileSort.rend(); ++it) {
        const int32_t tx = tx0 + it->X;
        const int32_t ty = ty0 + it->Y;
        if (!((FZoom == 0 && tx == 0 && ty == 0) || (tx >= 0 && ty >= 0 && tx < maxOfZoom && ty < maxOfZoom)))
            continue;
        // 10.1
        const int64_t px = int64_t(FX) + int64_t(ts) * tx;
        const int64_t py = int64_t(FY) + int64_t(ts) * ty;
        const TRectF rect { double(px), double(py), double(px + worldTile), double(py + worldTile) };
        const bool visible = SlotVisible(px, py, worldTile);
        FDisplayMapTiles->setTile(tx, ty, TILE_REQUESTED);
        // 10.2
        if (mainCanDraw) {
            ++FRequestTiles;
            FMapServer->DrawTile(visible, tx, ty, FZoom, scaledTile, rect);
            if (FMapServer->TileOK()) {
                FDisplayMapTiles->setTile(tx, ty, TILE_SHOWN);
                ++FDrawTiles;
            }
        }
        // 10.3
        if (!gesture)
            FMapServer->setDirectLoadLocalTile(GetTickCountMs() - t < uint32_t(directTime));
        // 10.4 Overlays skipped for time still count as requested.
        bool skipRest = false;
        for (const auto& overlay : FOverlays) {
            TNativeMapServer* s = overlay->Server();
            if (!s)
                continue;
            const bool inRange = overlay->Visible() && overlay->MinZoom() <= FZoom && FZoom <= overlay->MaxZoom();
            if (!inRange || !ServerCanDraw(s))
                continue;
            ++FRequestTiles;
            if (skipRest)
                continue;
            s->setDirectLoadLocalTile(!zoomAnim && IsVectorServer(s));
            t = GetTickCountMs();
            FOverlayServer = s;
            s->DrawTile(visible, tx, ty, FZoom, scaledTile, rect);
            if (s->TileOK())
                ++FDrawTiles;
            if (FMapServer->DirectLoadLocalTile())
                s->setDirectLoadLocalTile(!zoomAnim && GetTickCountMs() - t < uint32_t(directTime));
            if (GetTickCountMs() - t > OverlaySlotBudgetMs)
                skipRest = true;
        }
    }
}

bool TNativeMapControl::SlotVisible(int64_t px, int64_t py, int32_t side) const
{
    return px < _Width && px + side > 0 && py < _Height && py + side > 0;
}

void TNativeMapControl::DrawCopyright()
{
    const QString text = CopyrightTile();
    if (text.isEmpty())
        return;
    TQVBitmapCanvas& canvas = FQVCanvas->Canvas();
    const TQVCanvasState saved = canvas.SaveState();
    QFont font = FCopyrightFont;
    font.setPixelSize(std::max(1, font.pixelSize() > 0 ? font.pixelSize() : Round(font.pointSizeF())));
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    canvas.Font = font;
    canvas.Fill.Kind = TBrushKind::Solid;
    canvas.Fill.Color = FCopyrightColor;
    canvas.Fill.Bitmap = QImage();
    canvas.SetMatrix(QTransform());
    const QRectF box(FXCopyrightTile, FYCopyrightTile, FCopyrightWidth + 4, std::max(FCopyrightHeight, 1));
    canvas.FillText(box, text, false, 1.0f, TTextAlign::Leading, TTextAlign::Leading);
    canvas.RestoreState(saved);
}

void TNativeMapControl::EndFrame(bool complete, bool moving, bool coastEnded, bool gesture)
{
    // 16.1 A move of the shapes has ended: the end-of-move messages go out
    // (the drawing lock of the pass would hold them back, so it is opened
    // for the call).
    if (FShapesGroup && FShapesGroup->isMoving && FSpeed == 0 && !FMouseDown) {
        FShapesGroup->isMoving = FMapAnimation != maNone && !gesture;
        UnlockDraw();
        UpdateBounds(true);
        LockDraw();
        const TLatLng centre = FromXYToLatLng(FAlfWidth, FAlfHeight);
        FLatitude = centre.Lat;
        Flongitude = centre.Lng;
        moving = true;
    }
    // 16.2
    if (moving || FLastAction == laZoomPlus || FLastAction == laZoomMoins || FInMouseWheel) {
        NotifyObservers(QV_MAP_MOVE, nullptr);
        ++FDoRepaint;
    } else if (!FMouseDown
        && (coastEnded || FLastAction == laZoomPlus || FLastAction == laZoomMoins || FLastAction == laPan)) {
        NotifyObservers(QV_MAP_ENDMOVE, nullptr);
    }
    // 16.3
    if (FLastAction == laZoomAnim || FLastAction == laPan || coastEnded) {
        if (complete)
            FLastAction = laNone;
    } else {
        FLastAction = laNone;
    }
    // 16.4
    FZoomChanged = false;
    FScreenComplete = complete && FMapAnimation == maNone;
    // 16.5
    if (complete) {
        if (auto handler = OnCompleteTiles)
            handler(this);
        if (FOffScreen) {
            FOffScreen = false;
            OnCompleteTiles = FSaveOnCompleteTiles;
        }
    }
}
