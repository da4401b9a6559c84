// The map foundation: world state and projection, geodesy, text and number
// routines, thread-safe lists and messaging, the tile grid, the keyed text
// cache, CRC-32, HTTP download and the process-wide defaults.
//
// Every concern header stands on its own and brings the platform headers it
// needs; a file that uses one concern includes that header rather than this
// one.
#pragma once

#include "qvTypes.h"
#include "uqvMapUtil_geo.h"
#include "uqvMapUtil_http.h"
#include "uqvMapUtil_text.h"
#include "uqvMapUtil_threads.h"
#include "uqvMapUtil_tiles.h"
#include "uqvMapUtil_world.h"
