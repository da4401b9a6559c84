// Escaping of text values and the parameter parser of one record line.
#include "uqvMapFile.h"

namespace {

// The escaped characters; '#' first, so the '#' of the other codes is not
// escaped again.
constexpr char16_t EscapedChars[] = { u'#', u';', u'=', u'\r', u'\n' };

// True only for the five characters of EscapedChars. The escaper uses it to pick what to encode,
// and the unescaper uses it to check a decoded number, so only codes the escaper can write are
// ever undone.
bool IsEscapedCode(int code)
{
    for (const char16_t c : EscapedChars)
        if (code == int(c))
            return true;
    return false;
}

} // namespace

QString MapFileEscape(const QString& text)
{
    // Each escaped character becomes "#", its decimal code and "#". All five codes have two digits
    // (35, 59, 61, 13, 10), so each one adds three characters. For example, "a;b" becomes
    // "a#59#b", which is two characters longer.
    qsizetype extra = 0;
    for (const QChar c : text)
        if (IsEscapedCode(c.unicode()))
            extra += 3;
    // Text with nothing to escape is returned as it is, without building a new string.
    if (extra == 0)
        return text;
    QString result;
    result.reserve(text.size() + extra);
    for (const QChar c : text) {
        if (IsEscapedCode(c.unicode())) {
            result.append(QLatin1Char('#'));
            result.append(QString::number(c.unicode()));
            result.append(QLatin1Char('#'));
        } else {
            result.append(c);
        }
    }
    return result;
}

QString MapFileUnescape(const QString& text)
{
    const qsizetype n = text.size();
    // Everything before the first '#' is copied in one append. Text without any '#' comes back
    // unchanged.
    qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return text;
    QString result;
    result.reserve(n);
    result.append(QStringView(text).left(hash));
    qsizetype i = hash;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('#')) {
            // "#" + two digits + "#" of an escaped character, read in one
            // pass so a decoded character never joins the next code.
            if (i + 3 < n && text.at(i + 3) == QLatin1Char('#') && text.at(i + 1).isDigit()
                && text.at(i + 2).isDigit()) {
                // The two ASCII digits give the code. For example, "#61#" gives 6*10+1 = 61, which
                // decodes to '='.
                const int code = (text.at(i + 1).unicode() - u'0') * 10 + (text.at(i + 2).unicode() - u'0');
                // A well-formed code outside the set, such as "#12#", is kept literally. Its '#'
                // is appended and the scan goes on at the next character.
                if (IsEscapedCode(code)) {
                    result.append(QChar(char16_t(code)));
                    i += 4;
                    continue;
                }
            }
        }
        result.append(c);
        ++i;
    }
    return result;
}

// ---------------------------------------------------------------------------
// TQVParamParser

TQVParamParser::TQVParamParser(const QString& Buf, QChar Sep)
{
    // The separator must be set before setText, because setText frames the buffer with it.
    FSeparator = Sep;
    setText(Buf);
}

void TQVParamParser::setText(const QString& value)
{
    // Each CRLF pair becomes a separator, so a block of several lines parses as one record. A lone
    // CR or LF stays in the value.
    QString body = value;
    if (body.contains(QLatin1String("\r\n")))
        body.replace(QLatin1String("\r\n"), QString(FSeparator));
    FBuffer.clear();
    FBuffer.reserve(body.size() + 2);
    // The framing separators mean every key has a separator before it and every value has one
    // after it. The raw search in getParam, and its indexOf for the closing separator, depend on
    // this.
    FBuffer.append(FSeparator);
    FBuffer.append(body);
    FBuffer.append(FSeparator);
    FLength = int32_t(FBuffer.size());
    // Clears the last value's bounds and marks the pair index stale, so the next getParam rebuilds
    // it.
    FStart = -1;
    FIndex = -1;
    FIndexed = false;
}

void TQVParamParser::setSeparator(QChar value)
{
    if (value == FSeparator)
        return;
    // Only the two framing characters are stripped. Separators inside the text keep the old
    // character.
    const QString body = FBuffer.mid(1, FBuffer.size() - 2);
    FSeparator = value;
    setText(body);
}

void TQVParamParser::BuildIndex()
{
    FPairs.clear();
    const QChar* data = FBuffer.constData();
    // Each field between separators is split at its first '='. For "a=1;b;c=x=y", this indexes a
    // as "1" and c as "x=y", and skips b. Duplicate keys are all stored in order.
    int32_t start = 1; // after the leading separator
    while (start < FLength) {
        int32_t end = start;
        int32_t equal = -1;
        while (end < FLength && data[end] != FSeparator) {
            if (equal < 0 && data[end] == QLatin1Char('='))
                equal = end;
            ++end;
        }
        if (equal >= 0)
            FPairs.push_back({ start, equal - start, equal + 1, end });
        // The last field ends on the closing separator, so start reaches FLength and the scan
        // stops. Empty fields, as in ";;", add no pair.
        start = end + 1;
    }
    FIndexed = true;
}

QString TQVParamParser::getParam(const QString& ValueName)
{
    // A name holding the separator or '=' can never equal an indexed key. It is searched raw, its
    // first occurrence wins, and the value runs to the next separator.
    if (ValueName.contains(FSeparator) || ValueName.contains(QLatin1Char('='))) {
        // Not a key of ours: searched as it stands.
        const QString needle = FSeparator + ValueName + QLatin1Char('=');
        const qsizetype at = FBuffer.indexOf(needle);
        if (at < 0)
            return {};
        FStart = int32_t(at + needle.size());
        FIndex = int32_t(FBuffer.indexOf(FSeparator, FStart));
        return FBuffer.mid(FStart, FIndex - FStart);
    }
    if (!FIndexed)
        BuildIndex();
    const QStringView key(ValueName);
    const QStringView buffer(FBuffer);
    // Keys are matched case-sensitively, length first. The first match wins, and FStart and FIndex
    // keep the value's bounds in FBuffer.
    for (const TPair& pair : FPairs) {
        if (pair.KeyLength != key.size() || buffer.mid(pair.KeyStart, pair.KeyLength) != key)
            continue;
        FStart = pair.ValueStart;
        FIndex = pair.ValueEnd;
        return FBuffer.mid(FStart, FIndex - FStart);
    }
    return {};
}

// getParam returns the raw text, and only ToStr undoes the escaping.
QString TQVParamParser::ToStr(const QString& ValueName) { return MapFileUnescape(getParam(ValueName)); }

double TQVParamParser::ToDouble(const QString& ValueName, double DefValue)
{
    const QString value = getParam(ValueName);
    // An empty value counts as absent, so "x=;" also gives the default.
    if (value.isEmpty())
        return DefValue;
    return StrToFloatEx(value);
}

int32_t TQVParamParser::ToInt(const QString& ValueName, int32_t defValue)
{
    return ValIntDef(getParam(ValueName), defValue);
}

bool TQVParamParser::ToBool(const QString& ValueName, bool defValue)
{
    const QString value = getParam(ValueName);
    if (value.isEmpty())
        return defValue;
    // The default is used only for an empty value. A present value is true only when SameTextAscii
    // matches it with "true".
    return SameTextAscii(value, QStringLiteral("true"));
}

TAlphaColor TQVParamParser::ToColor(const QString& ValueName, TAlphaColor defValue)
{
    const QString value = getParam(ValueName);
    if (value.isEmpty())
        return defValue;
    // The form is exactly "#RRGGBB". For "#FF8000", the shifts 16, 8 and 0 set the channels 0xFF,
    // 0x80 and 0x00, and the result is 0xFFFF8000. On a bad digit, the pairs read so far replace
    // the default's bytes and the alpha is not forced.
    if (value.at(0) == QLatin1Char('#')) {
        if (value.size() != 7)
            return defValue;
        TAlphaColor result = defValue;
        // Red, green, blue: a bad pair ends the conversion there.
        for (int pair = 0; pair < 3; ++pair) {
            const int hi = HexDigitValue(value.at(1 + 2 * pair).unicode());
            const int lo = HexDigitValue(value.at(2 + 2 * pair).unicode());
            if (hi < 0 || lo < 0)
                return result;
            const int shift = 16 - 8 * pair;
            result = (result & ~(TAlphaColor(0xFF) << shift)) | (TAlphaColor(hi * 16 + lo) << shift);
        }
        return result | 0xFF000000u;
    }
    // The text reads as an integer when two different defaults give the same.
    const int32_t signedValue = ValIntDef(value, 0);
    // ValIntDef returns its default for text it cannot read, so "abc" gives 0 and 1 while "5"
    // gives 5 both times.
    if (signedValue == ValIntDef(value, 1))
        return TAlphaColor(signedValue);
    // An unsigned ARGB value above the signed range ("4294901760").
    bool ok = false;
    const uint32_t unsignedValue = value.toUInt(&ok, 10);
    // A leading '+' and any space are refused here, whatever toUInt would accept.
    if (ok && !value.startsWith(QLatin1Char('+')) && !value.contains(QLatin1Char(' ')))
        return unsignedValue;
    return defValue;
}
