// The JSON reader: recursive descent with a depth limit. Every routine skips
// blanks first and puts the position back where it started when it fails.
#include "qvtJSON.h"

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

bool TSAJ::ParseJSON(const QString& txt)
{
    FTxt = txt.constData();
    FLenTxt = txt.size();
    qsizetype pos = 0;
    const bool ok = ParseObject(pos, 1);
    FTxt = nullptr;
    FLenTxt = 0;
    return ok;
}

void TSAJ::SkipBlanks(qsizetype& pos) const
{
    while (pos < FLenTxt) {
        const char16_t c = FTxt[pos].unicode();
        if (c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ') {
            ++pos;
        } else if (c == u'#') {
            while (pos < FLenTxt && FTxt[pos] != QLatin1Char('\n'))
                ++pos;
        } else {
            break;
        }
    }
}

bool TSAJ::ParseObject(qsizetype& pos, int32_t depth)
{
    const qsizetype start = pos;
    SkipBlanks(pos);
    if (pos >= FLenTxt || FTxt[pos] != QLatin1Char('{') || depth > MaxDepth || Aborted()) {
        pos = start;
        return false;
    }
    ++pos;
    StartObject();
    for (;;) {
        SkipBlanks(pos);
        if (pos >= FLenTxt)
            break;
        if (FTxt[pos] == QLatin1Char('}')) {
            ++pos;
            EndObject();
            return true;
        }
        QStringView name;
        if (!ParseString(pos, name))
            break;
        StartElement(name);
        SkipBlanks(pos);
        if (pos >= FLenTxt || FTxt[pos] != QLatin1Char(':'))
            break;
        ++pos;
        if (!ParseValue(pos, depth))
            break;
        EndElement();
        SkipBlanks(pos);
        // A missing comma is accepted: the next member is read directly.
        if (pos < FLenTxt && FTxt[pos] == QLatin1Char(','))
            ++pos;
    }
    pos = start;
    return false;
}

bool TSAJ::ParseArray(qsizetype& pos, int32_t depth)
{
    const qsizetype start = pos;
    SkipBlanks(pos);
    if (pos >= FLenTxt || FTxt[pos] != QLatin1Char('[') || depth > MaxDepth || Aborted()) {
        pos = start;
        return false;
    }
    ++pos;
    StartElement(QStringView());
    for (;;) {
        SkipBlanks(pos);
        if (pos >= FLenTxt)
            break;
        if (FTxt[pos] == QLatin1Char(']')) {
            ++pos;
            EndElement();
            return true;
        }
        if (!ParseValue(pos, depth))
            break;
        SkipBlanks(pos);
        if (pos < FLenTxt && FTxt[pos] == QLatin1Char(','))
            ++pos;
    }
    pos = start;
    return false;
}

bool TSAJ::ParseValue(qsizetype& pos, int32_t depth)
{
    const qsizetype start = pos;
    SkipBlanks(pos);
    if (pos >= FLenTxt) {
        pos = start;
        return false;
    }
    const char16_t c = FTxt[pos].unicode();
    bool ok = false;
    if (c == u'{') {
        ok = ParseObject(pos, depth + 1);
    } else if (c == u'[') {
        ok = ParseArray(pos, depth + 1);
    } else if (c == u'"') {
        QStringView content;
        ok = ParseString(pos, content);
        if (ok)
            SetElementValue(content);
    } else if (c == u'+' || c == u'-' || IsDigit(QChar(c))) {
        const qsizetype numberStart = pos;
        ok = ParseNumber(pos);
        // A failed number passes an empty text, then fails.
        SetElementValue(ok ? QStringView(FTxt + numberStart, pos - numberStart) : QStringView());
    } else if (c == u't' || c == u'T') {
        ok = ParseLiteral(pos, QLatin1StringView("true"));
    } else if (c == u'f' || c == u'F') {
        ok = ParseLiteral(pos, QLatin1StringView("false"));
    } else if (c == u'n' || c == u'N') {
        ok = ParseLiteral(pos, QLatin1StringView("null"));
    }
    if (!ok)
        pos = start;
    return ok;
}

bool TSAJ::ParseString(qsizetype& pos, QStringView& content) const
{
    const qsizetype start = pos;
    SkipBlanks(pos);
    if (pos >= FLenTxt || FTxt[pos] != QLatin1Char('"')) {
        pos = start;
        return false;
    }
    const qsizetype first = ++pos;
    while (pos < FLenTxt) {
        const QChar c = FTxt[pos];
        if (c == QLatin1Char('"')) {
            content = QStringView(FTxt + first, pos - first);
            ++pos;
            return true;
        }
        if (c == QLatin1Char('\\')) {
            // A backslash takes the next character with it; "\u" four more.
            if (pos + 1 < FLenTxt && FTxt[pos + 1] == QLatin1Char('u'))
                pos += 6;
            else
                pos += 2;
        } else {
            ++pos;
        }
    }
    pos = start;
    return false;
}

bool TSAJ::ParseNumber(qsizetype& pos) const
{
    const qsizetype start = pos;
    qsizetype i = pos;
    if (i < FLenTxt && (FTxt[i] == QLatin1Char('+') || FTxt[i] == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (i < FLenTxt && IsDigit(FTxt[i])) {
        ++i;
        ++digits;
    }
    bool ok = digits > 0;
    if (ok && i < FLenTxt && FTxt[i] == QLatin1Char('.')) {
        ++i;
        qsizetype fraction = 0;
        while (i < FLenTxt && IsDigit(FTxt[i])) {
            ++i;
            ++fraction;
        }
        ok = fraction > 0;
    }
    if (ok && i < FLenTxt && (FTxt[i] == QLatin1Char('e') || FTxt[i] == QLatin1Char('E'))) {
        ++i;
        if (i < FLenTxt && (FTxt[i] == QLatin1Char('+') || FTxt[i] == QLatin1Char('-')))
            ++i;
        qsizetype exponent = 0;
        while (i < FLenTxt && IsDigit(FTxt[i])) {
            ++i;
            ++exponent;
        }
        ok = exponent > 0;
    }
    pos = ok ? i : start;
    return ok;
}

bool TSAJ::ParseLiteral(qsizetype& pos, QLatin1StringView word)
{
    if (pos + word.size() > FLenTxt)
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = FTxt[pos + i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(word[i].unicode()))
            return false;
    }
    pos += word.size();
    static const QString literals[] = { QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("null") };
    for (const QString& literal : literals) {
        if (literal == word) {
            SetElementValue(literal);
            break;
        }
    }
    return true;
}
