// Map control: a frame whose shapes are drawn in parts.
//
// On a shown map at rest, the shapes of a frame (their draw lists and their
// drawing) may take only DrawShapesPartTime of one turn of the event loop.
// A frame that needs more:
//   first    DrawFrame keeps the last whole frame (LastWhole), then draws
//            the tiles and the shapes until the slice has run out; the next
//            part is asked for (PartPending, PartPosted)
//   next     DrawFramePart goes on with the shapes on the same back buffer
//            (nothing cleared, no tile drawn again); another part is asked
//            for while shapes are left
//   last     the shapes-paint event and the attribution, as a frame drawn in
//            one pass ends; the widget is repainted with the whole frame
// Until the last part the widget shows the last whole frame: a paint of the
// platform meanwhile never shows a frame as far as it got.
// Any change between two parts (the view, a repaint request, the back buffer
// made invalid, a change of the set of groups) gives the frame up: the next
// paint draws a whole frame anew. Moving maps, gestures, zoom effects,
// off-screen renders and secondary views draw their frames in one pass.
#include "uqvNativeMapControl.h"

#include "qvThreads.h"
#include "uqvMapUtil_http.h"
#include "uqvNativeTileServer.h"

uint32_t TNativeMapControl::ShapesPartSlice(bool gesture) const
{
    const int32_t slice = DrawShapesPartTime.load();
    if (slice <= 0 || FLife.OffScreen || gesture || FInput.GestureRuns() || FCoast.Speed > 0 || FAnim.Running != maNone
        || FAnim.Zoom.Showing || FFrame.InPaintViews || FFrame.PartsDropped >= TMapFrame::PartsDroppedMax)
        return 0;
    if (!FShapesGroup || FShapesGroup->isMoving() || FShapesGroup->MasterGroup())
        return 0;
    return uint32_t(slice);
}

std::vector<double> TNativeMapControl::PartViewStamp() const
{
    return { double(FView.X), double(FView.Y), double(FView.Zoom), double(FView.ZoomScaleFactor),
        double(FView.TileSize), double(FView.Width), double(FView.Height), double(RotationAngle()),
        double(FQVCanvas->Bitmap().width()), double(FQVCanvas->Bitmap().height()) };
}

void TNativeMapControl::PostFramePart()
{
    if (FFrame.PartPosted)
        return;
    FFrame.PartPosted = true;
    RunOnMainThreadAfterTimers([this, alive = FLife.Alive] {
        if (*alive)
            DrawFramePart();
    });
}

bool TNativeMapControl::FramePartCanGoOn() const
{
    if (IsDestroying() || FLife.Destroying || FLife.OffScreen || !FMapServer || FMapServer->Pause() || !FShapesGroup)
        return false;
    if (!ParentControl() || !FLife.Foreground || !CanDraw() || FFrame.InPaint)
        return false;
    if (!FFrame.BufferValid || FFrame.Resized || FFrame.RepaintRequests != FFrame.PartRepaints)
        return false;
    if (FInput.GestureRuns() || FCoast.Speed > 0 || FAnim.Running != maNone || FAnim.Zoom.Showing)
        return false;
    return FFrame.PartView == PartViewStamp() && FShapesGroup->PartCanGoOn();
}

void TNativeMapControl::DrawFramePart()
{
    QV_ASSERT_MAIN_THREAD();
    FFrame.PartPosted = false;
    if (!FFrame.PartPending)
        return;
    if (!FramePartCanGoOn()) {
        // Given up: the next paint draws the whole frame again.
        FFrame.PartPending = false;
        if (FShapesGroup)
            FShapesGroup->DropPart();
        if (IsDestroying() || FLife.Destroying)
            return;
        ++FFrame.PartsDropped;
        FFrame.BufferValid = false;
        Repaint();
        return;
    }
    {
        TDrawLock lock(*this);
        TFlagScope painting(FFrame.InPaint);
        if (!FQVCanvas->BeginUpdate()) {
            FFrame.PartPending = false;
            FShapesGroup->DropPart();
            FFrame.BufferValid = false;
            Repaint();
            return;
        }
        // The scene closes however the part ends (a paint handler may throw).
        struct TSceneEnd {
            TQVCanvas* Canvas;
            ~TSceneEnd() { Canvas->EndUpdate(); }
        } sceneEnd { FQVCanvas.get() };
        if (!FShapesGroup->DrawPart(false, ShapesPartSlice(false))) {
            FFrame.PartView = PartViewStamp();
            FFrame.PartRepaints = FFrame.RepaintRequests;
            PostFramePart();
            return;
        }
        FFrame.PartPending = false;
        FFrame.PartsDropped = 0;
        EndShapes();
    }
    // The frame is whole: the widget shows it.
    Repaint();
}
