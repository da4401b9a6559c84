// The map control's pointer and gesture state machine alone: the press
// cycle's phases, clicks against drags, long clicks, double clicks, the
// drag rectangle, coasting at a release, the move throttle and the gesture
// phases of pinches and turns.
#include "uqvNativeMapControl_pointer.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// One step of a press cycle, as the control tells the machine.
enum class PointerStep { Press, StartDrag, Lose, TakeBack, EndDrag };

// Press always lands at (10,10) at time 1000, so the phase tables below depend only on the order
// of steps, never on positions or times.
void ApplyPointerStep(TMapPointerMachine& m, PointerStep step)
{
    switch (step) {
    case PointerStep::Press:
        m.Press({ 10, 10 }, 1000);
        break;
    case PointerStep::StartDrag:
        m.StartMapDrag();
        break;
    case PointerStep::Lose:
        m.LosePress();
        break;
    case PointerStep::TakeBack:
        m.TakePressBack();
        break;
    case PointerStep::EndDrag:
        m.EndMapDrag();
        break;
    }
}

// One step of the gestures.
enum class GestureStep { Begin, Stop, Settle, Release };

// Each step is one call on the machine. Settle is the step that turns a stopped gesture into
// Ended, and Release is what clears the phase back to None.
void ApplyGestureStep(TMapPointerMachine& m, GestureStep step)
{
    switch (step) {
    case GestureStep::Begin:
        m.GestureBegins();
        break;
    case GestureStep::Stop:
        m.GestureStops();
        break;
    case GestureStep::Settle:
        m.Settle();
        break;
    case GestureStep::Release:
        m.ReleaseAfterGesture();
        break;
    }
}

} // namespace

TEST(PointerMachine, PressCyclePhasesFollowTheirSteps)
{
    using P = PointerStep;
    using S = TPressPhase;
    struct Case {
        const char* name;
        std::vector<P> steps;
        S phase;
        bool down;
        bool dragged;
    };
    // Each row starts from a fresh machine, so the rows stay independent. A drag that loses its
    // press keeps MapDragged true in DragLost until EndDrag. A TakeBack with no prior press still
    // yields Pressed and Down.
    const Case cases[] = {
        { "at rest", {}, S::Up, false, false },
        { "press", { P::Press }, S::Pressed, true, false },
        { "press and drag", { P::Press, P::StartDrag }, S::Dragging, true, true },
        { "a drag needs a press", { P::StartDrag }, S::Up, false, false },
        { "press lost", { P::Press, P::Lose }, S::Up, false, false },
        // The drag's end is owed to the next release.
        { "drag lost", { P::Press, P::StartDrag, P::Lose }, S::DragLost, false, true },
        { "press after a lost drag", { P::Press, P::StartDrag, P::Lose, P::Press }, S::Dragging, true, true },
        { "pinch gives the press back", { P::TakeBack }, S::Pressed, true, false },
        { "release of a drag", { P::Press, P::StartDrag, P::Lose, P::EndDrag }, S::Up, false, false },
        { "drag ends while held", { P::Press, P::StartDrag, P::EndDrag }, S::Pressed, true, false },
        { "a second press changes nothing", { P::Press, P::StartDrag, P::Press }, S::Dragging, true, true },
    };
    for (const Case& c : cases) {
        TMapPointerMachine m;
        for (P step : c.steps)
            ApplyPointerStep(m, step);
        EXPECT_EQ(m.Phase(), c.phase) << c.name;
        EXPECT_EQ(m.Down(), c.down) << c.name;
        EXPECT_EQ(m.MapDragged(), c.dragged) << c.name;
    }
}

// EndMapDrag reports true only when it closes a drag that lost its press. While the button is
// merely held it returns false, and a second call after the drag has ended also returns false.
TEST(PointerMachine, EndMapDragAnswersWhetherADragEnded)
{
    TMapPointerMachine m;
    m.Press({ 0, 0 }, 100);
    EXPECT_FALSE(m.EndMapDrag());
    m.StartMapDrag();
    m.LosePress();
    EXPECT_TRUE(m.EndMapDrag());
    EXPECT_FALSE(m.EndMapDrag());
}

TEST(PointerMachine, ReleaseTellsClickLongClickAndDrag)
{
    struct Case {
        TPoint release;
        uint32_t heldMs;
        bool click;
        bool isLong;
    };
    // The press is at (100,100). A release counts as a click only when it stays under 5 pixels off
    // on each axis: (104,96) is a click, while (105,100) and (100,95) are not. A click becomes
    // long only past 500 ms held, so 500 is short and 501 is long. A far release at 2000 ms is
    // neither.
    const Case cases[] = {
        { { 100, 100 }, 100, true, false },
        { { 104, 96 }, 100, true, false },
        { { 105, 100 }, 100, false, false },
        { { 100, 95 }, 100, false, false },
        { { 100, 100 }, 500, true, false },
        { { 100, 100 }, 501, true, true },
        { { 102, 102 }, 2000, true, true },
        { { 130, 100 }, 2000, false, false },
    };
    for (const Case& c : cases) {
        TMapPointerMachine m;
        m.Press({ 100, 100 }, 5000);
        const TReleaseKind kind = m.ReleaseAt(c.release, 5000 + c.heldMs);
        EXPECT_EQ(kind.Click, c.click) << c.release.X << "," << c.release.Y << " " << c.heldMs;
        EXPECT_EQ(kind.Long, c.isLong) << c.release.X << "," << c.release.Y << " " << c.heldMs;
    }
}

TEST(PointerMachine, DragFollowsFromTheLastFollowedPoint)
{
    TMapPointerMachine m;
    m.Press({ 100, 100 }, 1000);
    // Each step is measured from the last followed point, not from the press. After following
    // (130,90), a move to (140,95) gives (10,5).
    EXPECT_EQ(m.StepTo({ 130, 90 }), (TPointF { 30, -10 }));
    m.Followed({ 130, 90 }, 1030);
    EXPECT_EQ(m.StepTo({ 140, 95 }), (TPointF { 10, 5 }));
    // A move the map does not follow is not caught up with later.
    m.HoldStill({ 160, 95 });
    EXPECT_EQ(m.StepTo({ 160, 95 }), (TPointF { 0, 0 }));
}

TEST(PointerMachine, CoastingMeasuresTheLastWindowOfTheDrag)
{
    // Default-constructed rules, under which both drags below coast with speed 40.
    const TCoastRules rules;
    // A quick flick: the whole drag lies in the window.
    {
        TMapPointerMachine m;
        m.Press({ 100, 100 }, 1000);
        m.Followed({ 120, 100 }, 1020);
        m.Followed({ 140, 110 }, 1040);
        // The vector runs from the window's start to the release. Here the window starts at the
        // press (100,100), so releasing at (140,110) gives (40,10).
        const TCoastStart c = m.CoastAtRelease({ 140, 110 }, 1040, rules);
        EXPECT_TRUE(c.Measured);
        EXPECT_EQ(c.Vector, (TPoint { 40, 10 }));
        EXPECT_EQ(c.Speed, 40);
        // Measured once: a second release without a press does not coast.
        EXPECT_FALSE(m.CoastAtRelease({ 200, 200 }, 1060, rules).Measured);
    }
    // A slow drag: the window starts again at a followed move past 150 ms.
    {
        TMapPointerMachine m;
        m.Press({ 100, 100 }, 1000);
        m.Followed({ 110, 100 }, 1200);
        m.Followed({ 120, 100 }, 1230);
        // The followed move at 1200 is 200 ms after the press, so the window restarts at
        // (110,100). Releasing at (125,100) then gives a vector of (15,0).
        const TCoastStart c = m.CoastAtRelease({ 125, 100 }, 1240, rules);
        EXPECT_EQ(c.Vector, (TPoint { 15, 0 }));
        EXPECT_EQ(c.Speed, 40);
    }
}

TEST(PointerMachine, CoastingRulesStopOrCapIt)
{
    struct Case {
        const char* name;
        TCoastRules rules;
        int32_t speed;
    };
    // The case names give each rule's part: draggable, inertia, a hit of the limit box, a
    // press-time threshold (16 against 5000 for a press at 1000), and a cap on speed (50 leaves
    // 40, while 30 caps it to 30).
    const Case cases[] = {
        { "allowed", { true, true, false, 16, 50 }, 40 },
        { "capped", { true, true, false, 16, 30 }, 30 },
        { "not draggable", { false, true, false, 16, 50 }, 0 },
        { "no inertia", { true, false, false, 16, 50 }, 0 },
        { "limit box hit", { true, true, true, 16, 50 }, 0 },
        { "press before the threshold", { true, true, false, 5000, 50 }, 0 },
    };
    for (const Case& c : cases) {
        TMapPointerMachine m;
        m.Press({ 100, 100 }, 1000);
        m.Followed({ 140, 100 }, 1040);
        EXPECT_EQ(m.CoastAtRelease({ 140, 100 }, 1040, c.rules).Speed, c.speed) << c.name;
    }
    // A release where the press was: nothing to coast by.
    TMapPointerMachine still;
    still.Press({ 100, 100 }, 1000);
    // A release exactly at the press gives a zero vector, so there is no speed even under default
    // rules.
    EXPECT_EQ(still.CoastAtRelease({ 100, 100 }, 1040, TCoastRules {}).Speed, 0);
}

TEST(PointerMachine, DoubleClickSwallowsOneRelease)
{
    TMapPointerMachine m;
    // With no double click pending there is nothing to swallow.
    EXPECT_FALSE(m.TakeDblClickRelease());
    m.DoubleClicked();
    EXPECT_TRUE(m.DblClickPending());
    // The pending double click swallows exactly one release, and the flag clears with it.
    EXPECT_TRUE(m.TakeDblClickRelease());
    EXPECT_FALSE(m.DblClickPending());
    EXPECT_FALSE(m.TakeDblClickRelease());
}

TEST(PointerMachine, DragRectangleCountsOnlyPastTheToleranceOnBothAxes)
{
    TMapPointerMachine m;
    // The press at (200,200) anchors the pixel test, and the lat/lng corner is stored only for
    // RectCorner.
    m.Press({ 200, 200 }, 1000);
    m.OpenRect({ 2.5, 48.5 });
    EXPECT_TRUE(m.RectOpen());
    EXPECT_EQ(m.RectCorner(), (TLatLng { 2.5, 48.5 }));
    // (206,194) is 6 pixels off on both axes, so it spans. (205,300) is only 5 off in x and
    // (300,203) only 3 off in y, so neither spans.
    EXPECT_TRUE(m.Spans({ 206, 194 }));
    EXPECT_FALSE(m.Spans({ 205, 300 }));
    EXPECT_FALSE(m.Spans({ 300, 203 }));
    m.CloseRect();
    EXPECT_FALSE(m.RectOpen());
}

TEST(PointerMachine, MovesAreTakenAtMostEvery20Ms)
{
    TMapPointerMachine m;
    // A move is taken only when at least 20 ms have passed since the last taken one: 119 is 19 ms
    // after 100 and is refused, while 120 is accepted. A repeat at the same time is refused.
    EXPECT_TRUE(m.TakeMove(100));
    EXPECT_FALSE(m.TakeMove(119));
    EXPECT_TRUE(m.TakeMove(120));
    EXPECT_FALSE(m.TakeMove(120));
}

TEST(PointerMachine, GesturePhasesFollowTheirSteps)
{
    using G = GestureStep;
    using S = TGesturePhase;
    struct Case {
        const char* name;
        std::vector<G> steps;
        S phase;
        bool runs;
        bool ended;
    };
    // Beginning again after a gesture ended but before its release gives Restarted, which counts
    // as both running and ended. Begin then Stop without a Settle falls back to None.
    const Case cases[] = {
        { "none", {}, S::None, false, false },
        { "begun", { G::Begin }, S::Running, true, false },
        { "a step of a running gesture", { G::Begin, G::Settle }, S::Running, true, false },
        { "ended", { G::Begin, G::Stop, G::Settle }, S::Ended, false, true },
        { "its release", { G::Begin, G::Stop, G::Settle, G::Release }, S::None, false, false },
        // An event that starts nothing still ends the gesture phase.
        { "an ignored event", { G::Settle }, S::Ended, false, true },
        { "begun before the last one's release", { G::Begin, G::Stop, G::Settle, G::Begin }, S::Restarted, true, true },
        { "a release while it runs", { G::Begin, G::Stop, G::Settle, G::Begin, G::Release }, S::Running, true, false },
        { "it stops before its release", { G::Begin, G::Stop, G::Settle, G::Begin, G::Stop }, S::Ended, false, true },
        { "stopped by time", { G::Begin, G::Stop }, S::None, false, false },
    };
    for (const Case& c : cases) {
        TMapPointerMachine m;
        for (G step : c.steps)
            ApplyGestureStep(m, step);
        EXPECT_EQ(m.Gesture(), c.phase) << c.name;
        EXPECT_EQ(m.GestureRuns(), c.runs) << c.name;
        EXPECT_EQ(m.GestureEnded(), c.ended) << c.name;
    }
}

TEST(PointerMachine, SettlingEndsThePressAndThePinch)
{
    TMapPointerMachine m;
    m.Press({ 0, 0 }, 100);
    m.StartMapDrag();
    m.GestureBegins();
    m.setInPinch(true);
    m.setInRotation(true);
    // A Settle during a running gesture leaves the pinch and the press as they were.
    m.Settle(); // still running: nothing changes
    EXPECT_TRUE(m.InPinch());
    EXPECT_TRUE(m.Down());
    m.GestureStops();
    // Once the gesture has stopped, Settle clears pinch and rotation and loses the press. Because
    // a drag had started, the phase becomes DragLost rather than Up.
    m.Settle();
    EXPECT_FALSE(m.InPinch());
    EXPECT_FALSE(m.InRotation());
    EXPECT_EQ(m.Phase(), TPressPhase::DragLost);
}

TEST(PointerMachine, APinchWhoseEventsStopEndsAfter500Ms)
{
    TMapPointerMachine m;
    m.PinchEvent(1000);
    // No gesture runs, so an old pinch event never times out.
    EXPECT_FALSE(m.PinchTimedOut(5000)); // no gesture runs
    m.GestureBegins();
    EXPECT_FALSE(m.PinchTimedOut(1500));
    // The timeout falls 501 ms after the last pinch event: 1000 gives a due time of 1501. A later
    // event at 1400 moves it to 1901.
    EXPECT_TRUE(m.PinchTimedOut(1501));
    EXPECT_EQ(m.PinchEndDue(), 1501u);
    m.PinchEvent(1400);
    EXPECT_FALSE(m.PinchTimedOut(1600));
    EXPECT_TRUE(m.PinchTimedOut(1901));
}
