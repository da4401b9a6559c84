// Escaping of text values and the parameter parser of one record line.
#include "uqvMapFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The escaped characters; '#' first, so the '#' of the other codes is not
// escaped again.
constexpr char16_t EscapedChars[] = { u'#', u';', u'=', u'\r', u'\n' };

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
    qsizetype extra = 0;
    for (const QChar c : text)
        if (IsEscapedCode(c.unicode()))
            extra += 3;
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

namespace {
// The decoded text of a value holding a '#' at hash.
QString UnescapeFrom(QStringView text, qsizetype hash)
{
    const qsizetype n = text.size();
    QString result;
    result.reserve(n);
    qsizetype run = 0; // start of the characters not yet appended
    qsizetype i = hash;
    while (i < n) {
        // "#" + two digits + "#" of an escaped character, read in one pass
        // so a decoded character never joins the next code.
        if (text.at(i) == QLatin1Char('#') && i + 3 < n && text.at(i + 3) == QLatin1Char('#')
            && text.at(i + 1).isDigit() && text.at(i + 2).isDigit()) {
            const int code = (text.at(i + 1).unicode() - u'0') * 10 + (text.at(i + 2).unicode() - u'0');
            if (IsEscapedCode(code)) {
                result.append(text.sliced(run, i - run));
                result.append(QChar(char16_t(code)));
                i += 4;
                run = i;
                continue;
            }
        }
        ++i;
    }
    result.append(text.sliced(run));
    return result;
}
} // namespace

QString MapFileUnescape(const QString& text)
{
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    return hash < 0 ? text : UnescapeFrom(text, hash);
}

// ---------------------------------------------------------------------------
// TQVParamParser

namespace {

uint32_t KeyHash(const QChar* key, qsizetype length)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (qsizetype i = 0; i < length; ++i) {
        h ^= key[i].unicode();
        h *= 16777619u;
    }
    return h;
}

// Decimal digits with an optional sign: the integer, as ValIntDef reads
// it. False for any other text (hexadecimal, blanks, too long), which
// then goes the general way.
bool FastInt(QStringView text, int32_t& value)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 10)
        return false;
    qsizetype i = 0;
    const bool negative = text[0] == QLatin1Char('-');
    if (negative || text[0] == QLatin1Char('+'))
        ++i;
    if (i == n)
        return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    // At most 10 digits: v stays far inside 64 bits.
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

} // namespace

bool FastDouble(QStringView text, double& value)
{
    const qsizetype n = text.size();
    char ascii[40];
    if (n == 0 || n >= qsizetype(sizeof ascii))
        return false;
    qsizetype i = 0;
    if (text[0] == QLatin1Char('-')) {
        ascii[0] = '-';
        i = 1;
    }
    bool dot = false;
    for (qsizetype k = i; k < n; ++k) {
        const char16_t c = text[k].unicode();
        if (c >= u'0' && c <= u'9') {
            ascii[k] = char(c);
        } else if (c == u'.' && !dot && k > i && k + 1 < n) {
            ascii[k] = '.';
            dot = true;
        } else {
            return false;
        }
    }
    if (i == n)
        return false;
    const auto r = std::from_chars(ascii, ascii + n, value, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr == ascii + n && std::isfinite(value);
}

TQVParamParser::TQVParamParser(const QString& Buf, QChar Sep)
{
    FSeparator = Sep;
    setText(Buf);
}

void TQVParamParser::setText(QStringView value)
{
    // Written into the buffer in place: a record read after another reuses
    // its memory.
    FBuffer.resize(0);
    FBuffer.reserve(value.size() + 2);
    FBuffer.append(FSeparator);
    if (value.contains(QLatin1Char('\r'))) {
        const qsizetype n = value.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (value[i] == QLatin1Char('\r') && i + 1 < n && value[i + 1] == QLatin1Char('\n')) {
                FBuffer.append(FSeparator);
                ++i;
            } else {
                FBuffer.append(value[i]);
            }
        }
    } else {
        FBuffer.append(value);
    }
    FBuffer.append(FSeparator);
    FLength = int32_t(FBuffer.size());
    FStart = -1;
    FIndex = -1;
    FIndexed = false;
    FScan = 1;
    std::fill(std::begin(FScanned), std::end(FScanned), 0);
}

void TQVParamParser::setSeparator(QChar value)
{
    if (value == FSeparator)
        return;
    const QString body = FBuffer.mid(1, FBuffer.size() - 2);
    FSeparator = value;
    setText(body);
}

void TQVParamParser::BuildIndex()
{
    FPairs.clear();
    FNext = 0;
    const QChar* data = FBuffer.constData();
    int32_t start = 1; // after the leading separator
    // A bit per hash seen (256 bits): a key whose bit is clear was not met
    // before, so the earlier pairs are compared only when it is set.
    uint64_t seen[4] = { 0, 0, 0, 0 };
    while (start < FLength) {
        int32_t end = start;
        int32_t equal = -1;
        while (end < FLength && data[end] != FSeparator) {
            if (equal < 0 && data[end] == QLatin1Char('='))
                equal = end;
            ++end;
        }
        if (equal >= 0) {
            const uint32_t hash = KeyHash(data + start, equal - start);
            uint64_t& word = seen[(hash >> 6) & 3];
            const uint64_t bit = uint64_t(1) << (hash & 63);
            const bool maybeSeen = (word & bit) != 0;
            word |= bit;
            bool repeated = false;
            for (size_t k = 0; maybeSeen && k < FPairs.size(); ++k) {
                const TPair& earlier = FPairs[k];
                if (earlier.Hash == hash && earlier.KeyLength == equal - start
                    && QStringView(data + earlier.KeyStart, earlier.KeyLength)
                        == QStringView(data + start, equal - start)) {
                    repeated = true;
                    break;
                }
            }
            FPairs.push_back({ start, equal - start, equal + 1, end, hash, repeated });
        }
        start = end + 1;
    }
    FIndexed = true;
}

bool TQVParamParser::NextPair(QStringView key)
{
    const qsizetype n = key.size();
    // The key, '=' and at least the separator ending the text.
    if (FScan + n + 1 >= FLength)
        return false;
    const QChar* data = FBuffer.constData() + FScan;
    if (data[n] != QLatin1Char('=') || QStringView(data, n) != key)
        return false;
    // A key holding '=' or the separator is not the key of this pair.
    for (qsizetype i = 0; i < n; ++i)
        if (data[i] == QLatin1Char('=') || data[i] == FSeparator)
            return false;
    const uint32_t hash = KeyHash(data, n);
    uint64_t& word = FScanned[(hash >> 6) & 3];
    const uint64_t bit = uint64_t(1) << (hash & 63);
    // Maybe met before: the index tells which pair comes first.
    if ((word & bit) != 0)
        return false;
    word |= bit;
    const int32_t value = FScan + int32_t(n) + 1;
    const QChar* end = std::find(FBuffer.constData() + value, FBuffer.constData() + FLength, FSeparator);
    FStart = value;
    FIndex = int32_t(end - FBuffer.constData());
    FScan = FIndex + 1;
    return true;
}

const TQVParamParser::TPair* TQVParamParser::FindPair(QStringView key)
{
    if (!FIndexed)
        BuildIndex();
    const size_t n = FPairs.size();
    if (n == 0)
        return nullptr;
    const uint32_t hash = KeyHash(key.data(), key.size());
    const QChar* data = FBuffer.constData();
    // From the pair after the last one found, round to it: keys read in the
    // order they were written are found at once.
    size_t at = FNext < n ? FNext : 0;
    for (size_t step = 0; step < n; ++step, at = at + 1 == n ? 0 : at + 1) {
        const TPair& pair = FPairs[at];
        if (pair.Hash != hash || pair.Repeated || pair.KeyLength != key.size()
            || QStringView(data + pair.KeyStart, pair.KeyLength) != key)
            continue;
        FNext = at + 1;
        FStart = pair.ValueStart;
        FIndex = pair.ValueEnd;
        return &pair;
    }
    return nullptr;
}

QStringView TQVParamParser::ParamView(const QString& ValueName)
{
    // A record read in the order it was written: each key is the next pair.
    if (!FIndexed && NextPair(ValueName))
        return QStringView(FBuffer).mid(FStart, FIndex - FStart);
    // Keys are short: one look at each character.
    const bool plainKey = std::none_of(
        ValueName.cbegin(), ValueName.cend(), [this](QChar c) { return c == FSeparator || c == QLatin1Char('='); });
    if (!plainKey) {
        // Not a key of ours: searched as it stands.
        const QString needle = FSeparator + ValueName + QLatin1Char('=');
        const qsizetype at = FBuffer.indexOf(needle);
        if (at < 0)
            return {};
        FStart = int32_t(at + needle.size());
        FIndex = int32_t(FBuffer.indexOf(FSeparator, FStart));
        return QStringView(FBuffer).mid(FStart, FIndex - FStart);
    }
    const TPair* pair = FindPair(ValueName);
    if (!pair)
        return {};
    return QStringView(FBuffer).mid(pair->ValueStart, pair->ValueEnd - pair->ValueStart);
}

QString TQVParamParser::getParam(const QString& ValueName) { return ParamView(ValueName).toString(); }

QString TQVParamParser::ToStr(const QString& ValueName)
{
    // Decoded straight from the record: one copy, escaped or not.
    const QStringView value = ParamView(ValueName);
    const qsizetype hash = value.indexOf(QLatin1Char('#'));
    return hash < 0 ? value.toString() : UnescapeFrom(value, hash);
}

double TQVParamParser::ToDouble(const QString& ValueName, double DefValue)
{
    const QStringView value = ParamView(ValueName);
    if (value.isEmpty())
        return DefValue;
    double fast = 0;
    if (FastDouble(value, fast))
        return fast;
    return StrToFloatEx(value.toString());
}

int32_t TQVParamParser::ToInt(const QString& ValueName, int32_t defValue)
{
    const QStringView value = ParamView(ValueName);
    int32_t fast = 0;
    if (FastInt(value, fast))
        return fast;
    return ValIntDef(value.toString(), defValue);
}

bool TQVParamParser::ToBool(const QString& ValueName, bool defValue)
{
    const QStringView value = ParamView(ValueName);
    if (value.isEmpty())
        return defValue;
    if (value.size() != 4)
        return false;
    // ASCII letters compared by their lower case; any other character goes
    // the library's way.
    static constexpr char16_t True[] = u"true";
    bool ascii = true;
    bool same = true;
    for (qsizetype i = 0; i < 4; ++i) {
        const char16_t c = value[i].unicode();
        ascii = ascii && c < 128;
        same = same && char16_t(c | 0x20) == True[i];
    }
    if (ascii)
        return same;
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

TAlphaColor TQVParamParser::ToColor(const QString& ValueName, TAlphaColor defValue)
{
    const QStringView value = ParamView(ValueName);
    if (value.isEmpty())
        return defValue;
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
}
