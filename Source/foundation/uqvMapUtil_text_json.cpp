// Escaping for the exporters: JSON string literals and numbers, and the
// characters an XML document cannot hold.
#include "uqvMapUtil_text.h"

#include <cmath>

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUnicodeEscape(QString& out, char16_t c)
{
    static const char digits[] = "0123456789abcdef";
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(digits[(c >> shift) & 0xF]);
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

QString XMLValidChars(const QString& text)
{
    const qsizetype n = text.size();
    QString result;
    result.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // C0 controls other than tab, line feed and carriage return are dropped, as are U+FFFE and
        // U+FFFF. For example, 'a', U+0001, 'b' gives "ab".
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            continue;
        if (c == 0xFFFE || c == 0xFFFF)
            continue;
        if (IsHighSurrogate(c)) {
            // Kept with its partner only: a lone half is no character.
            if (i + 1 < n && IsLowSurrogate(text[i + 1].unicode())) {
                result += text[i];
                result += text[i + 1];
                ++i;
            }
            continue;
        }
        // A low half that does not follow a high half is dropped.
        if (IsLowSurrogate(c))
            continue;
        result += text[i];
    }
    return result;
}

QString JSONQuote(const QString& text)
{
    const qsizetype n = text.size();
    QString out;
    out.reserve(n + 2);
    out += QLatin1Char('"');
    // The quote, the backslash and the five short escapes are written as such. '/' and everything
    // from U+0020 up pass unescaped, except lone surrogates.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c < 0x20) {
                AppendUnicodeEscape(out, c);
            } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1].unicode())) {
                out += text[i];
                out += text[i + 1];
                ++i;
            } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
                // A lone half would not survive the UTF-8 of the document.
                AppendUnicodeEscape(out, c);
            } else {
                out += text[i];
            }
        }
    }
    out += QLatin1Char('"');
    return out;
}

bool IsJSONNumber(const QString& text)
{
    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && text[i] == QLatin1Char('-'))
        ++i;
    // Empty text, a lone "-", "+1" and ".5" fail here.
    if (i >= n || !IsDigit(text[i]))
        return false;
    // A leading zero takes no further digits, so "01" fails at the end check.
    if (text[i] == QLatin1Char('0')) {
        ++i;
    } else {
        while (i < n && IsDigit(text[i]))
            ++i;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        // At least one digit must follow the point and the exponent, so "1." and "1e" fail.
        if (i >= n || !IsDigit(text[i]))
            return false;
        while (i < n && IsDigit(text[i]))
            ++i;
    }
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
        if (i >= n || !IsDigit(text[i]))
            return false;
        while (i < n && IsDigit(text[i]))
            ++i;
    }
    if (i != n)
        return false;
    // "1e999" matches the grammar but readers turn it into infinity or refuse it.
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

// JSON has no NaN or infinity, so those become null. Finite values may come out as "1.5E-7", which
// JSON accepts.
QString JSONNumber(double x) { return std::isfinite(x) ? FloatToStrDot(x) : QStringLiteral("null"); }
