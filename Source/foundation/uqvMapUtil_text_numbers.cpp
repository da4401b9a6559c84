// Numbers and Booleans as text, always with '.' as decimal separator.
//
// Formatting goes through std::to_chars and reading through std::from_chars:
// both ignore the C and Qt locales, so worker threads and the main thread
// convert the same way whatever the user's settings.
#include "uqvMapUtil_text.h"
#include "uqvMapUtil_text_internal.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

// A finite, non-zero value split into its significant digits (no trailing
// zeros) and the decimal exponent of the first digit: value = d.ddd * 10^exp.
struct TDecimal {
    bool Negative = false;
    // Holds ASCII digits, always at least one.
    std::string Digits;
    int Exponent = 0;
};

// Rounds x to the given number of significant digits through to_chars. For example, 123.456 with
// 15 gives "1.23456000000000e+02", so Digits is "123456" and Exponent is 2.
TDecimal ToDecimal(double x, int significant)
{
    // A double holds at most 17 meaningful significant digits.
    if (significant > 17)
        significant = 17;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, significant - 1);
    TDecimal d;
    const char* p = buf;
    if (p < r.ptr && *p == '-') {
        d.Negative = true;
        ++p;
    }
    while (p < r.ptr && *p != 'e') {
        if (*p != '.')
            d.Digits.push_back(*p);
        ++p;
    }
    if (p < r.ptr && *p == 'e') {
        ++p;
        // from_chars takes no '+', so it is skipped; "e-07" reads as -7.
        std::from_chars(*p == '+' ? p + 1 : p, r.ptr, d.Exponent);
    }
    // Trailing zeros are removed, keeping at least one digit.
    while (d.Digits.size() > 1 && d.Digits.back() == '0')
        d.Digits.pop_back();
    return d;
}

QString Scientific(const TDecimal& d)
{
    std::string s;
    if (d.Negative)
        s.push_back('-');
    s.push_back(d.Digits[0]);
    if (d.Digits.size() > 1) {
        s.push_back('.');
        s.append(d.Digits, 1);
    }
    s.push_back('E');
    // The exponent has no plus sign or padding, as in "1.5E-7" or "-1E20".
    s.append(std::to_string(d.Exponent));
    return QString::fromLatin1(s);
}

QString NonFinite(double x)
{
    if (std::isnan(x))
        return QStringLiteral("NAN");
    return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

} // namespace

// Uses 15 significant digits, so 0.1 + 0.2 prints as "0.3".
QString FloatToStrDot(double x)
{
    if (!std::isfinite(x))
        return NonFinite(x);
    // Both zeros, -0 included, give "0".
    if (x == 0)
        return QStringLiteral("0");
    const TDecimal d = ToDecimal(x, 15);
    // Output is scientific below 0.00001 in magnitude or from 1E15 up. For example, 1e15 gives
    // "1E15", while 1e14 gives fifteen digits padded with zeros.
    if (std::fabs(x) < 0.00001 || d.Exponent + 1 > 15)
        return Scientific(d);
    std::string s;
    if (d.Negative)
        s.push_back('-');
    const int nd = static_cast<int>(d.Digits.size());
    // For example, 0.00123 has Exponent -3, so it is written as "0.", then two zeros, then "123".
    if (d.Exponent < 0) {
        s.append("0.");
        s.append(static_cast<size_t>(-d.Exponent - 1), '0');
        s.append(d.Digits);
    } else {
        // For example, 1234.5 gives Digits "12345" and Exponent 3: the four integer digits "1234"
        // come first, then ".5".
        const int intDigits = d.Exponent + 1;
        for (int i = 0; i < intDigits; ++i)
            s.push_back(i < nd ? d.Digits[i] : '0');
        if (nd > intDigits) {
            s.push_back('.');
            s.append(d.Digits, intDigits);
        }
    }
    return QString::fromLatin1(s);
}

QString FloatToStrFDot(int32_t n, double x)
{
    if (!std::isfinite(x))
        return NonFinite(x);
    // 0 to 18 decimals: past 18 a double has no digits left to show.
    if (n < 0)
        n = 0;
    if (n > 18)
        n = 18;
    // Fixed notation is only used while the integer part has at most n + 4
    // digits, so the text never needs more than that plus n decimals.
    const double limit = std::pow(10.0, n + 4);
    if (std::fabs(x) >= limit) {
        // Rounding to n + 4 significant digits may still carry into one more
        // integer digit (99999.6 with n = 0): that case stays scientific too.
        return Scientific(ToDecimal(x, n + 4));
    }
    // At most a sign, n + 4 integer digits, a point and 18 decimals are written, well within 64
    // characters.
    std::string s(64, '\0');
    const auto r = std::to_chars(s.data(), s.data() + s.size(), x, std::chars_format::fixed, n);
    s.resize(static_cast<size_t>(r.ptr - s.data()));
    const size_t intEnd = s.find('.') == std::string::npos ? s.size() : s.find('.');
    const size_t intDigits = intEnd - (s[0] == '-' ? 1 : 0);
    // With n = 0, 9999.6 is below the limit but prints as "10000", which has five integer digits,
    // so it becomes "1E4".
    if (intDigits > static_cast<size_t>(n) + 4)
        return Scientific(ToDecimal(x, n + 4));
    // A negative value rounded to zero is written without its sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return QString::fromLatin1(s);
}

QString LatLngToStr(double a, double b) { return FloatToStrDot(a) + QLatin1Char(',') + FloatToStrDot(b); }

QString KMLCoordinate(double a, double b, double c)
{
    // NoAltitude is written as 0, so every coordinate has three parts.
    if (c == NoAltitude)
        c = 0;
    return FloatToStrDot(a) + QLatin1Char(',') + FloatToStrDot(b) + QLatin1Char(',') + FloatToStrDot(c);
}

bool TryReadFloat(const QString& text, QChar separator, double& value)
{
    qsizetype i = 0;
    qsizetype end = text.size();
    // Only spaces are trimmed, so a tab makes the text unreadable.
    while (i < end && text.at(i) == QLatin1Char(' '))
        ++i;
    while (end > i && text.at(end - 1) == QLatin1Char(' '))
        --end;
    std::string ascii;
    ascii.reserve(static_cast<size_t>(end - i));
    // A '+' is dropped because from_chars accepts no plus sign. The separator is written as '.' so
    // that from_chars can read it.
    if (i < end && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        if (text.at(i) == QLatin1Char('-'))
            ascii.push_back('-');
        ++i;
    }
    int mantissaDigits = 0;
    bool seenSeparator = false;
    for (; i < end; ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ascii.push_back(static_cast<char>(c.unicode()));
            ++mantissaDigits;
        } else if (c == separator && !seenSeparator) {
            ascii.push_back('.');
            seenSeparator = true;
        } else {
            break;
        }
    }
    // At least one digit is needed, so "." and "-" fail while ".5" reads.
    if (mantissaDigits == 0)
        return false;
    bool negativeExponent = false;
    if (i < end && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ascii.push_back('e');
        ++i;
        if (i < end && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
            negativeExponent = text.at(i) == QLatin1Char('-');
            if (negativeExponent)
                ascii.push_back('-');
            ++i;
        }
        int exponentDigits = 0;
        for (; i < end && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
            ascii.push_back(static_cast<char>(text.at(i).unicode()));
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != end)
        return false;
    double v = 0;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::general);
    // For example, "1e-400" reads as 0 (or -0 with a leading '-'), while "1e400" fails.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large does not read.
        if (!negativeExponent)
            return false;
        v = ascii[0] == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size() || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

double StrToFloatDefDot(const QString& text, double defaultValue)
{
    double v;
    return TryReadFloat(text, QLatin1Char('.'), v) ? v : defaultValue;
}

// Tries '.' and then ','. For example, "1,5" fails the first and reads as 1.5 with the second.
// Empty or unreadable text gives -1.
double StrToFloatEx(const QString& text)
{
    if (text.isEmpty())
        return -1;
    double v;
    if (TryReadFloat(text, QLatin1Char('.'), v) || TryReadFloat(text, QLatin1Char(','), v))
        return v;
    return -1;
}

bool IsFloatDot(const QString& text)
{
    double v;
    return !text.isEmpty() && TryReadFloat(text, QLatin1Char('.'), v);
}

double SafeStrToFloat(const QString& text, double defaultValue)
{
    if (text.isEmpty())
        return defaultValue;
    double v;
    if (TryReadFloat(text, QLatin1Char('.'), v))
        return v;
    // Only the first comma becomes a point: "1,5" reads as 1.5, while "1,000,5" gives the default.
    QString dotted = text;
    const qsizetype comma = dotted.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        dotted[comma] = QLatin1Char('.');
        if (TryReadFloat(dotted, QLatin1Char('.'), v))
            return v;
    }
    return defaultValue;
}

// Reads an optional sign, then either '$' and hex digits or decimal digits, with nothing else
// around them. Empty text or a lone sign gives the default.
int32_t ValIntDef(const QString& text, int32_t defaultValue)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= n)
        return defaultValue;
    if (text.at(i) == QLatin1Char('$')) {
        // Hexadecimal fills the 32 bits ("$FFFF0000" is an opaque red).
        ++i;
        if (i >= n)
            return defaultValue;
        uint64_t v = 0;
        for (; i < n; ++i) {
            const int d = HexDigitValue(text.at(i).unicode());
            if (d < 0)
                return defaultValue;
            v = v * 16 + static_cast<uint64_t>(d);
            // Checked after each digit, so v never exceeds 2^36.
            if (v > 0xFFFFFFFFull)
                return defaultValue;
        }
        uint32_t u = static_cast<uint32_t>(v);
        // The sign negates modulo 2^32, so "-$1" gives 0xFFFFFFFF, which is -1, as "$FFFFFFFF"
        // also does.
        if (negative)
            u = 0u - u;
        return static_cast<int32_t>(u);
    }
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return defaultValue;
        v = v * 10 + (c - u'0');
        // INT32_MAX + 1 is allowed so that "-2147483648" reads. "2147483648" passes here and fails
        // after the sign is applied.
        if (v > int64_t(INT32_MAX) + 1)
            return defaultValue;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return defaultValue;
    return static_cast<int32_t>(v);
}

QString BoolToText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

bool TextToBoolDef(const QString& text, bool defaultValue)
{
    // Only "true" and "false" count, ignoring ASCII case, so "1" or "yes" give the default.
    if (SameTextAscii(text, QStringLiteral("true")))
        return true;
    if (SameTextAscii(text, QStringLiteral("false")))
        return false;
    return defaultValue;
}

// Anything other than "true" in any ASCII case is false, empty text included.
bool TextToBool(const QString& text) { return SameTextAscii(text, QStringLiteral("true")); }
