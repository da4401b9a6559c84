// The animations a shape carries: the hint's auto-hide and a marker's waiting
// bar, on the base every shape animation shares (the move along a bearing is
// in uqvNativeShape_anim.h).
#pragma once

#include "qvTypes.h"

#include <array>
#include <cstdint>
#include <memory>

class TQVCanvas;
class TQVShape;

// One animation of a shape, stepped by its group every Timing ms or later.
class TQVAnimationShape : public TObject {
public:
    explicit TQVAnimationShape(uint32_t value = 0);
    // Draws over the shape's rectangle.
    virtual void DrawAnimation(TQVCanvas* canvas, TRect& rect) { }
    // One step.
    virtual void StepAnimation() { }
    // The animation was given its shape.
    virtual void AttachAnimation() { }
    // Stepping it may still change its shape (not paused or stopped): such
    // an animation on a shape in view keeps the map's tick at its pace.
    virtual bool Running() const { return !Stop; }

    TQVShape* Shape() const { return FShape; }
    void setShape(TQVShape* value);
    uint32_t MaxAnimation() const { return FMaxAnimation; }
    void setMaxAnimation(uint32_t value) { FMaxAnimation = value; }
    uint32_t Timing() const { return FTiming; }
    void setTiming(uint32_t value) { FTiming = value; }
    uint32_t StartTick() const { return FStartTick; }
    uint32_t LastTick() const { return FLastTick; }
    void setLastTick(uint32_t value) { FLastTick = value; }
    // Expires when the animation is freed: a stepping pass calls out to
    // handlers that may replace it, and a new one may take the same address.
    std::weak_ptr<bool> AliveToken() const { return FAlive; }

    // Stop: no step while set (the map holds the animation of a pressed shape).
    bool Stop = false;
    TNotifyEvent OnAnimation;
    TNotifyEvent OnEndAnimation;

protected:
    // FMaxAnimation: steps left; 0 means unlimited.
    uint32_t FMaxAnimation = 0;
    // FStartTick: tick at creation.
    uint32_t FStartTick = 0;
    // FLastTick: tick of the last step; 0 so the first step comes at once.
    uint32_t FLastTick = 0;
    // FTiming: least interval between steps, ms.
    uint32_t FTiming = 100;
    TQVShape* FShape = nullptr;

private:
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// What a stepping pass of a group's animations left: Changed, a step changed
// what the view shows (the map repaints); InView, a running animation's shape
// shows in the view.
struct TAnimationPass {
    bool Changed = false;
    bool InView = false;
    TAnimationPass& operator+=(const TAnimationPass& other)
    {
        Changed = Changed || other.Changed;
        InView = InView || other.InView;
        return *this;
    }
};

// Hides its shape once MaxTiming ms have passed since it was made.
class TQVAnimationAutoHide : public TQVAnimationShape {
public:
    explicit TQVAnimationAutoHide(uint32_t value = 0);
    void StepAnimation() override;
    uint32_t MaxTiming() const { return FMaxTiming; }
    void setMaxTiming(uint32_t value) { FMaxTiming = value; }

private:
    uint32_t FMaxTiming = 0;
};

// A bar moving to and fro over a marker whose picture is still loading.
class TQVAnimationGraphicWait : public TQVAnimationShape {
public:
    explicit TQVAnimationGraphicWait(uint32_t value = 0);
    void StepAnimation() override;
    void DrawAnimation(TQVCanvas* canvas, TRect& rect) override;
    TAlphaColor Color = 0xFF87CEFA;
    TAlphaColor BackgroundColor = 0xFF808080;
    uint8_t Opacity = 50;
    int32_t Step() const { return FStep; }

private:
    int32_t FStep = 0; // 0 .. 6
    int32_t FDelta = 1; // +1 or -1
    std::array<TPoint, 5> XYPoints;
};
