// What the drawing passes of a group and of the set share
// (uqvNativeShape_draw.cpp, uqvNativeShape_draw_set.cpp).
#pragma once

#include "uqvNativeShape_set.h"

// How many shapes ahead a pass over shapes asks for their cache lines: far
// enough to hide a fetch from memory behind the work on the shapes between.
inline constexpr int32_t PrefetchAhead = 8;

inline bool ShapeDrawnBefore(const TQVShape* a, const TQVShape* b) { return CompareShapeZOrder(a, b) < 0; }

inline bool GroupDrawnBefore(const TQVShapes* a, const TQVShapes* b) { return CompareShapesZIndex(a, b) < 0; }
