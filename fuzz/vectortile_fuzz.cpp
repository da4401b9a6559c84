// Scans arbitrary text as a vector tile. Every input must end without a
// fault; what comes out must be well formed: parts in order inside the
// positions, positions on the globe, one property line per tag.
#include "uqvNativeShape_geojson_scan.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TGeoJSONScanner scanner(text);
    TGeoJSONFeature feature;
    int64_t features = 0;
    while (scanner.Next(feature)) {
        if (++features > text.size())
            __builtin_trap(); // every feature takes at least one character
        if (feature.LatLngs.size() % 2 != 0)
            __builtin_trap();
        int32_t previous = -1;
        for (const int32_t start : feature.PartStarts) {
            if (start <= previous || start >= feature.PositionCount())
                __builtin_trap();
            previous = start;
        }
        if (feature.PositionCount() > 0 && (feature.PartStarts.empty() || feature.PartStarts.front() != 0))
            __builtin_trap();
        for (size_t i = 0; i < feature.LatLngs.size(); i += 2)
            if (!(std::fabs(feature.LatLngs[i]) <= 90) || !(std::fabs(feature.LatLngs[i + 1]) <= 360))
                __builtin_trap();
        const qsizetype lines = feature.TagCount() == 0 ? 0 : feature.Properties.count(QStringLiteral("\r\n")) + 1;
        if (lines != feature.TagCount() || (feature.TagCount() == 0 && !feature.Properties.isEmpty()))
            __builtin_trap();
        for (int32_t i = 0; i < feature.TagCount(); ++i)
            if (feature.TagKey(i).contains(u'\n') || feature.TagValue(i).contains(u'\n'))
                __builtin_trap();
        if (scanner.Position() > text.size())
            __builtin_trap();
    }
    return 0;
}
