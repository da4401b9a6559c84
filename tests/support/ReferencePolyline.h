// The encoded polyline written out plainly from the published algorithm,
// independent of the code under test: the linemath and text-format tests and
// the linemath benchmark check the component's encoder against it.
#pragma once

#include "qvTypes.h"

#include <string>
#include <vector>

// Each position scaled by 10^precision and rounded half away from zero, then
// the deltas zigzagged into 5-bit chunks plus 63, latitude before longitude.
std::string ReferenceEncodePolyline(const std::vector<TLatLng>& pts, int precision);
