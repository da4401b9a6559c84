// The pointer and gesture state machine's transitions.
#include "uqvNativeMapControl_pointer.h"

// Records the press tick and position three times over: FDownTime and FDownPos start the coasting
// window, FPressPos is the click-tolerance origin, and FOffset is where the next map step is
// measured from. TakePressBack then turns Up into Pressed and DragLost back into Dragging, so
// pressing again during a lost drag resumes that drag; a press in Pressed or Dragging keeps its
// phase.
void TMapPointerMachine::Press(TPoint at, uint32_t now)
{
    FDownTime = now;
    FDownPos = at;
    FPressPos = at;
    FOffset = at;
    TakePressBack();
}

void TMapPointerMachine::LosePress()
{
    if (FPhase == TPressPhase::Pressed)
        FPhase = TPressPhase::Up;
    else if (FPhase == TPressPhase::Dragging)
        FPhase = TPressPhase::DragLost;
}

void TMapPointerMachine::TakePressBack()
{
    if (FPhase == TPressPhase::Up)
        FPhase = TPressPhase::Pressed;
    else if (FPhase == TPressPhase::DragLost)
        FPhase = TPressPhase::Dragging;
}

void TMapPointerMachine::StartMapDrag()
{
    if (FPhase == TPressPhase::Pressed)
        FPhase = TPressPhase::Dragging;
}

bool TMapPointerMachine::EndMapDrag()
{
    if (!MapDragged())
        return false;
    // After the release's LosePress the phase is DragLost, which lands in Up here; a Dragging
    // phase that was never lost falls back to Pressed.
    FPhase = FPhase == TPressPhase::Dragging ? TPressPhase::Pressed : TPressPhase::Up;
    return true;
}

bool TMapPointerMachine::TakeMove(uint32_t now)
{
    // The unsigned difference also holds across a tick wrap: last 4294967290, now 10 gives 16,
    // under 20, so that move is skipped.
    if (now - FLastMove < PointerMoveIntervalMs)
        return false;
    FLastMove = now;
    return true;
}

void TMapPointerMachine::Followed(TPoint at, uint32_t now)
{
    FOffset = at;
    // Coasting measures only the last window of the drag.
    if (now - FDownTime > PointerCoastWindowMs) {
        FDownPos = at;
        FDownTime = now;
    }
}

void TMapPointerMachine::HoldStill(TPoint at)
{
    FOffset = at;
    FDownPos = at;
}

TReleaseKind TMapPointerMachine::ReleaseAt(TPoint at, uint32_t now) const
{
    TReleaseKind kind;
    kind.Click = PointerApart(at.X, FPressPos.X) < PointerClickTolerance
        && PointerApart(at.Y, FPressPos.Y) < PointerClickTolerance;
    // Long needs Click as well: a press held 600 ms but released 10 pixels away is neither.
    kind.Long = kind.Click && now - FDownTime >= PointerLongClickMs;
    return kind;
}

TCoastStart TMapPointerMachine::CoastAtRelease(TPoint at, uint32_t now, const TCoastRules& rules)
{
    TCoastStart coast;
    // FDownTime is set to 0 once a window is measured, which fails this test until the next Press.
    // Speed is the window's length in ms (0 for no movement), and MaxSpeed then caps it: a 120 ms
    // window with the default 50 gives 50.
    if (rules.Draggable && FDownTime > rules.Threshold) {
        coast.Measured = true;
        coast.Vector = { PointerDiff(at.X, FDownPos.X), PointerDiff(at.Y, FDownPos.Y) };
        coast.Speed = coast.Vector == TPoint { 0, 0 } ? 0 : int32_t(std::min<uint32_t>(now - FDownTime, INT32_MAX));
        FDownTime = 0;
    }
    // Without dragging nothing was measured: the speed is 0 already.
    if (!rules.Inertia || rules.LimitHit)
        coast.Speed = 0;
    coast.Speed = std::min(coast.Speed, rules.MaxSpeed);
    return coast;
}

bool TMapPointerMachine::Spans(TPoint at) const
{
    // Strictly more than 5 on both axes, while a click needs less than 5, so an offset of exactly
    // 5 on an axis is neither.
    return PointerApart(at.X, FPressPos.X) > PointerClickTolerance
        && PointerApart(at.Y, FPressPos.Y) > PointerClickTolerance;
}

bool TMapPointerMachine::TakeDblClickRelease()
{
    if (!FDblClickPending)
        return false;
    FDblClickPending = false;
    return true;
}

void TMapPointerMachine::OpenRect(TLatLng corner)
{
    FRectOpen = true;
    FRectCorner = corner;
}

void TMapPointerMachine::GestureBegins()
{
    // Called while Running or Restarted, the phase stays as it is.
    if (FGesture == TGesturePhase::None)
        FGesture = TGesturePhase::Running;
    else if (FGesture == TGesturePhase::Ended)
        FGesture = TGesturePhase::Restarted;
}

void TMapPointerMachine::GestureStops()
{
    if (FGesture == TGesturePhase::Running)
        FGesture = TGesturePhase::None;
    else if (FGesture == TGesturePhase::Restarted)
        FGesture = TGesturePhase::Ended;
}

void TMapPointerMachine::Settle()
{
    // While a gesture runs this does nothing; from None or Ended it lands in Ended and clears the
    // pinch and turn flags, so the next release is taken by ReleaseAfterGesture.
    if (GestureRuns())
        return;
    LosePress();
    FGesture = TGesturePhase::Ended;
    FInPinch = false;
    FInRotation = false;
}

void TMapPointerMachine::ReleaseAfterGesture()
{
    // From None or Running nothing changes.
    if (FGesture == TGesturePhase::Ended)
        FGesture = TGesturePhase::None;
    else if (FGesture == TGesturePhase::Restarted)
        FGesture = TGesturePhase::Running;
}
