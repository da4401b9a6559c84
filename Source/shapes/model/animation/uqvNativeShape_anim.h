// The move of a shape along a bearing at a speed (the application's car
// marker drives with it), and one step of a shape's animation as a group's
// stepping pass makes it. The other animations are declared with the shape
// base (uqvNativeShape_base.h).
#pragma once

#include "uqvNativeShape_base.h"

#include <cstdint>

/* Moves its shape along Direction at Speed, turning it to its heading when
   Heading is set.

   Lifecycle: made stopped (nothing moves) -> Start (the clock of the run and
   of the last move start now) -> each step moves the shape by the time since
   the last move -> TimeOut ms after Start a last step moves it and stops the
   run (Stop := true). Stop := false resumes without a jump: the time spent
   stopped is not driven.

   Its own Stop (a property with effects) is not the base's field: the map
   pauses an animation through the base's field while a click on its shape
   is handled, which leaves the run's state alone. */
class TQVAnimationMoveToDirection : public TQVAnimationShape {
public:
    TQVAnimationMoveToDirection(int32_t SpeedInKmH, double DirectionAngle);
    void StepAnimation() override;
    // Moves: started, and neither stopped nor paused.
    bool Running() const override { return !TQVAnimationShape::Stop && !FStop; }

    // Starts a run: no distance moved yet, TimeOut counted from now.
    void Start();
    // Speed: km/h, read back as set; a negative speed is taken as 0 (the
    // shape stands still; a move backwards is Direction + 180).
    int32_t Speed() const { return FSpeedKmH; }
    void setSpeed(int32_t value);
    // The speed the shape moves at, metres per second.
    double MetresPerSecond() const { return FSpeed; }
    // Stop: no move while set; its release restarts the clock of the last
    // move and shows the shape.
    bool Stop() const { return FStop; }
    void setStop(bool value);
    // Heading: each move turns the shape to the bearing it drives along.
    bool Heading() const { return FHeading; }
    void setHeading(bool value) { FHeading = value; }
    // TimeOut: ms after Start when the run stops; 0 = never.
    uint32_t TimeOut() const { return FTimeOut; }
    void setTimeOut(uint32_t value) { FTimeOut = value; }
    // Direction: the bearing in degrees; a value that is not a number is refused.
    double Direction() const { return FDirection; }
    void setDirection(double value);
    // Whole metres moved by the last step.
    int32_t Distance() const { return FDistance; }

private:
    // FSpeed: metres per second, km/h / 3.6 unrounded, so 50 km/h moves
    // 13.9 m a second and 10 km/h moves at all.
    double FSpeed = 0;
    int32_t FSpeedKmH = 0;
    double FDirection = 0;
    int32_t FDistance = 0;
    // FCarry: the fraction of a metre driven but not moved yet; moves are
    // whole metres, and the rest goes into the next step.
    double FCarry = 0;
    bool FHeading = false;
    bool FStop = true;
    // FStartTiming: tick of Start; FLastMove: tick of the last move (or of
    // the release of Stop).
    uint32_t FStartTiming = 0;
    uint32_t FTimeOut = 0;
    uint32_t FLastMove = 0;
};

// Milliseconds from `from` to `now` on the wrapping tick; a clock that went
// back (a difference past half the range) counts as no time.
uint32_t AnimationElapsedMs(uint32_t now, uint32_t from);

// One step of the shape's animation in a stepping pass whose tick is now:
// nothing while it is stopped or stepped less than Timing ms ago (false);
// otherwise (true) StepAnimation, OnAnimation, and at the last of
// MaxAnimation steps the end: the animation is detached from the shape, then
// OnEndAnimation fires, so its handler may free the shape. Every handler may
// free the shape or replace its animation: the step stops touching either
// once that happened. A step that moves a shape out of the view marks its
// group for the next paint, which clears the old place.
bool StepShapeAnimation(TQVShape* shape, uint32_t now);
