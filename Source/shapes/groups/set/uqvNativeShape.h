// Shapes, shape groups and the set of groups of one map: the unit's header
// for its users outside the shapes (the map control, the application, the
// tests and benchmarks). Files of the shapes include the concern headers
// they use instead:
//   shapes/model   uqvNativeShape_base.h (the shape base, its events and
//                  animations), uqvNativeShape_anim.h (the move along a
//                  bearing, one animation step), uqvNativeShape_kinds.h (points
//                  of interest and markers), uqvNativeShape_infowindow.h (the
//                  info window), uqvNativeShape_lists.h (the typed lists),
//                  uqvNativeShape_host.h (what a shape needs of its group and set);
//   shapes/lines   uqvNativeShape_line.h, uqvNativeShape_polygon.h,
//                  uqvNativeShape_lists_lines.h (their lists);
//   shapes/groups  uqvNativeShape_group.h (one named group),
//                  uqvNativeShape_set.h (the set of groups of one map).
#pragma once

#include "uqvNativeShape_anim.h"
#include "uqvNativeShape_base.h"
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_infowindow.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_line.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_lists_lines.h"
#include "uqvNativeShape_polygon.h"
#include "uqvNativeShape_set.h"
