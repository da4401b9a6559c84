/*
 * Rounds or truncates doubles to integers, then clamps the result: NaN gives 0, and values beyond
 * the target type's range give its nearest limit.
 */
#include "qvTypes.h"

#include <limits>

namespace {
template <typename T> T saturate(double v)
{
    if (std::isnan(v))
        return 0;
    // Casting NaN or an out-of-range double is undefined, so these tests come first; 3e9 gives
    // INT32_MAX.
    if (v >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (v <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(v);
}
} // namespace

int32_t Round(double v)
{
    // nearbyint uses the default rounding mode: to nearest, halves to even.
    return saturate<int32_t>(std::nearbyint(v));
}

int64_t Round64(double v) { return saturate<int64_t>(std::nearbyint(v)); }

int32_t Trunc(double v) { return saturate<int32_t>(std::trunc(v)); }
