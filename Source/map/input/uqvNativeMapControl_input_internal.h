// Helpers shared by the map control's files (input, and the re-entry
// flags of the timers and the paint). Not part of the control's interface.
#pragma once

#include "uqvNativeMapControl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qvinput {

// A move is handled at most every 20 ms.
constexpr uint32_t MoveIntervalMs = 20;
// Press and release less than 5 pixels apart on both axes make a click; a
// drag rectangle must span more than 5 on both to count.
constexpr int32_t ClickTolerance = 5;
// A click held this long or longer is a long click.
constexpr uint32_t LongClickMs = 501;
// Length of a coasting window; a dragged shape also moves only after it.
constexpr uint32_t CoastWindowMs = 150;
// Border band that pans the map while a shape is dragged, before scaling.
constexpr int32_t DragBorderBand = 32;

// Input reaching a control that is being torn down (or lost its machinery)
// is dropped: nothing it would touch can be trusted any more.
inline bool InputClosed(const TNativeMapControl* map)
{
    return map->IsDestroying() || !map->ShapesGroup() || !map->WorldInfo();
}

// A pointer coordinate multiplied by the screen scale, rounded.
inline int32_t Scaled(double v, const TNativeMapControl* map) { return Round(v * double(map->WorldInfo()->Scale())); }

// The world origin moved by a pointer step: near zoom 23 the origin itself
// lies close to the 32-bit limit, so the sum saturates instead of wrapping.
inline int32_t MovedBy(int32_t origin, int32_t step)
{
    return int32_t(std::clamp<int64_t>(int64_t(origin) + step, INT32_MIN, INT32_MAX));
}

// a - b, saturated; and how far apart a and b are.
inline int32_t Diff(int32_t a, int32_t b) { return int32_t(std::clamp<int64_t>(int64_t(a) - b, INT32_MIN, INT32_MAX)); }
inline int64_t Apart(int32_t a, int32_t b)
{
    const int64_t d = int64_t(a) - b;
    return d < 0 ? -d : d;
}

inline bool IsVectorTileShape(const TQVShape* shape) { return shape && IsVectorTileGroup(shape->Group()); }

// Calls an event when assigned. The handler is copied first: it may replace
// or clear itself while it runs. Returns whether it was assigned.
template <typename F, typename... A> bool Fire(const F& handler, A&&... args)
{
    if (!handler)
        return false;
    F h = handler;
    h(std::forward<A>(args)...);
    return true;
}

} // namespace qvinput
