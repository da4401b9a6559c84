// Reads arbitrary text as an XAPI answer of the places search. Every input
// must end without a fault; each place read has finite coordinates.
#include "uqvNativePlace.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto places = PlacesAnswers::Places(answer);
    // A node takes more than a dozen characters of the answer.
    if (qsizetype(places.size()) > answer.size() / 8 + 1)
        __builtin_trap();
    for (const auto& place : places)
        if (!std::isfinite(place->Latitude()) || !std::isfinite(place->Longitude()))
            __builtin_trap();
    return 0;
}
