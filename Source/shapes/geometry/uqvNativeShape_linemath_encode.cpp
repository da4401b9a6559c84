// The encoded polyline text form of a line's vertices: five-bit chunks from
// the lowest, each plus 63, 32 added to every chunk but a value's last, signs
// zigzag-folded into the lowest bit.
#include "uqvNativeShape_linemath.h"

#include <algorithm>
#include <cmath>

namespace {
// Scaled coordinates stay within +-2^53: exact in a double, and the delta of
// two of them (at most 2^54) folds into 56 bits, 12 chunks.
constexpr double ScaledLimit = 9007199254740992.0;
// Chunks one value may take when read: 12 carry 60 bits.
constexpr int MaxChunkShift = 55;
// Characters one encoded value may take when written (see ScaledLimit).
constexpr int MaxValueChars = 12;
// 1.5 * 2^52, and 2^51, the largest magnitude its rounding trick serves.
constexpr double RoundingShift = 6755399441055744.0;
constexpr double MagicRoundLimit = 2251799813685248.0;

double PrecisionFactor(uint8_t precision) { return std::pow(10.0, precision); }

int64_t ScaleCoordinate(double value, double factor)
{
    const double s = value * factor;
    if (!(s == s)) // not a number counts as 0
        return 0;
    if (s >= ScaledLimit)
        return int64_t(ScaledLimit);
    if (s <= -ScaledLimit)
        return -int64_t(ScaledLimit);
    // Halves to even without a library call: below 2^51, adding 1.5 * 2^52
    // leaves no fraction bits and the addition rounds to nearest, ties to
    // even. The rare larger values take nearbyint (the same rounding).
    if (std::fabs(s) < MagicRoundLimit)
        return int64_t((s + RoundingShift) - RoundingShift);
    return int64_t(std::nearbyint(s));
}

inline char16_t* PutValue(char16_t* out, int64_t delta)
{
    // Zigzag: the sign moves into the lowest bit, negative values inverted.
    uint64_t v = uint64_t(delta) << 1;
    if (delta < 0)
        v = ~v;
    while (v >= 0x20) {
        *out++ = char16_t((0x20 | (v & 0x1f)) + 63);
        v >>= 5;
    }
    *out++ = char16_t(v + 63);
    return out;
}

// Writes the vertices given by latAt(i), lngAt(i) for i < count.
template <class TLatAt, class TLngAt> QString EncodeWith(size_t count, uint8_t precision, TLatAt latAt, TLngAt lngAt)
{
    const double factor = PrecisionFactor(precision);
    QString text;
    if (count == 0)
        return text;
    // Eight characters a vertex hold a track at precision 6 with steps below
    // about 0.5 degrees; wider steps grow the text by doubling.
    constexpr qsizetype perVertex = 2 * MaxValueChars;
    qsizetype capacity = qsizetype(count) * 8 + perVertex;
    text.resize(capacity);
    char16_t* base = reinterpret_cast<char16_t*>(text.data());
    qsizetype pos = 0;
    int64_t prevLat = 0, prevLng = 0;
    for (size_t i = 0; i < count; ++i) {
        if (pos + perVertex > capacity) {
            capacity = std::max(capacity * 2, pos + perVertex);
            text.resize(capacity);
            base = reinterpret_cast<char16_t*>(text.data());
        }
        const int64_t lat = ScaleCoordinate(latAt(i), factor);
        const int64_t lng = ScaleCoordinate(lngAt(i), factor);
        char16_t* out = PutValue(base + pos, lat - prevLat);
        out = PutValue(out, lng - prevLng);
        pos = out - base;
        prevLat = lat;
        prevLng = lng;
    }
    text.resize(pos);
    if (text.capacity() > 2 * pos)
        text.squeeze();
    return text;
}

// Reads one value; false when the text ends inside it, a character lies
// outside the alphabet or the value runs past 12 chunks.
inline bool GetValue(const char16_t*& p, const char16_t* end, int64_t& value)
{
    uint64_t result = 0;
    int shift = 0;
    for (;;) {
        if (p == end)
            return false;
        const int chunk = int(*p) - 63;
        if (chunk < 0 || chunk > 63)
            return false;
        ++p;
        result |= uint64_t(chunk & 0x1f) << shift;
        if (chunk < 0x20)
            break;
        shift += 5;
        if (shift > MaxChunkShift)
            return false;
    }
    value = (result & 1) ? ~int64_t(result >> 1) : int64_t(result >> 1);
    return true;
}
} // namespace

QString EncodePolyline(std::span<const TLatLng> points, uint8_t precision)
{
    return EncodeWith(
        points.size(), precision, [&](size_t i) { return points[i].Lat; }, [&](size_t i) { return points[i].Lng; });
}

QString EncodePolyline(const TQVPointLines& points, uint8_t precision)
{
    return EncodePolyline(points.Positions(), precision);
}

bool DecodePolyline(QStringView text, uint8_t precision, std::vector<TLatLng>& points)
{
    points.clear();
    const double factor = PrecisionFactor(precision);
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    // A vertex takes at least two characters, usually eight to twelve.
    points.reserve(size_t(text.size() / 8));
    // Running sums wrap instead of overflowing: only a forged text gets there.
    uint64_t lat = 0, lng = 0;
    while (p < end) {
        int64_t dLat, dLng;
        if (!GetValue(p, end, dLat) || !GetValue(p, end, dLng))
            return false;
        lat += uint64_t(dLat);
        lng += uint64_t(dLng);
        points.push_back({ double(int64_t(lng)) / factor, double(int64_t(lat)) / factor });
    }
    return true;
}

QString EncodedLatLngText(const TQVPointLines& points)
{
    return QLatin1Char('!') + EncodePolyline(points, TextFormatEncodePrecision);
}

bool IsEncodedLatLngText(QStringView text) { return !text.isEmpty() && text.front() == u'!'; }

bool DecodeLatLngText(QStringView text, std::vector<TLatLng>& points)
{
    if (!IsEncodedLatLngText(text)) {
        points.clear();
        return false;
    }
    return DecodePolyline(text.mid(1), TextFormatEncodePrecision, points);
}
