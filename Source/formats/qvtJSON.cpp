// The JSON reader: recursive descent with a depth limit over the UTF-16
// characters of the text, read through one pointer. A routine is entered
// with the blanks before its token already skipped; any failure ends the
// whole parse, so a failed routine leaves the position where it stopped.
#include "qvtJSON.h"

namespace {

bool IsDigit(char16_t c) { return char16_t(c - u'0') <= 9; }

const char16_t* SkipDigits(const char16_t* p, const char16_t* end)
{
    while (p < end && IsDigit(*p))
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
        if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\f') {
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
        SkipBlanks(p);
        if (p >= FEnd)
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
        SkipBlanks(p);
        if (p >= FEnd)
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
    const char16_t* first = ++p;
    while (p < FEnd) {
        const char16_t c = *p;
        if (c == u'"') {
            content = QStringView(first, p - first);
            ++p;
            return true;
        }
        if (c == u'\\') {
            // A backslash takes the next character with it; "\u" four more.
            // A step that reaches the end leaves the string unclosed.
            const qsizetype step = (FEnd - p > 1 && p[1] == u'u') ? 6 : 2;
            if (FEnd - p <= step)
                return false;
            p += step;
        } else {
            ++p;
        }
    }
    return false;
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
