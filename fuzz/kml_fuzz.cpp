// Imports arbitrary text as KML with one importer for the whole run, so the
// style table carries over between inputs as it does in the process. Every
// input must end without a fault, with output bounded by the input.
#include "uqvMapKMLParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TQVMapKMLParser parser;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString out = parser.ConvertStr(text, QStringLiteral("/base/"));
    // Records repeat coordinates and names (a label per named marker, the
    // outer point around each ring) and colours of styles read earlier.
    if (out.size() > 64 * text.size() + 4096)
        __builtin_trap();
    return 0;
}
