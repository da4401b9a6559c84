// Escaping and decoding: the text format's "#code#" escapes, HTML entities
// and tags, JSON escapes, URL encoding, UTF-8 to Windows-1252, accent-free
// upper case, URL file keys.
#include "uqvMapUtil_text.h"
#include "uqvMapUtil_text_internal.h"

#include <array>

QString EscapeChars(const QString& chars, const QString& text)
{
    QString result = text;
    if (result.isEmpty())
        return result;
    // Characters are replaced one after another over the whole text. For example, with chars ";=",
    // ";" becomes "#59#" and "=" becomes "#61#".
    for (const QChar c : chars)
        result.replace(c, QLatin1Char('#') + QString::number(c.unicode()) + QLatin1Char('#'));
    return result;
}

QString UnescapeChars(const QString& chars, const QString& text)
{
    QString result = text;
    for (const QChar c : chars)
        result.replace(QLatin1Char('#') + QString::number(c.unicode()) + QLatin1Char('#'), QString(c));
    return result;
}

QString DecodeHTMLEntities(const QString& text)
{
    // One kind after another, in this order: an "&amp;" written before "lt;"
    // is therefore decoded twice, which callers of the answers rely on.
    static const struct {
        const char* Entity;
        char16_t Char;
    } entities[] = { { "&apos;", u'\'' }, { "&#39;", u'\'' }, { "&#160;", u'\u00A0' }, { "&amp;", u'&' },
        { "&lt;", u'<' }, { "&gt;", u'>' }, { "&quot;", u'"' }, { "&nbsp;", u'\u00A0' } };
    QString result = text;
    for (const auto& e : entities)
        result.replace(QLatin1String(e.Entity), QString(QChar(e.Char)), Qt::CaseInsensitive);
    return result;
}

QString HTMLToText(const QString& html)
{
    QString outside;
    outside.reserve(html.size());
    bool inTag = false;
    // Everything from '<' to the next '>' is dropped, brackets included. A '>' outside a tag is
    // dropped too, and an unclosed '<' drops the rest. Entities are decoded only afterwards, so
    // "&lt;b&gt;" survives as the text "<b>".
    for (const QChar c : html) {
        if (c == QLatin1Char('<'))
            inTag = true;
        else if (c == QLatin1Char('>'))
            inTag = false;
        else if (!inTag)
            outside.append(c);
    }
    TStringList lines;
    lines.setText(DecodeHTMLEntities(outside));
    // Runs backwards from the second-to-last entry so that Delete never shifts an entry still to
    // be checked. The last entry stays even when empty.
    for (int32_t i = lines.Count() - 2; i >= 0; --i) {
        if (lines.Strings(i).isEmpty())
            lines.Delete(i);
    }
    return lines.Text();
}

QString JSONUnescape(const QString& text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            result.append(c);
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        const QChar next = text.at(i + 1);
        if (next == QLatin1Char('\\')) {
            result.append(next);
            i += 2;
            continue;
        }
        if (next != QLatin1Char('u') || i + 6 > n)
            break;
        int code = 0;
        bool ok = true;
        for (qsizetype k = i + 2; k < i + 6; ++k) {
            const int d = HexDigitValue(text.at(k).unicode());
            if (d < 0) {
                ok = false;
                break;
            }
            code = code * 16 + d;
        }
        if (!ok)
            break;
        // A surrogate pair written as two escapes comes out as two UTF-16 units, which together
        // form the character again.
        result.append(QChar(static_cast<char16_t>(code)));
        i += 6;
    }
    return result;
}

QString URLEncode(const QString& text, bool spaceAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    QString result;
    result.reserve(text.size() * 3);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u','
            || u == u'-' || u == u'.' || u == u'/' || u == u':' || u == u'\\' || u == u'_';
        if (kept) {
            result.append(c);
        } else if (u == u' ') {
            result.append(spaceAsPlus ? QStringLiteral("+") : QStringLiteral("%20"));
        } else {
            // The UTF-16 code in as many digits as it needs, at least two:
            // U+0100 gives "%100", U+20AC "%20AC".
            result.append(QLatin1Char('%'));
            if (u > 0xFFF)
                result.append(QLatin1Char(hex[(u >> 12) & 15]));
            if (u > 0xFF)
                result.append(QLatin1Char(hex[(u >> 8) & 15]));
            result.append(QLatin1Char(hex[(u >> 4) & 15]));
            result.append(QLatin1Char(hex[u & 15]));
        }
    }
    return result;
}

// The Windows-1252 character that has code, or '?' when no byte has it.
static QChar ToCP1252Char(uint32_t code)
{
    // ASCII and 0xA0 to 0xFF are the same in Latin-1 and Windows-1252. Other codes stay only when
    // CP1252High lists them: U+20AC stays, while U+0080 becomes '?'. The returned character is the
    // Unicode code, not the byte.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return QChar(static_cast<char16_t>(code));
    for (int b = 0x80; b < 0xA0; ++b) {
        if (CP1252High[b - 0x80] == code)
            return QChar(static_cast<char16_t>(code));
    }
    return QLatin1Char('?');
}

QString UTF8ToCP1252(const QString& text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Each QChar is taken as one byte (its low eight bits), so the text holds UTF-8 bytes one
        // per character.
        const uint32_t b = text.at(i).unicode() & 0xFF;
        if (b < 0x80) {
            result.append(text.at(i));
            ++i;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < n) {
            const uint32_t b1 = text.at(i + 1).unicode() & 0xFF;
            // For example, C3 A9 gives 3 * 64 + 41 = 233, which is U+00E9. The continuation byte's
            // top bits are not checked.
            result.append(ToCP1252Char((b & 31) * 64 + (b1 & 63)));
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < n) {
            const uint32_t b1 = text.at(i + 1).unicode() & 0xFF;
            const uint32_t b2 = text.at(i + 2).unicode() & 0xFF;
            // For example, E2 82 AC gives 2 * 4096 + 2 * 64 + 44 = 8364, which is U+20AC, and
            // ToCP1252Char keeps it.
            result.append(ToCP1252Char((b & 15) * 4096 + (b1 & 63) * 64 + (b2 & 63)));
            i += 3;
        } else {
            // A stray continuation byte, a lead of four or more bytes, or a
            // sequence cut by the end: skip as many bytes as the lead's
            // leading one bits announce, never past the end.
            int announced = 0;
            // b is at least 0x80 here, so announced is at least 1 and the loop always advances. A
            // byte from 0x80 to 0xBF skips one byte, and 0xF0 skips four.
            for (uint32_t mask = 0x80; mask != 0 && (b & mask) != 0; mask >>= 1)
                ++announced;
            result.append(QLatin1Char('?'));
            i += announced;
        }
    }
    return result;
}

namespace {

std::array<char16_t, 256> MakeUpperNoAccentsTable()
{
    std::array<char16_t, 256> t {};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<char16_t>(i);
    for (int i = 'a'; i <= 'z'; ++i)
        t[i] = static_cast<char16_t>(i - 32);
    // Indexes are codes below 0x100. Entries 0x80 to 0x9F first take the Unicode character of that
    // Windows-1252 byte, and a few of them are then folded below.
    for (int i = 0x80; i < 0xA0; ++i)
        t[i] = static_cast<char16_t>(CP1252High[i - 0x80]);
    t[0x8A] = u'S'; // Š
    t[0x9A] = u'S'; // š
    t[0x8E] = u'Z'; // Ž
    t[0x9E] = u'Z'; // ž
    t[0x9F] = u'Y'; // Ÿ
    t[0x9C] = u'\u0152'; // œ -> Œ
    t[0xAD] = u'*'; // soft hyphen
    auto range = [&t](int from, int to, char16_t c) {
        for (int i = from; i <= to; ++i)
            t[i] = c;
    };
    // Both cases of each accented Latin-1 letter fold to the plain capital. 0xD7, 0xF7 and 0xDF
    // are in no range and keep their own character.
    range(0xC0, 0xC5, u'A');
    range(0xE0, 0xE5, u'A');
    range(0xC7, 0xC7, u'C');
    range(0xE7, 0xE7, u'C');
    range(0xC8, 0xCB, u'E');
    range(0xE8, 0xEB, u'E');
    range(0xCC, 0xCF, u'I');
    range(0xEC, 0xEF, u'I');
    range(0xD0, 0xD0, u'D');
    range(0xF0, 0xF0, u'D');
    range(0xD1, 0xD1, u'N');
    range(0xF1, 0xF1, u'N');
    range(0xD2, 0xD6, u'O');
    range(0xD8, 0xD8, u'O');
    range(0xF2, 0xF6, u'O');
    range(0xF8, 0xF8, u'O');
    range(0xD9, 0xDC, u'U');
    range(0xF9, 0xFC, u'U');
    range(0xDD, 0xDD, u'Y');
    range(0xFD, 0xFD, u'Y');
    range(0xFF, 0xFF, u'Y');
    // These letters have no plain base letter, so they only become capitals.
    t[0xE6] = 0xC6; // æ -> Æ
    t[0xFE] = 0xDE; // þ -> Þ
    return t;
}

} // namespace

QString UpperNoAccents(const QString& text)
{
    static const std::array<char16_t, 256> table = MakeUpperNoAccentsTable();
    QString result = text;
    for (QChar& c : result) {
        // Codes above 0xFF pass unchanged, surrogates included.
        if (c.unicode() <= 0xFF)
            c = QChar(table[c.unicode()]);
    }
    return result;
}

QString UrlToFileKey(const QString& url)
{
    static const char* const removed[] = { "http:", ":", "www.", "-", "\\", "/", ".", "\"", "'" };
    QString result = url;
    // Substrings are removed in this order, ignoring case. "http:" comes before ":", so an
    // "https:" prefix only loses its colon and leaves "https".
    for (const char* r : removed)
        result.remove(QLatin1String(r), Qt::CaseInsensitive);
    return result.toLower();
}

QString XMLEscape(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // '&' becomes "&amp;" in the same pass as the other characters, so no output is escaped twice.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            result.append(QLatin1String("&amp;"));
            break;
        case u'<':
            result.append(QLatin1String("&lt;"));
            break;
        case u'>':
            result.append(QLatin1String("&gt;"));
            break;
        case u'"':
            result.append(QLatin1String("&quot;"));
            break;
        case u'\'':
            result.append(QLatin1String("&apos;"));
            break;
        default:
            result.append(c);
        }
    }
    return result;
}
