// Imports arbitrary text as GeoJSON. Every input must end without a fault,
// with output bounded by the input.
#include "uqvMapGeoJSonParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString out = GeoJSONStrToQVMap(text);
    // Properties are repeated on each part of a multi-geometry, and each
    // inner ring repeats the first outer point.
    if (out.size() > 64 * text.size() * (text.size() / 64 + 1) + 4096)
        __builtin_trap();
    return 0;
}
