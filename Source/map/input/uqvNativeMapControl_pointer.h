// The map control's pointer and gesture state machine: one press cycle and
// the touch gestures, as phases, with the times and positions they are
// measured from. It knows nothing of the control: the control's input code
// tells it what happened and acts on what it answers (uqvNativeMapControl_
// input*.cpp), so its transitions are tested alone.
//
// Press cycle (TPressPhase):
//   Up --Press--> Pressed --StartMapDrag--> Dragging
//   Pressed --LosePress--> Up;  Dragging --LosePress--> DragLost
//     (the pointer left the control, a gesture took over: the drag's end is
//     owed to the next release)
//   DragLost --Press--> Dragging;  Up/DragLost --TakePressBack--> Pressed/Dragging
//     (a pinch whose events stopped gives the press back)
//   a release: LosePress, then EndMapDrag (unless the release belongs to a
//     double click, which only swallows it) -> Up
// Beside the phase, a press may draw a drag rectangle (OpenRect .. CloseRect,
// closed only by a release) and a double click marks the next release to
// be swallowed.
//
// Gestures (TGesturePhase):
//   None --GestureBegins--> Running --GestureStops--> None --Settle--> Ended
//   Ended --ReleaseAfterGesture--> None  (that release only gives the map
//     its dragging back)
//   Ended --GestureBegins--> Restarted: a gesture runs and the last one's
//     end still waits for its release; it stops into Ended, and a release
//     meanwhile makes it Running.
#pragma once

#include "qvTypes.h"
#include "uqvGraphics.h"

#include <cstdint>

// a - b, saturated; and how far apart a and b are (pointer coordinates).
inline int32_t PointerDiff(int32_t a, int32_t b) { return QVSaturate(int64_t(a) - b); }
inline int64_t PointerApart(int32_t a, int32_t b)
{
    const int64_t d = int64_t(a) - b;
    return d < 0 ? -d : d;
}

// A move is handled at most every 20 ms.
inline constexpr uint32_t PointerMoveIntervalMs = 20;
// Press and release less than 5 pixels apart on both axes make a click; a
// drag rectangle must span more than 5 on both to count.
inline constexpr int32_t PointerClickTolerance = 5;
// A click held this long or longer is a long click.
inline constexpr uint32_t PointerLongClickMs = 501;
// Length of a coasting window; a dragged shape also moves only after it.
inline constexpr uint32_t PointerCoastWindowMs = 150;
// A gesture counts as over this long after its last zoom step.
inline constexpr uint32_t GestureEndMs = 500;

enum class TPressPhase : uint8_t {
    Up, // no press under way
    Pressed, // a press; the map has not followed it
    Dragging, // a press drags the map (its drag start was sent)
    DragLost, // the press ended without a release while it dragged the map
};

enum class TGesturePhase : uint8_t {
    None, // no gesture, none waiting for its release
    Running, // a pinch or a turn is under way
    Ended, // a gesture ended: the next release only gives dragging back
    Restarted, // a gesture runs while the last one's end waits for its release
};

// What a release is, from where and when it happened.
struct TReleaseKind {
    bool Click = false; // less than the tolerance from the press on both axes
    bool Long = false; // a click held PointerLongClickMs or longer
};

// What allows coasting at a release.
struct TCoastRules {
    bool Draggable = true; // the map follows the pointer
    bool Inertia = true; // the map coasts after a drag
    bool LimitHit = false; // a position was clamped to the limit box
    uint32_t Threshold = 16; // a release coasts only when its press tick lies above this
    int32_t MaxSpeed = 50; // longest coasting duration, ms
};

// The coasting a release starts: the movement of the last coasting window
// over its length.
struct TCoastStart {
    bool Measured = false; // the window was measured (Vector and the clock apply)
    TPoint Vector; // pixels
    int32_t Speed = 0; // ms; 0: no coasting
};

class TMapPointerMachine {
public:
    // ------------------------------------------------------------ press
    TPressPhase Phase() const { return FPhase; }
    // A press is under way: moves are press moves.
    bool Down() const { return FPhase == TPressPhase::Pressed || FPhase == TPressPhase::Dragging; }
    // The map is dragged (its drag start sent, its end not yet).
    bool MapDragged() const { return FPhase == TPressPhase::Dragging || FPhase == TPressPhase::DragLost; }
    // A press at `at` (unscaled control pixels) at tick now.
    void Press(TPoint at, uint32_t now);
    // The press ends without a release, or before the release's own steps.
    void LosePress();
    // A pinch whose events stopped: the press is under way again.
    void TakePressBack();
    // The map starts following the press.
    void StartMapDrag();
    // At a release: true when a map drag ends (its end event is due).
    bool EndMapDrag();

    // ------------------------------------------------------------ moves
    // A move at tick now is handled: at most one per PointerMoveIntervalMs.
    bool TakeMove(uint32_t now);
    // What the map moves by when it follows the pointer to `at`.
    TPointF StepTo(TPoint at) const { return { double(at.X) - FOffset.X, double(at.Y) - FOffset.Y }; }
    // The map followed the pointer to `at`; only the last coasting window
    // of the drag is measured.
    void Followed(TPoint at, uint32_t now);
    // The map does not follow this move: the release must neither catch up
    // with it nor coast by it.
    void HoldStill(TPoint at);
    // A coasting window has passed since the press (a dragged shape moves).
    bool CoastWindowPassed(uint32_t now) const { return now - FDownTime > PointerCoastWindowMs; }
    // Coasting moved the view: the next step is measured from there.
    void MeasureFrom(TPoint at) { FOffset = at; }

    // ---------------------------------------------------------- release
    // Click or long click at `at`, tick now.
    TReleaseKind ReleaseAt(TPoint at, uint32_t now) const;
    // The coasting a release at `at` starts. A measured window is not
    // measured again: a second release without a press does not coast.
    TCoastStart CoastAtRelease(TPoint at, uint32_t now, const TCoastRules& rules);
    // The press is more than the tolerance from `at` on both axes.
    bool Spans(TPoint at) const;
    // A double click: the release that follows is swallowed.
    void DoubleClicked() { FDblClickPending = true; }
    bool DblClickPending() const { return FDblClickPending; }
    // True (once) when this release belongs to a double click.
    bool TakeDblClickRelease();

    // --------------------------------------------------- drag rectangle
    void OpenRect(TLatLng corner);
    void CloseRect() { FRectOpen = false; }
    bool RectOpen() const { return FRectOpen; }
    TLatLng RectCorner() const { return FRectCorner; }

    // ---------------------------------------------------------- gestures
    TGesturePhase Gesture() const { return FGesture; }
    bool GestureRuns() const { return FGesture == TGesturePhase::Running || FGesture == TGesturePhase::Restarted; }
    // A gesture ended and its release has not come.
    bool GestureEnded() const { return FGesture == TGesturePhase::Ended || FGesture == TGesturePhase::Restarted; }
    void GestureBegins();
    void GestureStops();
    // After a gesture event: a gesture that no longer runs has ended (the
    // press is lost, no pinch or turn is under way).
    void Settle();
    // The release after a gesture.
    void ReleaseAfterGesture();
    // Pinches and turns begun and not ended (both may run at once).
    bool InPinch() const { return FInPinch; }
    void setInPinch(bool value) { FInPinch = value; }
    bool InRotation() const { return FInRotation; }
    void setInRotation(bool value) { FInRotation = value; }
    // A pinch event at tick now; a running gesture whose events stopped
    // for GestureEndMs is over.
    void PinchEvent(uint32_t now) { FLastPinchEvent = now; }
    bool PinchTimedOut(uint32_t now) const { return GestureRuns() && now - FLastPinchEvent > GestureEndMs; }
    uint32_t PinchEndDue() const { return FLastPinchEvent + GestureEndMs + 1; }

    // Gesture data: whether the platform took the touch gestures, the
    // re-entry guard of a pinch event, the finger spread at the last level
    // step, the turn at the last rotate event (radians).
    bool Registered = false;
    bool InPinchEvent = false;
    int32_t LastDistance = 0;
    double LastAngle = 0;

private:
    TPressPhase FPhase = TPressPhase::Up;
    uint32_t FLastMove = 0; // tick of the last handled move
    uint32_t FDownTime = 0; // start of the coasting window; 0 once coasting was measured
    TPoint FDownPos; // start of the coasting window
    TPoint FPressPos; // where the press began (click tolerance)
    TPoint FOffset; // position the next step of the map is measured from
    bool FDblClickPending = false; // the next release belongs to a double click
    bool FRectOpen = false; // a drag rectangle is drawn
    TLatLng FRectCorner; // its first corner
    TGesturePhase FGesture = TGesturePhase::None;
    bool FInPinch = false;
    bool FInRotation = false;
    uint32_t FLastPinchEvent = 0;
};
