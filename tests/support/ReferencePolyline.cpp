/*
 * Encodes coordinates as polyline text, each value a delta from the previous point.
 */
#include "ReferencePolyline.h"

#include <cmath>

std::string ReferenceEncodePolyline(const std::vector<TLatLng>& pts, int precision)
{
    const double factor = std::pow(10.0, precision);
    std::string out;
    long long prevLat = 0, prevLng = 0;
    auto put = [&out](long long v) {
        // Zigzag: -1 becomes 1 and 1 becomes 2, so a delta of -1 encodes as '@' and a delta of 1
        // as 'A'.
        v = v < 0 ? ~(v << 1) : (v << 1);
        while (v >= 0x20) {
            out += char((0x20 | (v & 0x1f)) + 63);
            v >>= 5;
        }
        out += char(v + 63);
    };
    for (const TLatLng& p : pts) {
        const long long lat = std::llround(p.Lat * factor);
        const long long lng = std::llround(p.Lng * factor);
        put(lat - prevLat);
        put(lng - prevLng);
        prevLat = lat;
        prevLng = lng;
    }
    return out;
}
