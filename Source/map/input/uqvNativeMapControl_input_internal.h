// Helpers shared by the map control's input files (and the timers'). Not
// part of the control's interface; the press cycle's limits are in
// uqvNativeMapControl_pointer.h.
#pragma once

#include "uqvNativeMapControl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qvinput {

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
inline int32_t MovedBy(int32_t origin, int32_t step) { return QVSaturate(int64_t(origin) + step); }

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
