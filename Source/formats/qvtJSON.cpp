// The JSON reader: recursive descent with a depth limit over the UTF-16
// characters of the text, read through one pointer. A routine is entered
// with the blanks before its token already skipped; any failure ends the
// whole parse, so a failed routine leaves the position where it stopped.
#include "qvtJSON.h"
#include "uqvMapUtil_text.h"

#include <charconv>
#include <cmath>

namespace {

const char16_t* SkipDigits(const char16_t* p, const char16_t* end)
{
    while (p < end && IsJSONDigit(*p))
        ++p;
    return p;
}

} // namespace

bool TSAJ::ParseJSON(const QString& txt)
{
    FTxt = reinterpret_cast<const char16_t*>(txt.constData());
    FLenTxt = txt.size();
    FEnd = FTxt + FLenTxt;
    const char16_t* p = FTxt;
    SkipBlanks(p);
    const bool ok = p < FEnd && *p == u'{' && ParseObject(p, 1);
    FTxt = FEnd = nullptr;
    FLenTxt = 0;
    FValueIsNumber = false;
    return ok;
}

inline void TSAJ::SkipBlanks(const char16_t*& p) const
{
    // Blanks and "#" all lie at or below '#': one compare ends the usual case
    // without a call.
    if (p<FEnd&& * p> u'#')
        return;
    SkipBlankRun(p);
}

void TSAJ::SkipBlankRun(const char16_t*& p) const
{
    while (p < FEnd && *p <= u'#') {
        const char16_t c = *p;
        if (IsJSONBlank(c) || c == u'\f') {
            ++p;
        } else if (c == u'#') {
            while (p < FEnd && *p != u'\n')
                ++p;
        } else {
            break;
        }
    }
}

bool TSAJ::ParseObject(const char16_t*& p, int32_t depth)
{
    if (depth > MaxDepth || Aborted())
        return false;
    ++p; // the "{"
    StartObject();
    for (;;) {
        // Looked at for every member too: one object can hold a whole answer.
        if (Aborted())
            return false;
        SkipBlanks(p);
        // Looked at before each member too: one object or array can hold
        // the whole text.
        if (p >= FEnd || Aborted())
            return false;
        if (*p == u'}') {
            ++p;
            EndObject();
            return true;
        }
        QStringView name;
        if (!ParseString(p, name))
            return false;
        StartElement(name);
        SkipBlanks(p);
        if (p >= FEnd || *p != u':')
            return false;
        ++p;
        SkipBlanks(p);
        if (!ParseValue(p, depth))
            return false;
        EndElement();
        SkipBlanks(p);
        // A missing comma is accepted: the next member is read directly.
        if (p < FEnd && *p == u',')
            ++p;
    }
}

bool TSAJ::ParseArray(const char16_t*& p, int32_t depth)
{
    if (depth > MaxDepth || Aborted())
        return false;
    ++p; // the "["
    StartElement(QStringView());
    for (;;) {
        // Looked at for every value too: one array can hold millions.
        if (Aborted())
            return false;
        SkipBlanks(p);
        if (p >= FEnd || Aborted())
            return false;
        if (*p == u']') {
            ++p;
            EndElement();
            return true;
        }
        if (!ParseValue(p, depth))
            return false;
        SkipBlanks(p);
        if (p < FEnd && *p == u',')
            ++p;
    }
}

bool TSAJ::ParseValue(const char16_t*& p, int32_t depth)
{
    if (p >= FEnd)
        return false;
    switch (*p) {
    case u'{':
        return ParseObject(p, depth + 1);
    case u'[':
        return ParseArray(p, depth + 1);
    case u'"': {
        QStringView content;
        if (!ParseString(p, content))
            return false;
        FValueIsNumber = false;
        SetElementValue(content);
        return true;
    }
    case u'+':
    case u'-':
    case u'0':
    case u'1':
    case u'2':
    case u'3':
    case u'4':
    case u'5':
    case u'6':
    case u'7':
    case u'8':
    case u'9': {
        const char16_t* start = p;
        const bool ok = ParseNumber(p);
        FValueIsNumber = ok;
        // A failed number passes an empty text, then fails.
        SetElementValue(ok ? QStringView(start, p - start) : QStringView());
        return ok;
    }
    case u't':
    case u'T':
        return ParseLiteral(p, u"true");
    case u'f':
    case u'F':
        return ParseLiteral(p, u"false");
    case u'n':
    case u'N':
        return ParseLiteral(p, u"null");
    default:
        return false;
    }
}

bool TSAJ::ParseString(const char16_t*& p, QStringView& content) const
{
    if (p >= FEnd || *p != u'"')
        return false;
    const char16_t* close = JSONStringClose(p, FEnd);
    if (close == FEnd)
        return false;
    content = QStringView(p + 1, close - p - 1);
    p = close + 1;
    return true;
}

bool TSAJ::ParseNumber(const char16_t*& p) const
{
    const char16_t* i = p;
    if (*i == u'+' || *i == u'-')
        ++i;
    const char16_t* digits = i;
    i = SkipDigits(i, FEnd);
    if (i == digits)
        return false;
    if (i < FEnd && *i == u'.') {
        const char16_t* fraction = ++i;
        i = SkipDigits(i, FEnd);
        if (i == fraction)
            return false;
    }
    if (i < FEnd && (*i == u'e' || *i == u'E')) {
        ++i;
        if (i < FEnd && (*i == u'+' || *i == u'-'))
            ++i;
        const char16_t* exponent = i;
        i = SkipDigits(i, FEnd);
        if (i == exponent)
            return false;
    }
    p = i;
    return true;
}

bool TSAJ::ParseLiteral(const char16_t*& p, QStringView word)
{
    if (FEnd - p < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = p[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != word[i].unicode())
            return false;
    }
    p += word.size();
    FValueIsNumber = false;
    SetElementValue(word);
    return true;
}

// ---------------------------------------------------------------------------
// Lexer pieces

const char16_t* SkipJSONValue(const char16_t* p, const char16_t* end)
{
    if (p >= end)
        return end;
    const char16_t first = *p;
    if (first == u'"')
        return SkipJSONString(p, end);
    if (first == u'{' || first == u'[') {
        int64_t depth = 0;
        while (p < end) {
            const char16_t c = *p;
            if (c == u'"') {
                p = SkipJSONString(p, end);
                continue;
            }
            if (c == u'{' || c == u'[') {
                ++depth;
            } else if (c == u'}' || c == u']') {
                if (--depth == 0)
                    return p + 1;
            }
            ++p;
        }
        return end;
    }
    const char16_t* start = p;
    while (p < end) {
        const char16_t c = *p;
        if (c == u',' || c == u'}' || c == u']' || c == u'{' || c == u'[' || c == u'"' || IsJSONBlank(c))
            break;
        ++p;
    }
    return p == start ? p + 1 : p;
}

const char16_t* ReadJSONUnicodeEscape(const char16_t* p, const char16_t* end, char32_t& code)
{
    p += 2; // the backslash and the 'u'
    code = 0;
    int digits = 0;
    for (; digits < 4 && p < end && HexDigitValue(*p) >= 0; ++p, ++digits)
        code = code * 16 + char32_t(HexDigitValue(*p));
    if (digits < 4) {
        code = NoJSONCode;
        return p;
    }
    // A high surrogate followed by an escaped low one is one character.
    if (code >= 0xD800 && code <= 0xDBFF && end - p > 5 && p[0] == u'\\' && p[1] == u'u') {
        char32_t low = 0;
        int lowDigits = 0;
        for (const char16_t* k = p + 2; k < p + 6 && HexDigitValue(*k) >= 0; ++k, ++lowDigits)
            low = low * 16 + char32_t(HexDigitValue(*k));
        if (lowDigits == 4 && low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            p += 6;
        }
    }
    return p;
}

const char16_t* ReadJSONNumberRun(const char16_t* p, const char16_t* end, double& value, bool& ok)
{
    const char16_t* from = p;
    while (p < end && IsJSONNumberChar(*p))
        ++p;
    // from_chars reads no leading '+'.
    if (from < p && *from == u'+')
        ++from;
    char buffer[40];
    ok = false;
    if (p - from <= 0 || p - from >= qsizetype(sizeof(buffer)))
        return p;
    qsizetype n = 0;
    for (const char16_t* i = from; i < p; ++i)
        buffer[n++] = char(*i);
    const auto result = std::from_chars(buffer, buffer + n, value);
    ok = result.ec == std::errc() && result.ptr == buffer + n && std::isfinite(value);
    return p;
}
