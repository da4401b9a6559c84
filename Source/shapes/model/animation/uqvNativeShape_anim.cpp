// The animations shapes carry: the base, the hint's auto-hide and the
// waiting bar of a marker whose picture is still loading; and one step of a
// shape's animation in its group's stepping pass.
#include "uqvNativeShape_anim.h"
#include "qvThreads.h"
#include "uqvGraphics.h"
#include "uqvNativeShape_base.h"
#include "uqvNativeShape_host.h"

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

TQVAnimationAutoHide::TQVAnimationAutoHide(uint32_t)
    : TQVAnimationShape(0)
{
}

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
    const int32_t x0 = rect.Left + 4 * FStep;
    XYPoints = { TPoint { rect.Left, rect.Top + 11 }, TPoint { rect.Right, rect.Top + 11 },
        TPoint { rect.Right, rect.Top + 22 }, TPoint { rect.Left, rect.Top + 22 },
        TPoint { rect.Left, rect.Top + 11 } };
    // Outline and fill in one colour each and both at Opacity, whatever pen
    // and fill opacity the shapes drawn before left on the surface (a moving
    // map draws polygons without fill, which would leave the bar without
    // one); both come back afterwards.
    TQVStrokeBrush& pen = canvas->Pen();
    const TAlphaColor penColor = pen.Color;
    const float fillOpacity = canvas->FillOpacity();
    canvas->setFillOpacity(Opacity);
    pen.Color = BackgroundColor;
    canvas->AlphaBlendPolygon(XYPoints, BackgroundColor, Opacity);
    canvas->Brush().Kind = TBrushKind::Solid;
    XYPoints = { TPoint { x0, rect.Top + 11 }, TPoint { x0 + 8, rect.Top + 11 }, TPoint { x0 + 8, rect.Top + 22 },
        TPoint { x0, rect.Top + 22 }, TPoint { x0, rect.Top + 11 } };
    pen.Color = Color;
    canvas->AlphaBlendPolygon(XYPoints, Color, Opacity);
    pen.Color = penColor;
    canvas->setFillOpacity(fillOpacity);
}

// ---------------------------------------------------------------------------
// One step in a group's pass

bool StepShapeAnimation(TQVShape* shape, uint32_t now)
{
    TQVAnimationShape* anim = shape ? shape->Animation() : nullptr;
    if (!anim || anim->Stop || now - anim->LastTick() <= anim->Timing())
        return false;
    const std::weak_ptr<bool> shapeAlive = shape->AliveToken();
    const std::weak_ptr<bool> animAlive = anim->AliveToken();
    // Still the shape's animation: neither freed nor replaced by a handler.
    auto attached = [&] { return !shapeAlive.expired() && !animAlive.expired() && shape->Animation() == anim; };
    // A move marks the group for a repaint only when the shape shows at its
    // new place: one that leaves the view must still have its old place
    // painted over.
    const bool shownBefore = shape->ShowOnMap(false);
    const double lat = shape->Latitude();
    const double lng = shape->Longitude();
    anim->StepAnimation();
    if (shapeAlive.expired())
        return true;
    if (TQVShapeGroupHost* group = shape->GroupHost();
        group && shownBefore && (shape->Latitude() != lat || shape->Longitude() != lng))
        group->setModified(true);
    if (!attached())
        return true;
    if (anim->OnAnimation) {
        auto handler = anim->OnAnimation;
        handler(shape);
        if (!attached())
            return true;
    }
    anim->setLastTick(now);
    if (anim->MaxAnimation() == 0)
        return true; // unlimited
    anim->setMaxAnimation(anim->MaxAnimation() - 1);
    if (anim->MaxAnimation() > 0)
        return true;
    // The last step: detached before the end event, whose handler may free
    // the shape or give it a new animation; freed after it.
    const std::unique_ptr<TQVAnimationShape> ended = shape->TakeAnimation();
    if (ended->OnEndAnimation) {
        auto handler = ended->OnEndAnimation;
        handler(shape);
    }
    return true;
}
