// Escaping of text values and the parameter parser of one record line: its
// pairs found and its texts read (numbers, flags and colours: uqvMapFile_numbers.cpp).
#include "uqvMapFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QStringDecoder>
#include <QVarLengthArray>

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
inline bool IsDigitUnit(QChar c) { return c.isDigit(); }
inline bool IsDigitUnit(char c) { return c >= '0' && c <= '9'; }
inline int UnitCode(QChar c) { return c.unicode(); }
inline int UnitCode(char c) { return uchar(c); }

// The code of the escaped character whose "#" + two digits + "#" starts
// at i (i < n), or -1: in a text or in a record's bytes.
template <class TChar> int EscapeCodeAt(const TChar* text, qsizetype n, qsizetype i)
{
    if (UnitCode(text[i]) != '#' || i + 3 >= n || UnitCode(text[i + 3]) != '#' || !IsDigitUnit(text[i + 1])
        || !IsDigitUnit(text[i + 2]))
        return -1;
    const int code = (UnitCode(text[i + 1]) - '0') * 10 + (UnitCode(text[i + 2]) - '0');
    return IsEscapedCode(code) ? code : -1;
}

// The characters of a value holding a '#' at hash, each escaped character
// decoded, appended to out: a text's or a record's bytes (whose codes are
// ASCII, so decoding them among the bytes gives what decoding them in the
// text gives).
template <class TChar, class TOut> void UnescapeInto(const TChar* text, qsizetype n, qsizetype hash, TOut& out)
{
    qsizetype run = 0; // start of the characters not yet appended
    qsizetype i = hash;
    while (i < n) {
        // A code is read in one pass so a decoded character never joins
        // the next code.
        const int code = EscapeCodeAt(text, n, i);
        if (code >= 0) {
            out.append(text + run, i - run);
            out.append(TChar(char16_t(code)));
            i += 4;
            run = i;
            continue;
        }
        ++i;
    }
    out.append(text + run, n - run);
}

// The text of a value of ASCII bytes holding a '#' at hash, its codes
// undone as UnescapeInto undoes them (the decoded characters are ASCII, so
// the text is the bytes widened), in a text of its exact length; a null
// text when a byte beyond ASCII follows (the caller decodes it whole).
QString UnescapeAscii(const char* text, qsizetype n, qsizetype hash)
{
    qsizetype codes = 0;
    for (qsizetype i = hash; i < n;) {
        if (uchar(text[i]) >= 0x80)
            return QString();
        if (EscapeCodeAt(text, n, i) >= 0) {
            ++codes;
            i += 4;
        } else {
            ++i;
        }
    }
    QString result(n - 3 * codes, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    out = std::copy(text, text + hash, out);
    for (qsizetype i = hash; i < n;) {
        const int code = EscapeCodeAt(text, n, i);
        if (code >= 0) {
            *out++ = char16_t(code);
            i += 4;
        } else {
            *out++ = char16_t(uchar(text[i]));
            ++i;
        }
    }
    return result;
}

// The decoded text of a value holding a '#' at hash.
QString UnescapeFrom(QStringView text, qsizetype hash)
{
    QString result;
    result.reserve(text.size());
    UnescapeInto(text.data(), text.size(), hash, result);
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

// A key's hash, the same for an ASCII key in a text and in bytes.
template <class TChar> uint32_t KeyHash(const TChar* key, qsizetype length)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (qsizetype i = 0; i < length; ++i) {
        h ^= uint32_t(UnitCode(key[i]));
        h *= 16777619u;
    }
    return h;
}

// A key of the record (in a text or in bytes) equal to a key asked for;
// in bytes only an ASCII key is ever asked for.
inline bool SameKey(const QChar* data, QStringView key) { return QStringView(data, key.size()) == key; }
inline bool SameKey(const char* data, QStringView key)
{
    for (qsizetype i = 0; i < key.size(); ++i)
        if (uchar(data[i]) != key[i].unicode())
            return false;
    return true;
}
inline bool SameKey(const QChar* data, const TQVParamKey& key)
{
    const char* text = key.Text();
    for (int32_t i = 0; i < key.Length(); ++i)
        if (data[i].unicode() != uchar(text[i]))
            return false;
    return true;
}
inline bool SameKey(const char* data, const TQVParamKey& key)
{
    return std::memcmp(data, key.Text(), size_t(key.Length())) == 0;
}
inline qsizetype KeyLength(QStringView key) { return key.size(); }
inline qsizetype KeyLength(const TQVParamKey& key) { return key.Length(); }
inline uint32_t KeyHashOf(QStringView key) { return KeyHash(key.data(), key.size()); }
inline uint32_t KeyHashOf(const TQVParamKey& key) { return key.Hash(); }

bool IsAscii(QByteArrayView bytes)
{
    uchar any = 0;
    for (const char c : bytes)
        any |= uchar(c);
    return any < 0x80;
}

} // namespace

namespace {
// bytes decoded as UTF-8 into text, whose memory is reused: as long as the
// bytes at most, since no byte makes more than one unit.
void DecodeUtf8Into(QByteArrayView bytes, QString& text)
{
    text.resize(bytes.size());
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
}
} // namespace

QString MapFileDecodeUtf8(QByteArrayView bytes)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes.isNull() ? QByteArrayView("", 0) : bytes);
    QString text;
    DecodeUtf8Into(bytes, text);
    return text;
}

namespace {
bool IsAsciiSpace(uchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length in UTF-8 of a character of the Basic Multilingual Plane (every
// space is one).
qsizetype Utf8Length(QChar c) { return c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3; }
} // namespace

bool IsBlankUtf8(QByteArrayView bytes)
{
    // ASCII bytes are told at once; from the first other byte on, the rest
    // is decoded (spaces beyond ASCII are rare).
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        if (c >= 0x80)
            return MapFileDecodeUtf8(bytes.sliced(i)).trimmed().isEmpty();
        if (!IsAsciiSpace(c))
            return false;
    }
    return true;
}

QByteArrayView TrimUtf8(QByteArrayView bytes, bool front, bool back)
{
    while (front && !bytes.isEmpty() && uchar(bytes.front()) < 0x80 && IsAsciiSpace(uchar(bytes.front())))
        bytes = bytes.sliced(1);
    while (back && !bytes.isEmpty() && uchar(bytes.back()) < 0x80 && IsAsciiSpace(uchar(bytes.back())))
        bytes.chop(1);
    const bool frontOther = front && !bytes.isEmpty() && uchar(bytes.front()) >= 0x80;
    const bool backOther = back && !bytes.isEmpty() && uchar(bytes.back()) >= 0x80;
    if (!frontOther && !backOther)
        return bytes;
    // A space beyond ASCII decodes from a whole sequence of its own, so the
    // spaces at an end of the decoded text are the bytes at that end.
    const QString text = MapFileDecodeUtf8(bytes);
    qsizetype i = 0;
    qsizetype cut = 0;
    while (frontOther && i < text.size() && text[i].isSpace())
        cut += Utf8Length(text[i++]);
    qsizetype j = text.size();
    qsizetype chop = 0;
    while (backOther && j > i && text[j - 1].isSpace())
        chop += Utf8Length(text[--j]);
    return bytes.sliced(cut, bytes.size() - cut - chop);
}

TQVParamParser::TQVParamParser(const QString& Buf, QChar Sep)
{
    FSeparator = Sep;
    setText(Buf);
}

void TQVParamParser::ResetReads()
{
    FStart = -1;
    FIndex = -1;
    FIndexed = false;
    FScan = 1;
    std::fill(std::begin(FScanned), std::end(FScanned), 0);
}

namespace {
// separator + value + separator into buffer (its memory reused, room for
// pad more units), each CR LF pair of the value turned into the separator.
template <class TBuffer, class TView, class TUnit>
void Frame(TBuffer& buffer, TView value, TUnit separator, qsizetype pad = 0)
{
    buffer.resize(0);
    buffer.reserve(value.size() + 2 + pad);
    buffer.append(separator);
    if (value.contains(TUnit(char16_t(u'\r')))) {
        const qsizetype n = value.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (UnitCode(value[i]) == '\r' && i + 1 < n && UnitCode(value[i + 1]) == '\n') {
                buffer.append(separator);
                ++i;
            } else {
                buffer.append(value[i]);
            }
        }
    } else {
        buffer.append(value);
    }
    buffer.append(separator);
}
} // namespace

void TQVParamParser::setText(QStringView value)
{
    // Written into the buffer in place: a record read after another reuses
    // its memory.
    FUtf8 = false;
    Frame(FBuffer, value, FSeparator);
    FLength = int32_t(FBuffer.size());
    ResetReads();
    FViews.clear();
}

void TQVParamParser::setUtf8(QByteArrayView value)
{
    // A separator beyond ASCII could sit inside a character's bytes.
    if (FSeparator.unicode() >= 0x80) {
        setText(MapFileDecodeUtf8(value));
        return;
    }
    FUtf8 = true;
    const char separator = char(FSeparator.unicode());
    const qsizetype n = value.size();
    if (n == 0 || std::memchr(value.data(), '\r', size_t(n)) == nullptr) {
        // Every record of a file's lines: framed by one copy into the
        // buffer's memory, without the appends' checks.
        FBytes.resize(n + 2 + ReadPad);
        char* out = FBytes.data();
        out[0] = separator;
        if (n > 0)
            std::memcpy(out + 1, value.data(), size_t(n));
        out[n + 1] = separator;
        std::memset(out + n + 2, 0, ReadPad);
        FLength = int32_t(n + 2);
    } else {
        Frame(FBytes, value, separator, ReadPad);
        FLength = int32_t(FBytes.size());
        FBytes.append(ReadPad, '\0');
    }
    ResetReads();
    FViews.clear();
}

void TQVParamParser::DecodeBytes()
{
    // The separators and CR LF are ASCII: the framed bytes decode to the
    // framed text. Views handed out before stay valid.
    FBuffer = MapFileDecodeUtf8(QByteArrayView(FBytes).first(FLength));
    FBytes.resize(0);
    FUtf8 = false;
    FLength = int32_t(FBuffer.size());
    ResetReads();
}

const QString& TQVParamParser::Text()
{
    if (FUtf8)
        DecodeBytes();
    return FBuffer;
}

void TQVParamParser::setSeparator(QChar value)
{
    if (value == FSeparator)
        return;
    if (FUtf8 && value.unicode() < 0x80) {
        const QByteArray body = FBytes.mid(1, FLength - 2);
        FSeparator = value;
        setUtf8(body);
        return;
    }
    if (FUtf8)
        DecodeBytes();
    const QString body = FBuffer.mid(1, FBuffer.size() - 2);
    FSeparator = value;
    setText(body);
}

template <class TChar> void TQVParamParser::BuildIndex(const TChar* data)
{
    FPairs.clear();
    FNext = 0;
    const int separator = FSeparator.unicode();
    int32_t start = 1; // after the leading separator
    // A bit per hash seen (256 bits): a key whose bit is clear was not met
    // before, so the earlier pairs are compared only when it is set.
    uint64_t seen[4] = { 0, 0, 0, 0 };
    while (start < FLength) {
        int32_t end = start;
        int32_t equal = -1;
        while (end < FLength && UnitCode(data[end]) != separator) {
            if (equal < 0 && UnitCode(data[end]) == '=')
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
                    && std::equal(data + earlier.KeyStart, data + earlier.KeyStart + earlier.KeyLength, data + start)) {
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

namespace {
// Whether the record's next pair begins with the key and its '='; the key
// and '=' lie before the record's end (checked by the caller).
inline bool KeyAt(const QChar* data, QStringView key)
{
    return data[key.size()] == QLatin1Char('=') && SameKey(data, key);
}
inline bool KeyAt(const QChar* data, const TQVParamKey& key)
{
    return data[key.Length()] == QLatin1Char('=') && SameKey(data, key);
}
inline bool KeyAt(const char* data, QStringView key) { return data[key.size()] == '=' && SameKey(data, key); }
inline bool KeyAt(const char* data, const TQVParamKey& key)
{
    // A short key and its '=' against the word at data (the parser's bytes
    // are padded for it): one compare.
    if (key.Mask() != 0) {
        uint64_t word = 0;
        std::memcpy(&word, data, sizeof word);
        return (word & key.Mask()) == key.Word();
    }
    return data[key.Length()] == '=' && SameKey(data, key);
}

// A key that is no key of a pair: one holding '=' or the separator.
inline bool OddKey(QStringView key, int separator)
{
    for (const QChar c : key)
        if (c.unicode() == '=' || c.unicode() == separator)
            return true;
    return false;
}
// A key worked out once is plain by then (Locate).
inline bool OddKey(const TQVParamKey&, int) { return false; }

// The separator at or after from; the record ends with one.
inline const QChar* SeparatorFrom(const QChar* from, QChar separator)
{
    while (*from != separator)
        ++from;
    return from;
}
inline const char* SeparatorFrom(const char* from, QChar separatorChar)
{
    const char separator = char(separatorChar.unicode());
    if constexpr (std::endian::native == std::endian::little) {
        // A word at a time (the bytes are padded past the closing
        // separator): the lowest byte flagged by the zero-byte test of
        // the word xor the separator is the first separator.
        constexpr uint64_t ones = 0x0101010101010101ull;
        constexpr uint64_t highs = 0x8080808080808080ull;
        const uint64_t pattern = ones * uchar(separator);
        for (;;) {
            uint64_t word = 0;
            std::memcpy(&word, from, sizeof word);
            const uint64_t x = word ^ pattern;
            const uint64_t found = (x - ones) & ~x & highs;
            if (found != 0)
                return from + std::countr_zero(found) / 8;
            from += sizeof word;
        }
    }
    while (*from != separator)
        ++from;
    return from;
}
} // namespace

template <class TChar, class TKey> bool TQVParamParser::NextPair(const TChar* buffer, const TKey& key)
{
    const qsizetype n = KeyLength(key);
    // The key, '=' and at least the separator ending the text.
    if (FScan + n + 1 >= FLength)
        return false;
    const TChar* data = buffer + FScan;
    if (!KeyAt(data, key))
        return false;
    // A key holding '=' or the separator is not the key of this pair.
    if (OddKey(key, FSeparator.unicode()))
        return false;
    const uint32_t hash = KeyHashOf(key);
    uint64_t& word = FScanned[(hash >> 6) & 3];
    const uint64_t bit = uint64_t(1) << (hash & 63);
    // Maybe met before: the index tells which pair comes first.
    if ((word & bit) != 0)
        return false;
    word |= bit;
    const int32_t value = FScan + int32_t(n) + 1;
    FStart = value;
    FIndex = int32_t(SeparatorFrom(buffer + value, FSeparator) - buffer);
    FScan = FIndex + 1;
    return true;
}

template <class TChar, class TKey>
const TQVParamParser::TPair* TQVParamParser::FindPair(const TChar* data, const TKey& key)
{
    if (!FIndexed)
        BuildIndex(data);
    const size_t n = FPairs.size();
    if (n == 0)
        return nullptr;
    const uint32_t hash = KeyHashOf(key);
    const qsizetype length = KeyLength(key);
    // From the pair after the last one found, round to it: keys read in the
    // order they were written are found at once.
    size_t at = FNext < n ? FNext : 0;
    for (size_t step = 0; step < n; ++step, at = at + 1 == n ? 0 : at + 1) {
        const TPair& pair = FPairs[at];
        if (pair.Hash != hash || pair.Repeated || pair.KeyLength != length || !SameKey(data + pair.KeyStart, key))
            continue;
        FNext = at + 1;
        FStart = pair.ValueStart;
        FIndex = pair.ValueEnd;
        return &pair;
    }
    return nullptr;
}

bool TQVParamParser::LocatePlain(const TQVParamKey& key)
{
    if (FUtf8) {
        const char* data = FBytes.constData();
        return (!FIndexed && NextPair(data, key)) || FindPair(data, key);
    }
    // A record read in the order it was written: each key is the next pair.
    const QChar* data = FBuffer.constData();
    return (!FIndexed && NextPair(data, key)) || FindPair(data, key);
}

bool TQVParamParser::Locate(const TQVParamKey& key)
{
    if (key.Ascii() && !key.Holds(u'=') && !key.Holds(FSeparator.unicode()))
        return LocatePlain(key);
    return LocateOther(key.ToString());
}

bool TQVParamParser::Locate(const QString& key)
{
    // The key's characters as bytes, in one look at each: keys are short.
    const qsizetype n = key.size();
    QVarLengthArray<char, 64> latin(n);
    const char16_t separator = FSeparator.unicode();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = key[i].unicode();
        if (c >= 0x80 || c == u'=' || c == separator)
            return LocateOther(key);
        latin[i] = char(c);
    }
    return LocatePlain(TQVParamKey(latin.constData(), n));
}

bool TQVParamParser::LocateOther(const QString& key)
{
    // Compared with the decoded text only.
    if (FUtf8)
        DecodeBytes();
    const QChar* data = FBuffer.constData();
    if (!FIndexed && NextPair(data, QStringView(key)))
        return true;
    if (OddKey(key, FSeparator.unicode())) {
        // Not a key of ours: searched as it stands.
        const QString needle = FSeparator + key + QLatin1Char('=');
        const qsizetype at = FBuffer.indexOf(needle);
        if (at < 0)
            return false;
        FStart = int32_t(at + needle.size());
        FIndex = int32_t(FBuffer.indexOf(FSeparator, FStart));
        return true;
    }
    return FindPair(data, QStringView(key)) != nullptr;
}

QStringView TQVParamParser::FoundText()
{
    if (!FUtf8)
        return QStringView(FBuffer).mid(FStart, FIndex - FStart);
    // Values read as numbers, flags and colours are short and mostly
    // ASCII: widened into one reused buffer.
    const QByteArrayView bytes = FoundBytes();
    if (IsAscii(bytes)) {
        FScratch.resize(bytes.size());
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char16_t*>(FScratch.data()));
    } else {
        DecodeUtf8Into(bytes, FScratch);
    }
    return QStringView(FScratch);
}

QStringView TQVParamParser::FoundView()
{
    if (!FUtf8)
        return FoundText();
    // Views of decoded values stay valid together until the next text (a
    // line's vertices are read from three of them at once).
    FViews.push_back(MapFileDecodeUtf8(FoundBytes()));
    return FViews.back();
}

QString TQVParamParser::FoundParam() { return FUtf8 ? MapFileDecodeUtf8(FoundBytes()) : FoundText().toString(); }

bool TQVParamParser::FoundIs(const QString& known)
{
    if (known.isEmpty())
        return false;
    if (!FUtf8) {
        const QStringView value = FoundText();
        return value == known && !value.contains(QLatin1Char('#'));
    }
    const QByteArrayView value = FoundBytes();
    if (value.size() != known.size())
        return false;
    const char16_t* units = reinterpret_cast<const char16_t*>(known.constData());
    for (qsizetype i = 0; i < value.size(); ++i)
        if (uchar(value[i]) >= 0x80 || value[i] == '#' || char16_t(uchar(value[i])) != units[i])
            return false;
    return true;
}

QString TQVParamParser::FoundStr()
{
    // Decoded straight from the record: one copy, escaped or not.
    if (FUtf8) {
        const QByteArrayView value = FoundBytes();
        const char* data = value.data();
        const qsizetype n = value.size();
        // Up to the first '#' or byte beyond ASCII, in one pass: a value of
        // neither (most) is widened at once, without a decoder.
        qsizetype i = 0;
        while (i < n && uchar(data[i]) < 0x80 && data[i] != '#')
            ++i;
        if (i == n) {
            // An empty value is an empty text, not a null one.
            if (n == 0)
                return MapFileDecodeUtf8(value);
            QString text(n, Qt::Uninitialized);
            std::copy(data, data + n, reinterpret_cast<char16_t*>(text.data()));
            return text;
        }
        const qsizetype hash = value.indexOf('#', i);
        if (hash < 0)
            return MapFileDecodeUtf8(value);
        // ASCII with escaped characters (a name holding ';' or '='): its
        // codes undone straight into a text of its decoded length.
        if (i == hash) {
            QString text = UnescapeAscii(data, n, hash);
            if (!text.isNull())
                return text;
        }
        // The codes undone among the bytes, then decoded once.
        FUnescaped.resize(0);
        UnescapeInto(data, n, hash, FUnescaped);
        return MapFileDecodeUtf8(FUnescaped);
    }
    const QStringView value = FoundText();
    const qsizetype hash = value.indexOf(QLatin1Char('#'));
    return hash < 0 ? value.toString() : UnescapeFrom(value, hash);
}
