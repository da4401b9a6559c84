// Reads arbitrary text as ArcGIS find and reverse answers. Every input must
// end without a fault; a position read is made of finite numbers.
#include "uqvMapUtil_arcgis.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    double lat = 0, lng = 0;
    const int found = ArcGisAnswers::Position(answer, lat, lng);
    if (found < 0 || found > 2 || (found >= 1 && !std::isfinite(lng)) || (found == 2 && !std::isfinite(lat)))
        __builtin_trap();
    if (ArcGisAnswers::AddressParts(answer).size() > answer.size() + 64)
        __builtin_trap();
    return 0;
}
