// The animations shapes carry: the base, the hint's auto-hide and the
// waiting bar of a marker whose picture is still loading.
#include "qvThreads.h"
#include "uqvGraphics.h"
#include "uqvNativeShape_base.h"

// Stores the step limit as given and records the start tick that timed steps measure from.
TQVAnimationShape::TQVAnimationShape(uint32_t value)
    : FMaxAnimation(value)
    , FStartTick(GetTickCountMs())
{
}

void TQVAnimationShape::setShape(TQVShape* value)
{
    FShape = value;
    if (value)
        AttachAnimation();
}

// The argument is ignored: the base always gets 0, and the shape is hidden by time alone.
TQVAnimationAutoHide::TQVAnimationAutoHide(uint32_t)
    : TQVAnimationShape(0)
{
}

// Does nothing until more than FMaxTiming ticks have passed since construction, then hides the
// shape.
void TQVAnimationAutoHide::StepAnimation()
{
    if (GetTickCountMs() - FStartTick <= FMaxTiming)
        return;
    if (FShape)
        FShape->setVisible(false);
    FMaxAnimation = 1; // this pass ends the animation
}

TQVAnimationGraphicWait::TQVAnimationGraphicWait(uint32_t value)
    : TQVAnimationShape(value)
{
    FTiming = 250;
}

void TQVAnimationGraphicWait::StepAnimation()
{
    if (!FShape)
        return;
    // FStep bounces between 0 and 6: at 6 the delta turns to -1, at 0 to +1, so it runs
    // 0,1,…,6,5,…,0.
    if (FStep >= 6)
        FDelta = -1;
    else if (FStep <= 0)
        FDelta = 1;
    FStep += FDelta;
    FShape->Update();
}

void TQVAnimationGraphicWait::DrawAnimation(TQVCanvas* canvas, TRect& rect)
{
    if (!canvas)
        return;
    // The moving bar's left edge is Left plus 0 to 24; being 8 wide, it stays within Left to
    // Left+32.
    const int32_t x0 = rect.Left + 4 * FStep;
    XYPoints = { TPoint { rect.Left, rect.Top + 11 }, TPoint { rect.Right, rect.Top + 11 },
        TPoint { rect.Right, rect.Top + 22 }, TPoint { rect.Left, rect.Top + 22 },
        TPoint { rect.Left, rect.Top + 11 } };
    canvas->AlphaBlendPolygon(XYPoints, BackgroundColor, Opacity);
    canvas->Brush().Kind = TBrushKind::Solid;
    // Drawn after the full-width band so the bar sits on top of it.
    XYPoints = { TPoint { x0, rect.Top + 11 }, TPoint { x0 + 8, rect.Top + 11 }, TPoint { x0 + 8, rect.Top + 22 },
        TPoint { x0, rect.Top + 22 }, TPoint { x0, rect.Top + 11 } };
    canvas->AlphaBlendPolygon(XYPoints, Color, Opacity);
}
