// Imports arbitrary text as GPX. Every input must end without a fault and
// give a text no larger than a bound of the input.
#include "uqvMapGPXParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString out = GPXStrToQVMap(text);
    if (out.size() > 16 * text.size() + 64)
        __builtin_trap();
    return 0;
}
