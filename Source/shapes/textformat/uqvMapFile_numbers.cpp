// The numbers, flags and colours of a record's values, read straight from
// the record where they lie (its text, or its bytes while they are ASCII):
// no value is widened or copied on the way of the values this component
// writes; any other goes the general way through its decoded text.
#include "uqvMapFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

inline int Code(QChar c) { return c.unicode(); }
inline int Code(char c) { return uchar(c); }
inline bool IsDigitCode(int c) { return c >= '0' && c <= '9'; }

template <class TChar> bool AllAscii(const TChar* text, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (Code(text[i]) >= 0x80)
            return false;
    return true;
}

// Decimal digits with an optional sign: the integer, as ValIntDef reads
// it. False for any other text (hexadecimal, blanks, too long), which
// then goes the general way.
template <class TChar> bool FastInt(const TChar* text, qsizetype n, int32_t& value)
{
    if (n == 0 || n > 10)
        return false;
    qsizetype i = 0;
    const bool negative = Code(text[0]) == '-';
    if (negative || Code(text[0]) == '+')
        ++i;
    if (i == n)
        return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const int c = Code(text[i]);
        if (!IsDigitCode(c))
            return false;
        v = v * 10 + (c - '0');
    }
    // At most 10 digits: v stays far inside 64 bits.
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

// Powers of ten a double holds exactly.
constexpr double ExactPow10[23] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

// ASCII characters of a plain decimal, for the library's conversion.
inline const char* AsciiOf(const char* text, qsizetype, char (&)[40]) { return text; }
inline const char* AsciiOf(const QChar* text, qsizetype n, char (&ascii)[40])
{
    for (qsizetype k = 0; k < n; ++k)
        ascii[k] = char(text[k].unicode());
    return ascii;
}

// A plain decimal (see FastDouble). Its digits taken as an integer of at
// most 2^53 over a power of ten of at most 10^22 are two doubles held
// exactly, so their quotient, rounded once, is the decimal's nearest double:
// what the library's conversion gives, without it (every coordinate this
// component writes has at most 15 digits). Longer ones go to the library.
template <class TChar> bool FastDoubleOf(const TChar* text, qsizetype n, double& value)
{
    if (n == 0 || n >= 40)
        return false;
    qsizetype i = 0;
    const bool negative = Code(text[0]) == '-';
    if (negative)
        i = 1;
    if (i == n)
        return false;
    uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    bool dot = false;
    for (qsizetype k = i; k < n; ++k) {
        const int c = Code(text[k]);
        if (IsDigitCode(c)) {
            // 19 digits stay within 64 bits.
            if (count < 19)
                digits = digits * 10 + uint64_t(c - '0');
            ++count;
            decimals += dot ? 1 : 0;
        } else if (c == '.' && !dot && k > i && k + 1 < n) {
            dot = true;
        } else {
            return false;
        }
    }
    if (count <= 19 && digits <= (uint64_t(1) << 53) && decimals <= 22) {
        const double v = double(digits) / ExactPow10[decimals];
        value = negative ? -v : v;
        return true;
    }
    char ascii[40];
    const char* from = AsciiOf(text, n, ascii);
    const auto r = std::from_chars(from, from + n, value, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr == from + n && std::isfinite(value);
}

// "true" in any case for a value of ASCII characters.
template <class TChar> bool AsciiTrue(const TChar* text, qsizetype n)
{
    static constexpr char True[] = "true";
    if (n != 4)
        return false;
    for (qsizetype i = 0; i < 4; ++i)
        if ((Code(text[i]) | 0x20) != True[i])
            return false;
    return true;
}

// A colour of a non-empty value: "#RRGGBB", or a decimal integer. Empty
// (nothing decided) for the other values, which go the general way.
template <class TChar> std::optional<TAlphaColor> FastColor(const TChar* text, qsizetype n, TAlphaColor defValue)
{
    if (Code(text[0]) == '#') {
        if (n != 7)
            return defValue;
        TAlphaColor result = defValue;
        // Red, green, blue: a bad pair ends the conversion there.
        for (int pair = 0; pair < 3; ++pair) {
            const int hi = HexDigitValue(char16_t(Code(text[1 + 2 * pair])));
            const int lo = HexDigitValue(char16_t(Code(text[2 + 2 * pair])));
            if (hi < 0 || lo < 0)
                return result;
            const int shift = 16 - 8 * pair;
            result = (result & ~(TAlphaColor(0xFF) << shift)) | (TAlphaColor(hi * 16 + lo) << shift);
        }
        return result | 0xFF000000u;
    }
    // What ValIntDef reads as an integer (the general way tells it by two
    // defaults giving the same).
    int32_t value = 0;
    if (FastInt(text, n, value))
        return TAlphaColor(value);
    return std::nullopt;
}

} // namespace

bool FastDouble(QStringView text, double& value) { return FastDoubleOf(text.data(), text.size(), value); }
bool FastDouble(QByteArrayView text, double& value) { return FastDoubleOf(text.data(), text.size(), value); }

// An empty value is an empty text whichever way it is read: a byte of a
// record decodes to at least one character. ASCII bytes are their text's
// characters, so a read of them gives the read of the text.

template <class TValue, class TQuick, class TSlow> TValue TQVParamParser::FoundRead(TQuick quick, TSlow slow)
{
    TValue value {};
    if (FUtf8) {
        const QByteArrayView bytes = FoundBytes();
        if (quick(bytes.data(), bytes.size(), value))
            return value;
    }
    const QStringView text = FoundText();
    if (quick(text.data(), text.size(), value))
        return value;
    return slow(text);
}

namespace {
const auto QuickDouble = [](const auto* text, qsizetype n, double& value) { return FastDoubleOf(text, n, value); };
const auto QuickInt = [](const auto* text, qsizetype n, int32_t& value) { return FastInt(text, n, value); };
} // namespace

double TQVParamParser::FoundDouble(double DefValue)
{
    return FoundRead<double>(
        QuickDouble, [&](QStringView value) { return value.isEmpty() ? DefValue : StrToFloatEx(value.toString()); });
}

double TQVParamParser::FoundDoubleDot(double DefValue)
{
    // A plain decimal reads the same with '.' alone.
    return FoundRead<double>(
        QuickDouble, [&](QStringView value) { return StrToFloatDefDot(value.toString(), DefValue); });
}

int32_t TQVParamParser::FoundInt(int32_t defValue)
{
    return FoundRead<int32_t>(QuickInt, [&](QStringView value) { return ValIntDef(value.toString(), defValue); });
}

bool TQVParamParser::FoundBool(bool defValue)
{
    // A value of ASCII characters: "true" in any case (any other length is
    // false); beyond ASCII, the library's comparison.
    const auto quick = [](const auto* text, qsizetype n, bool& value) {
        if (n == 0 || !AllAscii(text, n))
            return false;
        value = AsciiTrue(text, n);
        return true;
    };
    return FoundRead<bool>(quick, [&](QStringView value) {
        if (value.isEmpty())
            return defValue;
        return value.size() == 4 && value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    });
}

TAlphaColor TQVParamParser::FoundColor(TAlphaColor defValue)
{
    const auto quick = [defValue](const auto* text, qsizetype n, TAlphaColor& value) {
        const std::optional<TAlphaColor> fast
            = n > 0 && AllAscii(text, n) ? FastColor(text, n, defValue) : std::nullopt;
        value = fast.value_or(0);
        return fast.has_value();
    };
    return FoundRead<TAlphaColor>(quick, [&](QStringView value) {
        if (value.isEmpty())
            return defValue;
        if (const std::optional<TAlphaColor> fast = FastColor(value.data(), value.size(), defValue))
            return *fast;
        // The text reads as an integer when two different defaults give the
        // same.
        const QString text = value.toString();
        const int32_t signedValue = ValIntDef(text, 0);
        if (signedValue == ValIntDef(text, 1))
            return TAlphaColor(signedValue);
        // An unsigned ARGB value above the signed range ("4294901760").
        bool ok = false;
        const uint32_t unsignedValue = text.toUInt(&ok, 10);
        if (ok && !text.startsWith(QLatin1Char('+')) && !text.contains(QLatin1Char(' ')))
            return unsignedValue;
        return defValue;
    });
}

TQVColorRead TQVParamParser::FoundColorRead()
{
    // Read with two defaults that differ in every bit: the bits that differ
    // are the default's. The default's bytes never include the alpha of a
    // colour read with a default of 0 that comes out opaque (a whole
    // "#RRGGBB", or a decimal of that alpha): no second read for those.
    const TAlphaColor zeros = FoundColor(0);
    if ((zeros >> 24) == 0xFF)
        return { zeros, 0 };
    const TAlphaColor ones = FoundColor(~TAlphaColor(0));
    return { zeros, zeros ^ ones };
}
