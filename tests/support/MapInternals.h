// The map control with its internals readable and a few protected steps
// callable: the one place tests and benchmarks reach inside the control.
#pragma once

#include "TestSupport.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeTileServer.h"

#include <cstdint>
#include <vector>

class TMapInternals : public RAVEvezorOvo {
public:
    using RAVEvezorOvo::RAVEvezorOvo;

    // Shows the control at the given size and waits for its first paint.
    bool ShowAndPaint(int w = 640, int h = 480)
    {
        SetSize(w, h);
        show();
        return PumpUntil([this] { return !FLife.FirstPaintPending; });
    }

    // The parts of the control's state, read only.
    const TMapView& View() const { return FView; }
    const TMapAnimations& Animations() const { return FAnim; }
    const TMapPointer& Pointer() const { return FPointer; }
    const TMapPointerMachine& Input() const { return FInput; }
    const TMapLowResolution& Low() const { return FLow; }
    const TMapFrame& Frame() const { return FFrame; }
    const TMapLife& Life() const { return FLife; }
    const TMapAttribution& Attribution() const { return FCopyright; }

    // Owned objects.
    TNativeMapServer* MapServer() const { return FMapServer.get(); }
    TNativeMapServer* LowMapServer() const { return FLowMapServer.get(); }
    TThreadedTimer* MainTimer() const { return FThreadedTimer.get(); }
    TThreadedTimer* PumpTimer() const { return FThreadedPumpRotation.get(); }
    TQvNotify* Notify() const { return FNotify.get(); }
    TDisplayMapTiles* Grid() const { return FDisplayMapTiles.get(); }
    const QImage& BackBuffer() const { return FQVCanvas->Bitmap(); }

    // Single fields, by the names the tests use.
    int32_t MapActive() const { return FLife.PauseDepth; }
    int32_t DoRepaint() const { return FFrame.RepaintRequests; }
    bool LimitBoxFlag() const { return FView.LimitBoxHit; }
    int32_t CopyrightFontSize() const { return FCopyright.Font.pixelSize(); }
    int32_t LowZoom() const { return FLow.Zoom; }
    int32_t LowTileSize() const { return FLow.TileSize; }
    TPoint LowStart() const { return FLow.Origin; }
    TMapAnimation MapAnimation() const { return FAnim.Running; }
    int32_t HalfWidth() const { return FView.HalfWidth; }
    int32_t HalfHeight() const { return FView.HalfHeight; }
    const std::vector<TPoint>& TileSort() const { return FView.Spiral; }
    int32_t MaxX() const { return FView.MaxX; }
    int32_t MaxY() const { return FView.MaxY; }
    int32_t X() const { return FView.X; }
    int32_t Y() const { return FView.Y; }
    int32_t X0() const { return FView.X; }
    int32_t Y0() const { return FView.Y; }
    bool ValidMap() const { return FFrame.BufferValid; }
    void setValidMap(bool v) { FFrame.BufferValid = v; }
    bool ScreenComplete() const { return FFrame.ScreenComplete; }
    bool Zooming() const { return FAnim.Zoom.Showing; }
    TLastAction LastAction() const { return FFrame.LastAction; }
    void setLastAction(TLastAction v) { FFrame.LastAction = v; }
    int32_t IncAngle() const { return FAnim.Turn.Step; }
    bool AnimAngle() const { return FAnim.Turn.Running; }
    int32_t Speed() const { return FCoast.Speed; }
    TPoint Vector() const { return FCoast.Vector; }
    bool PrechargingScreen() const { return FLow.Precharged; }
    int32_t CopyrightX() const { return FCopyright.X; }
    int32_t CopyrightY() const { return FCopyright.Y; }
    int32_t CopyrightWidth() const { return FCopyright.Width; }
    int32_t CopyrightHeight() const { return FCopyright.Height; }
    bool MouseIsDown() const { return FInput.Down(); }
    bool DragStarted() const { return FInput.MapDragged(); }
    bool DragRectOpen() const { return FInput.RectOpen(); }
    bool DraggableField() const { return FSettings.Draggable; }
    bool GestureRuns() const { return FInput.GestureRuns(); }
    bool EndZoom() const { return FInput.GestureEnded(); }
    int32_t MouseX() const { return FPointer.X; }
    int32_t MouseY() const { return FPointer.Y; }
    int32_t CurrentTileSize() const { return FView.TileSize; }

    // The position under a pixel of the control, and the pixel of a position.
    TLatLng At(int x, int y) { return FromXYToLatLng(x, y); }
    TPointF PixelOf(const TLatLng& p) const
    {
        int64_t wx = 0, wy = 0;
        FWorldInfo->LatLngToWorldXY(p.Lat, p.Lng, wx, wy);
        return { double(wx + FView.X), double(wy + FView.Y) };
    }
    // The tile of the world pixel under view point (px, py).
    TPoint TileAt(int32_t px, int32_t py) const
    {
        const int32_t ts = TileSize();
        auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        return TPoint { int32_t(floorDiv(int64_t(px) - FView.X, ts)), int32_t(floorDiv(int64_t(py) - FView.Y, ts)) };
    }

    // Protected steps.
    void CallZoomAround(const TLatLng& at, int32_t newZoom) { ZoomAround(at, newZoom); }
    void MainTick() { MainTimerTick(this); }
    void PumpTick() { PumpTimerTick(this); }
    void CallTimers() { ProcessMessages(); }
    bool CallPinchZoomStep(
        int32_t last, int32_t next, TLatLng& start, const TLatLng& anchor, int32_t zoom, int32_t base)
    {
        return PinchZoomStep(last, next, start, anchor, zoom, base);
    }
    void CallGroupLoaded(TObject* sender) { GroupLoaded(sender); }
    void CallFitBoundsOf(TObject* sender) { FitBoundsOf(sender); }
    void Gesture(const TGestureEventInfo& info)
    {
        bool handled = false;
        GestureEvent(info, handled);
    }
    // One event of a pinch (finger spread in pixels) centred at `at`.
    void PinchEvent(TGestureFlags flags, int32_t distance, TPointF at = { 320, 240 })
    {
        TGestureEventInfo g;
        g.GestureID = igiZoom;
        g.Flags = flags;
        g.Location = at;
        g.Distance = distance;
        Gesture(g);
    }
    bool PointIn(float x, float y) { return PointInObject(x, y); }
    void CallPaint() { repaint(); }

    // Starts coasting as a drag release does.
    void StartCoasting(TPoint vector, int32_t speed)
    {
        FCoast.Vector = vector;
        FCoast.Speed = speed;
        FCoast.Clock = GetTickCountMs();
        WakeMainTick();
    }
    // A redraw now, as the 50 ms handler and the platform's paint make it.
    void Redraw()
    {
        FFrame.BufferValid = false;
        repaint();
    }
    // The next paint redraws the back buffer instead of only showing it.
    void ForceRedraw() { FFrame.BufferValid = false; }
    // The shapes of the last frame wait for their next part.
    bool PartPending() const { return FFrame.PartPending; }
    // A tile of the view's zoom arrived from the main server.
    void TileArrived(int32_t x, int32_t y) { OnLoadTileHandler(nullptr, x, y, FView.Zoom, TTileArrival::Shown); }
};

// No download thread of the server has a job queued or in progress.
inline bool ServerIdle(TNativeMapServer* server)
{
    for (int i = 0; i < 4; ++i) {
        TThreadTilePool* pool = server->ThreadTilePool(i);
        if (pool && (pool->Count() > 0 || !pool->InProgressUrl().isEmpty()))
            return false;
    }
    return true;
}
