// Record lines of points of interest and markers, the value writers all
// records share, and the list readers and writers built on the records.
#include "uqvMapFile_records_fields.h"
#include "uqvMapFile_records_values.h"

#include "qvLog.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>

using namespace qvrecords;

// ---------------------------------------------------------------------------
// Value writers

namespace {
// The escaped characters ('#', ';', '=', CR, LF) as bits of their codes,
// all below 64: one test per character.
constexpr uint64_t EscapedMask = (uint64_t(1) << '#') | (uint64_t(1) << ';') | (uint64_t(1) << '=')
    | (uint64_t(1) << '\r') | (uint64_t(1) << '\n');
inline bool Escaped(char16_t c) { return c < 64 && ((EscapedMask >> c) & 1) != 0; }

// A text record is written in its UTF-16 units where it lies: room is made
// at its end and keys, numbers and values go straight in, with no Latin-1
// text converted for each value (a record has about thirty).

// n more units at the record's end, to be written by the caller (the
// string grows by its own amortised steps).
inline char16_t* GrowRecord(QString& record, qsizetype n)
{
    const qsizetype at = record.size();
    record.resize(at + n);
    return reinterpret_cast<char16_t*>(record.data()) + at;
}

// ASCII characters widened to UTF-16; the end written.
inline char16_t* Widen(char16_t* out, const char* text, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char16_t(uchar(text[i]));
    return out + n;
}

// The position of the first character to escape, or n.
inline qsizetype FirstEscaped(const char16_t* data, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (Escaped(data[i]))
            return i;
    return n;
}

// Appends the value escaped from its first escaped character `from` on.
void AppendEscapedFrom(QString& record, const char16_t* data, qsizetype n, qsizetype from)
{
    qsizetype run = 0; // start of the characters not yet appended
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = data[i];
        if (!Escaped(c))
            continue;
        char16_t* out = GrowRecord(record, i - run + 4);
        std::copy(data + run, data + i, out);
        out += i - run;
        out[0] = u'#';
        out[1] = char16_t(u'0' + c / 10);
        out[2] = char16_t(u'0' + c % 10);
        out[3] = u'#';
        run = i + 1;
    }
    std::copy(data + run, data + n, GrowRecord(record, n - run));
}
} // namespace

void qvrecords::AppendEscaped(QString& record, QStringView value)
{
    const char16_t* data = value.utf16();
    const qsizetype n = value.size();
    AppendEscapedFrom(record, data, n, FirstEscaped(data, n));
}

void TQVRecordBytes::Grow(qsizetype length)
{
    const qsizetype capacity = std::max({ FSize + length, 2 * FCapacity, qsizetype(1024) });
    std::unique_ptr<char[]> data(new char[size_t(capacity)]);
    std::copy(FData.get(), FData.get() + FSize, data.get());
    FData = std::move(data);
    FCapacity = capacity;
}

void TQVRecordBytes::Utf8(QStringView text, bool escaped)
{
    // Four bytes at most per UTF-16 unit: an escape code, or the three of a
    // character of the basic plane (a pair's four bytes cover two units).
    FSize = PutUtf8(Room(4 * text.size()), text, escaped) - FData.get();
    FRaw = FRaw || !escaped;
}

void TQVRecordBytes::TextPair(QLatin1String key, QStringView value)
{
    char* out = Room(key.size() + 4 * value.size() + 2);
    out = CopyShort(out, key.data(), key.size());
    *out++ = '=';
    out = PutUtf8(out, value, true);
    *out++ = ';';
    FSize = out - FData.get();
}

char* TQVRecordBytes::PutUtf8(char* out, QStringView text, bool escaped)
{
    const char16_t* in = text.utf16();
    const char16_t* const end = in + text.size();
    // Escapes are all below 64: with none to make, one test per character.
    const uint64_t escapes = escaped ? EscapedMask : 0;
    while (in < end) {
        const char16_t c = *in++;
        if (c < 0x80) {
            if (c < 64 && ((escapes >> c) & 1) != 0) {
                *out++ = '#';
                *out++ = char('0' + c / 10);
                *out++ = char('0' + c % 10);
                *out++ = '#';
            } else {
                *out++ = char(c);
            }
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && in < end && QChar::isLowSurrogate(*in)) {
            const char32_t u = QChar::surrogateToUcs4(c, *in++);
            *out++ = char(0xF0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3F));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            *out++ = '?';
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

template <class TRecord>
void qvrecords::PutAscii(TRecord& record, QLatin1String key, const char* value, qsizetype length)
{
    if constexpr (std::is_same_v<TRecord, TQVRecordBytes>) {
        record.Pair(key, value, length);
        return;
    } else {
        // "key=value;" written at once.
        char16_t* out = Widen(GrowRecord(record, key.size() + length + 2), key.data(), key.size());
        *out++ = u'=';
        out = Widen(out, value, length);
        *out = u';';
    }
}

template <class TRecord> void qvrecords::PutText(TRecord& record, QLatin1String key, const QString& value)
{
    if constexpr (std::is_same_v<TRecord, TQVRecordBytes>) {
        record.TextPair(key, value);
        return;
    } else {
        const char16_t* data = QStringView(value).utf16();
        const qsizetype n = value.size();
        const qsizetype escaped = FirstEscaped(data, n);
        if (escaped == n) {
            // Nothing to escape (the common case): "key=value;" at once.
            char16_t* out = Widen(GrowRecord(record, key.size() + n + 2), key.data(), key.size());
            *out++ = u'=';
            out = std::copy(data, data + n, out);
            *out = u';';
            return;
        }
        char16_t* out = Widen(GrowRecord(record, key.size() + 1), key.data(), key.size());
        *out = u'=';
        AppendEscapedFrom(record, data, n, escaped);
        *GrowRecord(record, 1) = u';';
    }
}

template <class TRecord> void qvrecords::PutInt(TRecord& record, QLatin1String key, int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    PutAscii(record, key, digits, qsizetype(end - digits));
}

namespace {
// The digits and exponent of a number written by std::to_chars in the
// scientific form ("-d.ddde+XX"); false when it does not fit.
bool SplitScientific(const char* text, const char* end, bool& negative, char (&digits)[20], int& count, int& exponent)
{
    const char* p = text;
    negative = p < end && *p == '-';
    if (negative)
        ++p;
    count = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        if (count == int(sizeof digits))
            return false;
        digits[count++] = *p;
    }
    // The exponent after 'e' (its sign included), up to the end written.
    exponent = 0;
    const char* e = p + 1;
    if (e < end && *e == '+')
        ++e;
    return e <= end && std::from_chars(e, end, exponent).ec == std::errc();
}

// The shortest digits of a value (16 or 17 of them) rounded to 15, as the
// value itself rounds: the half-way point between two numbers of 15
// digits has 16, so unless the digits are that point, it lies outside
// what reads back as the value (or farther from it than the digits are)
// and the value and its digits round the same way. False, digits
// untouched, when they are that point: only the value tells then.
bool RoundShortest(char (&digits)[20], int& count, int& exponent)
{
    if (digits[15] == '5' && (count == 16 || (count == 17 && digits[16] == '0')))
        return false;
    const bool up = digits[15] >= '5';
    count = 15;
    if (!up)
        return true;
    int at = 14;
    while (at >= 0 && digits[at] == '9')
        digits[at--] = '0';
    if (at >= 0) {
        ++digits[at];
    } else {
        // 999... carried into the next power of ten.
        digits[0] = '1';
        ++exponent;
    }
    return true;
}

// Powers of ten that a 64-bit word holds.
constexpr uint64_t Pow10[20]
    = { 1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull,
          10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull, 1000000000000000ull,
          10000000000000000ull, 100000000000000000ull, 1000000000000000000ull, 10000000000000000000ull };

// The digits of |value| rounded to 15 significant, half to even, worked
// out exactly in integers: |value| = m / 2^shift, so m * 10^s / 2^shift,
// with s chosen to put 15 digits before the point, has its rounding in
// the remainder of the shift. For 1e-5 <= |value| < 1e15 (every map
// coordinate), where m * 10^s stays within 128 bits; false elsewhere.
// A few integer operations against the two conversions of the shortest
// digits and their rounding.
bool RoundFifteen(double value, char (&digits)[20], int& count, int& exponent)
{
    const double a = std::fabs(value);
    if (!(a >= 1e-5 && a < 1e15))
        return false;
    // a = m / 2^shift, m with its leading bit at 2^52 (a normal number).
    const uint64_t bits = std::bit_cast<uint64_t>(a);
    const int biased = int(bits >> 52);
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int shift = 1075 - biased; // 3 to 70 in that range
    // 10^k <= a < 10^(k + 1): a >= 2^(52 - shift) gives k at least the
    // floor of (52 - shift) log10(2) (78913 / 2^18 just under it), and at
    // most one more; a >= 1e-5 gives k >= -5.
    int k = std::max(((52 - shift) * 78913) >> 18, -5);
    __extension__ typedef unsigned __int128 U128; // GCC and Clang both have it
    U128 scaled = 0;
    uint64_t whole = 0;
    for (;;) {
        scaled = U128(m) * Pow10[14 - k];
        whole = uint64_t(scaled >> shift);
        if (whole < Pow10[15])
            break;
        ++k;
    }
    const U128 rest = scaled & ((U128(1) << shift) - 1);
    const U128 half = U128(1) << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0))
        ++whole;
    exponent = k;
    if (whole == Pow10[15]) {
        // 999... carried into the next power of ten.
        whole = Pow10[14];
        ++exponent;
    }
    // Two digits at a time, in two halves that fit 32 bits.
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    uint32_t low = uint32_t(whole % 100000000); // digits 7 to 14
    uint32_t high = uint32_t(whole / 100000000); // digits 0 to 6
    for (int d = 13; d >= 7; d -= 2) {
        const uint32_t two = low % 100;
        low /= 100;
        digits[d] = pairs[2 * two];
        digits[d + 1] = pairs[2 * two + 1];
    }
    for (int d = 5; d >= 1; d -= 2) {
        const uint32_t two = high % 100;
        high /= 100;
        digits[d] = pairs[2 * two];
        digits[d + 1] = pairs[2 * two + 1];
    }
    digits[0] = char('0' + high);
    count = 15;
    return true;
}

// The value rounded to 15 significant digits, trailing zeros dropped, in
// the fixed form: the same text as FloatToStrDot for the values it writes
// so; the length written, or -1 for the values left to it (the very
// small and large, the non-finite). The shortest digits that read back as
// the value are tried first: when they are at most 15 they are that
// rounding already, and they are quicker to find; longer ones are rounded
// themselves (RoundShortest), the value converted again only at a tie.
int FixedFloat(double value, char (&text)[40])
{
    // Whole numbers (sizes, scales, the missing altitude, an unset box)
    // are their digits: no rounding to do.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        // Zero (an unset box: four of a marker's numbers) is "0", as
        // FloatToStrDot writes it, without its text made each record.
        if (value == 0) {
            text[0] = '0';
            return 1;
        }
        return int(std::to_chars(text, text + sizeof text, int64_t(value)).ptr - text);
    }
    bool negative = value < 0;
    char digits[20];
    int count = 0;
    int exponent = 0;
    bool split = RoundFifteen(value, digits, count, exponent);
    if (!split) {
        char buffer[40];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        if (value == 0 || !std::isfinite(value) || r.ec != std::errc())
            return -1;
        split = SplitScientific(buffer, r.ptr, negative, digits, count, exponent);
        if (split && count > 15 && !RoundShortest(digits, count, exponent)) {
            r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
            split = r.ec == std::errc() && SplitScientific(buffer, r.ptr, negative, digits, count, exponent);
        }
    }
    while (count > 1 && digits[count - 1] == '0')
        --count;
    if (!split || count > 15 || exponent < -5 || exponent + 1 > 15 || std::fabs(value) < 0.00001)
        return -1;
    int n = 0;
    if (negative)
        text[n++] = '-';
    if (exponent < 0) {
        text[n++] = '0';
        text[n++] = '.';
        for (int z = 0; z < -exponent - 1; ++z)
            text[n++] = '0';
        for (int d = 0; d < count; ++d)
            text[n++] = digits[d];
    } else {
        for (int d = 0; d <= exponent; ++d)
            text[n++] = d < count ? digits[d] : '0';
        if (count > exponent + 1) {
            text[n++] = '.';
            for (int d = exponent + 1; d < count; ++d)
                text[n++] = digits[d];
        }
    }
    return n;
}
} // namespace

void qvrecords::AppendFloat(QString& record, double value)
{
    char text[40];
    const int n = FixedFloat(value, text);
    if (n < 0)
        record += FloatToStrDot(value);
    else
        record += QLatin1String(text, n);
}

template <class TRecord> void qvrecords::PutFloat(TRecord& record, QLatin1String key, double value)
{
    char text[40];
    const int n = FixedFloat(value, text);
    if (n >= 0) {
        PutAscii(record, key, text, n);
        return;
    }
    record += key;
    record += QLatin1Char('=');
    record += FloatToStrDot(value);
    record += QLatin1Char(';');
}

template <class TRecord> void qvrecords::PutColor(TRecord& record, QLatin1String key, TAlphaColor value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const char text[7] = { '#', hex[(value >> 20) & 15], hex[(value >> 16) & 15], hex[(value >> 12) & 15],
        hex[(value >> 8) & 15], hex[(value >> 4) & 15], hex[value & 15] };
    PutAscii(record, key, text, 7);
}

QString qvrecords::TitleText(const QString& value)
{
    if (!value.contains(QLatin1Char('<')) && !value.contains(QLatin1Char('&')))
        return value;
    QString text = HTMLToText(value);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

// ---------------------------------------------------------------------------
// Common, point-of-interest and marker records

template <class TRecord> void qvrecords::AppendCommonRecord(TRecord& r, TQVShape* shape)
{
    PutText(r, QLatin1String("name"), shape->Name());
    PutText(r, QLatin1String("desc"), shape->Description());
    PutText(r, QLatin1String("prop"), shape->properties());
    // The stored address: writing never asks a geocoding service.
    PutText(r, QLatin1String("adress"), shape->StoredAddress());
    PutBool(r, QLatin1String("clickable"), shape->OwnClickable());
    PutFloat(r, QLatin1String("alt"), shape->StoredAltitude());
    PutInt(r, QLatin1String("w"), shape->StoredWidth());
    PutInt(r, QLatin1String("h"), shape->StoredHeight());
    PutInt(r, QLatin1String("tag"), shape->Tag());
    PutInt(r, QLatin1String("zindex"), shape->ZIndex());
    PutBool(r, QLatin1String("drag"), shape->Draggable());
    // The shape's own flag, not what the current zoom makes of it.
    PutBool(r, QLatin1String("visible"), shape->OwnVisible());
    PutFloat(r, QLatin1String("lat"), shape->Latitude());
    PutFloat(r, QLatin1String("lng"), shape->Longitude());
    PutText(r, QLatin1String("title"), shape->Hint());
    PutInt(r, QLatin1String("opacity"), shape->Opacity());
    PutBool(r, QLatin1String("rot"), shape->Rotation());
}

void qvrecords::DecodeCommonRecord(TQVParamParser& p, TQVCommonValues& v)
{
    v.Name = p.ToStr("name"_key);
    v.Description = p.ToStr("desc"_key);
    // Most records hold their kind's own line, the same in each: the text
    // the values held before is kept when the record's is the same, its
    // count untouched (the reader compares the text with the shape's as
    // this thread decodes: a count changed here took the line from it at
    // every record).
    p.ToStrInto("prop"_key, v.Properties);
    v.Address = p.ToStr("adress"_key);
    v.Clickable = p.ToBool("clickable"_key, true);
    v.Altitude = p.ToDouble("alt"_key, QV_NO_ALTITUDE);
    v.Width = std::clamp(p.ToInt("w"_key, 32), 0, MaxSide);
    v.Height = std::clamp(p.ToInt("h"_key, 32), 0, MaxSide);
    v.Tag = p.ToInt("tag"_key, 0);
    v.ZIndex = ReadZIndex(p);
    v.Draggable = p.ToBool("drag"_key, false);
    v.Visible = p.ToBool("visible"_key, true);
    v.Latitude = p.ToDouble("lat"_key, -1);
    v.Longitude = p.ToDouble("lng"_key, -1);
    v.Hint = TitleText(p.ToStr("title"_key));
    v.Opacity = uint8_t(std::clamp(p.ToInt("opacity"_key, 100), 0, 100));
    v.Rotate = p.ToBool("rot"_key, false);
}

void qvrecords::ApplyCommonRecord(TQVShape* shape, TQVCommonValues& v)
{
    TQVShapeQuietBuild build(shape);
    shape->setName(std::move(v.Name));
    shape->setDescription(v.Description);
    shape->setProperties(v.Properties);
    shape->setAddress(v.Address);
    shape->setClickable(v.Clickable);
    shape->setAltitude(v.Altitude);
    shape->applyWidth(v.Width);
    shape->applyHeight(v.Height);
    shape->setTag(v.Tag);
    shape->applyZIndex(v.ZIndex);
    build.setDraggable(v.Draggable);
    shape->applyVisible(v.Visible);
    build.setPosition(v.Latitude, v.Longitude);
    shape->setHint(std::move(v.Hint));
    shape->applyOpacity(v.Opacity);
    shape->applyRotate(v.Rotate);
    build.Reorder();
    build.ForgetPlacement();
}

void ReadCommonRecord(TQVShape* shape, TQVParamParser& p)
{
    TQVCommonValues values;
    DecodeCommonRecord(p, values);
    ApplyCommonRecord(shape, values);
}

template <class TRecord> void qvrecords::AppendPOIRecord(TRecord& r, TQVShapePOI* poi)
{
    AppendCommonRecord(r, poi);
    PutInt(r, QLatin1String("bsize"), poi->BorderSize());
    PutColor(r, QLatin1String("color"), poi->Color());
    PutColor(r, QLatin1String("hcolor"), poi->HoverColor());
    Put(r, QLatin1String("shape"), POIShapeToString(poi->POIShape()));
    Put(r, QLatin1String("unit"), poi->POIUnit() == puMeter ? QStringLiteral("meter") : QStringLiteral("pixel"));
    PutBool(r, QLatin1String("cl"), poi->Clusterable());
    PutText(r, QLatin1String("ff"), poi->FontFamily());
    PutInt(r, QLatin1String("ffs"), poi->FontSize());
    PutBool(r, QLatin1String("ffb"), poi->FontBold());
    PutBool(r, QLatin1String("ffi"), poi->FontItalic());
}

void qvrecords::DecodePOIRecord(TQVParamParser& p, TQVPOIValues& v)
{
    DecodeCommonRecord(p, v.Common);
    v.BorderSize = p.ToColorRead("bsize"_key);
    v.Color = p.ToColorRead("color"_key);
    v.HoverColor = p.ToColorRead("hcolor"_key);
    v.Shape = StringToPOIShape(p.getParam("shape"_key));
    v.Unit = SameTextAscii(p.getParam("unit"_key), QStringLiteral("meter")) ? puMeter : puPixel;
    v.Clusterable = p.ToBool("cl"_key, true);
    v.FontFamily = p.ToStr("ff"_key);
    v.FontSize = std::clamp(p.ToInt("ffs"_key, 10), 0, MaxSide);
    v.FontBold = p.ToBool("ffb"_key, false);
    v.FontItalic = p.ToBool("ffi"_key, false);
}

void qvrecords::ApplyPOIRecord(TQVShapePOI* poi, TQVPOIValues& v)
{
    ApplyCommonRecord(poi, v.Common);
    // The border size goes through the colour reader, which gives a plain
    // integer back unchanged; the defaults are the point's own values.
    const int32_t border = int32_t(v.BorderSize.With(TAlphaColor(poi->BorderSize())));
    poi->applyBorderSize(std::clamp(border, 0, MaxSide));
    poi->applyColor(AlphaFix(v.Color.With(poi->Color())));
    poi->applyHoverColor(AlphaFix(v.HoverColor.With(poi->HoverColor())));
    poi->setPOIShape(v.Shape);
    poi->setPOIUnit(v.Unit);
    poi->setClusterable(v.Clusterable);
    poi->setFontFamily(v.FontFamily);
    poi->setFontSize(v.FontSize);
    poi->setFontBold(v.FontBold);
    poi->setFontItalic(v.FontItalic);
    poi->applyBorderColor(DarkenColor(poi->Color(), 32));
    poi->applyHoverBorderColor(DarkenColor(poi->HoverColor(), 32));
    // The setters turn the size into pixels for the unit.
    poi->setWidth(poi->Width());
    poi->setHeight(poi->Height());
    TQVShapeQuietBuild(poi).ForgetPlacement();
    poi->Update();
}

void ReadPOIRecord(TQVShapePOI* poi, TQVParamParser& p)
{
    TQVPOIValues values;
    DecodePOIRecord(p, values);
    ApplyPOIRecord(poi, values);
}

template <class TRecord> void qvrecords::AppendMarkerRecord(TRecord& r, TQVShapeMarker* marker)
{
    AppendCommonRecord(r, marker);
    PutInt(r, QLatin1String("xa"), marker->XAnchor());
    PutInt(r, QLatin1String("ya"), marker->YAnchor());
    PutInt(r, QLatin1String("icon-id"), marker->Icon());
    PutText(r, QLatin1String("icon"), marker->filename());
    PutColor(r, QLatin1String("color"), marker->Color());
    PutColor(r, QLatin1String("hcolor"), marker->HoverColor());
    PutBool(r, QLatin1String("fit"), marker->fitBounds());
    PutFloat(r, QLatin1String("scale"), marker->Scale());
    PutBool(r, QLatin1String("cl"), marker->Clusterable());
    PutFloat(r, QLatin1String("no"), marker->NorthEastLatitude());
    PutFloat(r, QLatin1String("so"), marker->SouthWestLatitude());
    PutFloat(r, QLatin1String("ea"), marker->NorthEastLongitude());
    PutFloat(r, QLatin1String("we"), marker->SouthWestLongitude());
}

namespace {
// Names the marker's picture without fetching it: the marker asks for it
// when it is next drawn. Detached from its list for the call, the marker
// reaches no set of groups, so nothing is queued for download, and no
// waiting bar is made that its group would not step.
void NamePicture(TQVShapeMarker* marker, const QString& name)
{
    if (name == marker->filename())
        return;
    const int32_t w = marker->StoredWidth();
    const int32_t h = marker->StoredHeight();
    TQVShapeList* list = marker->Parent();
    const bool wait = marker->WaitAnimation();
    marker->setParent(nullptr);
    marker->setWaitAnimation(false);
    try {
        marker->setfilename(name);
    } catch (const std::exception& e) {
        // A name that cannot be taken leaves the marker without picture.
        WarnLimited(
            lcShapes(), QStringLiteral("marker picture refused"), NameForLog(name), QString::fromUtf8(e.what()));
    }
    marker->setWaitAnimation(wait);
    marker->setParent(list);
    // The record's size stands until the picture arrives.
    marker->applyWidth(w);
    marker->applyHeight(h);
}
} // namespace

void qvrecords::DecodeMarkerRecord(TQVParamParser& p, TQVMarkerValues& v)
{
    DecodeCommonRecord(p, v.Common);
    v.XAnchor = p.ToInt("xa"_key, 16);
    v.YAnchor = p.ToInt("ya"_key, 32);
    v.IconId = p.ToInt("icon-id"_key, -1);
    v.Icon = p.ToStr("icon"_key);
    v.Color = p.ToColorRead("color"_key);
    v.HoverColor = p.ToColorRead("hcolor"_key);
    v.FitBounds = p.ToBool("fit"_key, false);
    v.Scale = std::clamp(p.ToDoubleDot("scale"_key, 1.0), 0.0, MaxScale);
    v.Clusterable = p.ToBool("cl"_key, true);
    v.North = p.ToDouble("no"_key, -1);
    v.South = p.ToDouble("so"_key, -1);
    v.East = p.ToDouble("ea"_key, -1);
    v.West = p.ToDouble("we"_key, -1);
}

void qvrecords::ApplyMarkerRecord(TQVShapeMarker* marker, TQVMarkerValues& v)
{
    ApplyCommonRecord(marker, v.Common);
    if (v.Placement.Done)
        TQVShapeQuietBuild(marker).KeepPlacement(v.Placement.X, v.Placement.Y, v.Placement.Zoom, v.Placement.TileSize);
    marker->setXAnchor(v.XAnchor);
    marker->setYAnchor(v.YAnchor);
    marker->setIcon(v.IconId);
    NamePicture(marker, v.Icon);
    // The colours' defaults are the marker's own values.
    marker->applyColor(v.Color.With(marker->Color()) | 0xFF000000u);
    marker->applyHoverColor(v.HoverColor.With(marker->HoverColor()) | 0xFF000000u);
    // The box comes before "fit", whose setter checks it.
    marker->setBounds(v.North, v.East, v.South, v.West);
    marker->setfitBounds(v.FitBounds);
    marker->setScale(v.Scale);
    marker->setClusterable(v.Clusterable);
    marker->applyBorderColor(DarkenColor(marker->Color(), 32));
    marker->applyHoverBorderColor(DarkenColor(marker->HoverColor(), 32));
    marker->Update();
}

void ReadMarkerRecord(TQVShapeMarker* marker, TQVParamParser& p)
{
    TQVMarkerValues values;
    DecodeMarkerRecord(p, values);
    ApplyMarkerRecord(marker, values);
}

// The writers for both kinds of record: a text, and a file's bytes.
#define QV_RECORD_WRITERS(TRecord)                                                                                     \
    template void qvrecords::PutAscii(TRecord&, QLatin1String, const char*, qsizetype);                                \
    template void qvrecords::PutText(TRecord&, QLatin1String, const QString&);                                         \
    template void qvrecords::PutInt(TRecord&, QLatin1String, int64_t);                                                 \
    template void qvrecords::PutFloat(TRecord&, QLatin1String, double);                                                \
    template void qvrecords::PutColor(TRecord&, QLatin1String, TAlphaColor);                                           \
    template void qvrecords::AppendCommonRecord(TRecord&, TQVShape*);                                                  \
    template void qvrecords::AppendPOIRecord(TRecord&, TQVShapePOI*);                                                  \
    template void qvrecords::AppendMarkerRecord(TRecord&, TQVShapeMarker*);
QV_RECORD_WRITERS(QString)
QV_RECORD_WRITERS(TQVRecordBytes)
#undef QV_RECORD_WRITERS
