// The component's own text format, as far as it knows nothing of shapes: the
// parameter parser of one record line, the framing of sections (a group's
// sections, the "[groupes]" and "[map]" sections, the whole-map text and its
// section index), and the roads by which texts are loaded from files and URLs,
// converted from GPX, KML and GeoJSON, and saved to files. The record lines of
// each shape kind live with the shapes (uqvMapFile_records.h).
//
// Split by concern: uqvMapFile_parser.cpp (escaping, TQVParamParser),
// uqvMapFile_sections.cpp (section framing, TQVMapDataFile),
// uqvMapFile_files.cpp (files, URLs, kinds and the converter hooks) and
// uqvMapFile_convert.cpp (the real importers as default converters).
//
// Form of a text: lines ended by CR LF; a section begins at a header line,
// whose trimmed text is exactly "[" name "]" (the first line may carry the
// "#GENERIC#" prefix before it); its records are the lines up to the next
// header line. A record is one line of key=value pairs, each ended by ';'.
// Text values are escaped (see MapFileEscape), numbers use '.', colours are
// "#RRGGBB" or a decimal ARGB value.
#pragma once

#include "qvTypes.h"
#include "uqvMapUtil_text.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Escaping of text values

// '#', ';', '=', CR and LF written as "#" + decimal code + "#" (#35#, #59#,
// #61#, #13#, #10#). Escaping '#' itself keeps a value that holds a text
// such as "#59#" intact through a write and a read.
QString MapFileEscape(const QString& text);
// The inverse, in one pass from left to right: each "#13#", "#10#", "#61#",
// "#59#" and "#35#" becomes its character; any other '#' stays.
QString MapFileUnescape(const QString& text);

// A piece of a UTF-8 text, cut at ASCII characters or line ends, decoded
// as it reads within the whole text decoded at once: a broken sequence
// as U+FFFD, a byte-order mark kept as U+FEFF (only a text's leading mark
// is dropped, by its reader). Empty bytes give an empty text, not a null
// one.
QString MapFileDecodeUtf8(QByteArrayView bytes);
// Whether the UTF-8 bytes decode to spaces only (QChar::isSpace), as
// QString::trimmed tells a blank text.
bool IsBlankUtf8(QByteArrayView bytes);
// The UTF-8 bytes without the leading (front) and trailing (back) spaces
// that trimming their decoded text removes.
QByteArrayView TrimUtf8(QByteArrayView bytes, bool front = true, bool back = true);

// The line ends of UTF-8 bytes (CR, LF) found by the library's byte search:
// CR and LF are looked for apart, each from where it was last found, so a
// text of lone LFs is not searched to its end for a CR at every line.
class TQVUtf8LineEnds {
public:
    explicit TQVUtf8LineEnds(QByteArrayView bytes)
        : FBytes(bytes)
    {
    }
    // The first CR or LF at or after from; the size of the bytes when none.
    qsizetype Next(qsizetype from)
    {
        if (FCr < from)
            FCr = Find(from, '\r');
        if (FLf < from)
            FLf = Find(from, '\n');
        return std::min(FCr, FLf);
    }

private:
    qsizetype Find(qsizetype from, char c) const
    {
        const qsizetype n = FBytes.size();
        const void* at = from < n ? std::memchr(FBytes.data() + from, c, size_t(n - from)) : nullptr;
        return at ? static_cast<const char*>(at) - FBytes.data() : n;
    }

    QByteArrayView FBytes;
    qsizetype FCr = -1;
    qsizetype FLf = -1;
};

// A plain decimal (digits, an optional leading '-', one '.' between digits,
// under 40 characters) read exactly as StrToFloatEx reads it, without a
// temporary text; false for any other text, which then goes that way.
bool FastDouble(QStringView text, double& value);
// The same from ASCII bytes (any other byte makes it false).
bool FastDouble(QByteArrayView text, double& value);

// ---------------------------------------------------------------------------
// TQVParamKey: a key as the record readers ask for it.

/* Its ASCII characters with what a lookup needs worked out once, at compile
   time for the readers' own keys ("name"_key): the hash the parser's index
   keeps, the key and its '=' as the first bytes of one word (so the next
   pair of a record's bytes is told by one compare), and a bit per character
   it holds (whether it holds '=' or the separator). */
class TQVParamKey {
public:
    // The characters of text, read as Latin-1 (the readers' keys are
    // ASCII); they outlive the key.
    constexpr TQVParamKey(const char* text, qsizetype length)
        : FText(text)
        , FLength(int32_t(length))
    {
        uint32_t hash = 2166136261u; // FNV-1a, as the parser's index hashes
        for (qsizetype i = 0; i < length; ++i) {
            const uchar c = uchar(text[i]);
            FAscii = FAscii && c < 0x80;
            if (c < 0x80)
                FChars[c >> 6] |= uint64_t(1) << (c & 63);
            hash ^= c;
            hash *= 16777619u;
        }
        FHash = hash;
        // The key and its '=' fill at most a word: its bytes in memory order.
        if (length + 1 <= 8) {
            for (qsizetype i = 0; i <= length; ++i) {
                const uint64_t c = i < length ? uchar(text[i]) : uchar('=');
                const int shift = std::endian::native == std::endian::little ? int(8 * i) : int(56 - 8 * i);
                FWord |= c << shift;
                FMask |= uint64_t(0xFF) << shift;
            }
        }
    }
    constexpr const char* Text() const { return FText; }
    constexpr int32_t Length() const { return FLength; }
    constexpr uint32_t Hash() const { return FHash; }
    constexpr bool Ascii() const { return FAscii; }
    // key + '=' as a word's first bytes and their mask; both 0 for a key of
    // 8 characters or more.
    constexpr uint64_t Word() const { return FWord; }
    constexpr uint64_t Mask() const { return FMask; }
    // Whether the key holds the character.
    constexpr bool Holds(char16_t c) const { return c < 0x80 && ((FChars[c >> 6] >> (c & 63)) & 1) != 0; }
    QString ToString() const { return QString::fromLatin1(FText, FLength); }

private:
    const char* FText;
    int32_t FLength;
    uint32_t FHash = 0;
    bool FAscii = true;
    uint64_t FWord = 0;
    uint64_t FMask = 0;
    uint64_t FChars[2] = { 0, 0 };
};

// "name"_key: a key of the readers, worked out by the compiler; a key with
// a character beyond ASCII does not compile.
consteval TQVParamKey operator""_key(const char* text, size_t length)
{
    const TQVParamKey key(text, qsizetype(length));
    if (!key.Ascii())
        throw "a record key is ASCII";
    return key;
}

// A colour read before its default is known: every way a colour is read
// takes whole bytes from the value or from the default, so the value's
// bits and the bits (Mask) that come from the default, whatever it is,
// tell the colour for any default.
struct TQVColorRead {
    TAlphaColor Value = 0;
    TAlphaColor Mask = ~TAlphaColor(0);
    // What the read gives with the default defValue.
    TAlphaColor With(TAlphaColor defValue) const { return Value | (defValue & Mask); }
};

// ---------------------------------------------------------------------------
// TQVParamParser: the keys of one record line.

/* The text is framed by the separator on both sides, so every pair, the
   first and the last included, is found as separator + key + "=". A key
   never matches the tail of a longer key (lat does not match clat); a
   repeated key yields its first value. Lookups go through an index of the
   pairs, built once per text on the first lookup: each pair's key carries a
   hash, later occurrences of a key are marked, and a search starts after
   the pair found last, so reading keys in the order they were written
   costs one comparison each. Before any index is built, a lookup first
   tries the pair right after the last one found (the whole record read in
   the order it was written needs no index at all); the first key that is
   not there builds the index and is looked up through it.

   A record may also be given as the UTF-8 bytes of a file (setUtf8): its
   pairs are found among the bytes and each value is decoded once, when it
   is read, so a file's records never pass through a UTF-16 copy. Every
   read gives what it gives on the record's decoded text: the structure
   characters are ASCII, and the UTF-8 decoder never takes an ASCII byte
   into a broken sequence, so a value decoded alone is the same piece of
   the decoded text. A lookup that needs the text (a key with another
   character than ASCII, Text()) decodes the record once and goes on as
   with a text. */
class TQVParamParser : public TObject {
public:
    explicit TQVParamParser(const QString& Buf = QString(), QChar Sep = QLatin1Char(';'));

    // The framed text: separator + text + separator, each CR LF pair of the
    // text turned into the separator. A record given as bytes is decoded.
    const QString& Text();
    void setText(const QString& value) { setText(QStringView(value)); }
    // The same from a part of a larger text; the buffer's memory is reused.
    void setText(QStringView value);
    // The record as UTF-8 bytes (a byte-order mark or a broken sequence read
    // as the decoder reads it in a whole text: U+FEFF, U+FFFD).
    void setUtf8(QByteArrayView value);
    QChar Separator() const { return FSeparator; }
    // The current text framed by the new separator instead of the old one.
    void setSeparator(QChar value);

    // Each read takes a key as a text, or as a key worked out once
    // (TQVParamKey, "name"_key): both find the same pair.

    // The raw value of the key, empty when absent.
    QString getParam(const QString& ValueName) { return Locate(ValueName) ? FoundParam() : QString(); }
    QString getParam(const TQVParamKey& key) { return Locate(key) ? FoundParam() : QString(); }
    // The raw value as a view into the buffer (valid until the next text);
    // empty when absent. From bytes: a view of the value decoded.
    QStringView ParamView(const QString& ValueName) { return Locate(ValueName) ? FoundView() : QStringView(); }
    QStringView ParamView(const TQVParamKey& key) { return Locate(key) ? FoundView() : QStringView(); }
    // Records are read only: writing a key does nothing.
    void setParam(const QString& ValueName, const QString& Value) { }
    // The value unescaped.
    QString ToStr(const QString& ValueName) { return Locate(ValueName) ? FoundStr() : QString(); }
    QString ToStr(const TQVParamKey& key) { return Locate(key) ? FoundStr() : QString(); }
    // The same, given a text the value often is (the value read from the
    // record before): that text itself, shared, when the value is it, so
    // nothing is made.
    QString ToStr(const TQVParamKey& key, const QString& known)
    {
        QString held = known;
        ToStrInto(key, held);
        return held;
    }
    // The same into the text held from the record before: left as it is
    // when the value is it, not even shared again (a text read on another
    // thread then sees no count of it change), else replaced by the value.
    void ToStrInto(const TQVParamKey& key, QString& held)
    {
        if (!Locate(key))
            held = QString();
        else if (!FoundIs(held))
            held = FoundStr();
    }
    // Empty or missing: DefValue; otherwise read with '.', then with ',';
    // a text that is no number reads as -1.
    double ToDouble(const QString& ValueName, double DefValue)
    {
        return Locate(ValueName) ? FoundDouble(DefValue) : DefValue;
    }
    double ToDouble(const TQVParamKey& key, double DefValue) { return Locate(key) ? FoundDouble(DefValue) : DefValue; }
    // The value read as StrToFloatDefDot reads it: a number with '.' only;
    // missing, empty or no such number: DefValue.
    double ToDoubleDot(const QString& ValueName, double DefValue)
    {
        return Locate(ValueName) ? FoundDoubleDot(DefValue) : DefValue;
    }
    double ToDoubleDot(const TQVParamKey& key, double DefValue)
    {
        return Locate(key) ? FoundDoubleDot(DefValue) : DefValue;
    }
    // The integer of the text (decimal, or hexadecimal after "$"); defValue
    // when missing or not an integer.
    int32_t ToInt(const QString& ValueName, int32_t defValue)
    {
        return Locate(ValueName) ? FoundInt(defValue) : defValue;
    }
    int32_t ToInt(const TQVParamKey& key, int32_t defValue) { return Locate(key) ? FoundInt(defValue) : defValue; }
    // Empty or missing: defValue; otherwise "true" in any case.
    bool ToBool(const QString& ValueName, bool defValue) { return Locate(ValueName) ? FoundBool(defValue) : defValue; }
    bool ToBool(const TQVParamKey& key, bool defValue) { return Locate(key) ? FoundBool(defValue) : defValue; }
    // Empty or missing: defValue. "#RRGGBB" gives an opaque colour; a "#"
    // text of another length gives defValue; a bad hexadecimal pair stops
    // the conversion there (the pairs before it are kept, the rest is
    // defValue). Any other text: a decimal ARGB value (signed or unsigned
    // 32 bits), else defValue.
    TAlphaColor ToColor(const QString& ValueName, TAlphaColor defValue)
    {
        return Locate(ValueName) ? FoundColor(defValue) : defValue;
    }
    TAlphaColor ToColor(const TQVParamKey& key, TAlphaColor defValue)
    {
        return Locate(key) ? FoundColor(defValue) : defValue;
    }
    // The same with the default left open: ToColor(key, d) is
    // ToColorRead(key).With(d) for every d (a reader that does not yet
    // hold the shape whose colour is the default).
    TQVColorRead ToColorRead(const TQVParamKey& key) { return Locate(key) ? FoundColorRead() : TQVColorRead {}; }

    // Position of the first character of the last value found, and of the
    // separator ending it (0-based in Text(), or in the framed bytes while
    // the record is read from bytes); -1 before any value is found.
    int32_t Start() const { return FStart; }
    int32_t Index() const { return FIndex; }

private:
    struct TPair;
    template <class TChar> void BuildIndex(const TChar* data);
    // The value of key when it is the next pair of the text and no pair
    // before it has the same key; false otherwise (nothing changed).
    template <class TChar, class TKey> bool NextPair(const TChar* buffer, const TKey& key);
    // The pair of the key; nullptr when absent.
    template <class TChar, class TKey> const TPair* FindPair(const TChar* data, const TKey& key);
    // Finds the key's value (FStart, FIndex); false when absent. A key of
    // ASCII characters without '=' or the separator (every key of ours) is
    // compared with the record where it lies, bytes or text; any other is
    // looked up in the text (a record given as bytes decoded first).
    bool Locate(const QString& key);
    bool Locate(const TQVParamKey& key);
    // Locate of a key without '=' and the separator, of ASCII characters.
    bool LocatePlain(const TQVParamKey& key);
    // Locate of any other key, in the text.
    bool LocateOther(const QString& key);
    // The record given as bytes, decoded: reads go on as with a text.
    void DecodeBytes();
    // The value found last, from bytes; plain: without its escapes undone.
    QByteArrayView FoundBytes() const { return QByteArrayView(FBytes).sliced(FStart, FIndex - FStart); }
    // The value found last as a text for a conversion: a view of the text,
    // or of the bytes decoded into FScratch (valid until the next read).
    QStringView FoundText();
    // The value found last read by quick (quick(characters, count, value):
    // false when it does not read them) from its bytes where they lie while
    // the record is read from bytes, else from its text; else slow(text).
    template <class TValue, class TQuick, class TSlow> TValue FoundRead(TQuick quick, TSlow slow);
    // The reads of the value found last.
    QString FoundParam();
    QStringView FoundView();
    QString FoundStr();
    // Whether the value found last is the text known, not empty, written
    // without an escape.
    bool FoundIs(const QString& known);
    double FoundDouble(double DefValue);
    double FoundDoubleDot(double DefValue);
    int32_t FoundInt(int32_t defValue);
    bool FoundBool(bool defValue);
    TAlphaColor FoundColor(TAlphaColor defValue);
    TQVColorRead FoundColorRead();
    void ResetReads();

    QString FBuffer; // the framed text
    // The framed record while it is read from bytes (FUtf8): the separator
    // is then ASCII. Zero bytes (ReadPad) follow the record's FLength, so a
    // lookup may read a word at any byte of it.
    QByteArray FBytes;
    static constexpr qsizetype ReadPad = 8;
    bool FUtf8 = false;
    // Decoded values of a record read from bytes: FScratch for a conversion,
    // FViews for the views ParamView hands out (kept until the next text).
    QString FScratch;
    std::vector<QString> FViews;
    QByteArray FUnescaped; // an escaped value's bytes with its codes undone
    QChar FSeparator = QLatin1Char(';');
    int32_t FStart = -1; // first character of the last value found
    int32_t FIndex = -1; // the separator after it
    int32_t FLength = 0; // length of the framed record (FBuffer or FBytes)
    // Pairs of the text in order: key start, key length, value start, value
    // end, key hash. Repeated: an earlier pair has the same key (never
    // found). FIndexed: built for the current text. FNext: where the next
    // search starts.
    struct TPair {
        int32_t KeyStart;
        int32_t KeyLength;
        int32_t ValueStart;
        int32_t ValueEnd;
        uint32_t Hash;
        bool Repeated;
    };
    std::vector<TPair> FPairs;
    bool FIndexed = false;
    size_t FNext = 0;
    // Before the index: where the next pair starts (the pairs before it
    // were each found in turn, no empty or key-less one among them), and a
    // bit per hash of their keys (256 bits), so a key found again at the
    // next pair is known to repeat.
    int32_t FScan = 1;
    uint64_t FScanned[4] = { 0, 0, 0, 0 };
};

// ---------------------------------------------------------------------------
// Sections

// Section names of a group's lists, in the order they are written, and of
// the groups and the map view.
extern const QString QV_SECTION_POIS; // "pois"
extern const QString QV_SECTION_MARKERS; // "markers"
extern const QString QV_SECTION_LINES; // "polylines"
extern const QString QV_SECTION_POLYGONS; // "polygones"
extern const QString QV_SECTION_INFOWINDOWS; // "infowindows"
extern const QString QV_SECTION_LABELS; // "labels": read into the POI list
extern const QString QV_SECTION_GROUPS; // "groupes"
extern const QString QV_SECTION_MAP; // "map"
// Written before the first line of a text a group loads from a file.
extern const QString QV_GENERIC_MARKER; // "#GENERIC#"

// The prefix of a group's sections while a whole map is written or read:
// the escaped name and "."; empty for the unnamed default group.
QString GroupSectionPrefix(const QString& groupName);
// "[" + prefix + section + "]".
QString SectionHeader(const QString& prefix, const QString& section);

// The record texts of a group's five lists (each record followed by CR LF).
struct TQVGroupRecords {
    QString Pois;
    QString Markers;
    QString Lines;
    QString Polygons;
    QString InfoWindows;
};
// The group's sections in list order, separated by one CR LF; no section
// for an empty list.
QString GroupSectionsText(const QString& prefix, const TQVGroupRecords& records);

// One line of the "[groupes]" section.
struct TQVGroupInfo {
    QString Name;
    int32_t MinZoom = 2;
    int32_t MaxZoom = 25;
    bool Clickable = true;
    int32_t ZIndex = 0;
};
// "name=" escaped name ";minzoom=" ... ";zindex=" z-index (no final ';').
QString GroupInfoLine(const TQVGroupInfo& info);
// A line of the "[groupes]" section read with its defaults.
TQVGroupInfo ReadGroupInfoLine(TQVParamParser& parser, const QString& line);

// A serialised group of a whole map: its line and its prefixed sections.
struct TQVGroupText {
    TQVGroupInfo Info;
    QString Sections;
};
// The whole-map text: for each group CR LF and its sections, then CR LF,
// "[groupes]" and one line per group, each followed by CR LF.
QString WholeMapText(const std::vector<TQVGroupText>& groups);

// The lines of a text; CR LF, CR and LF each end a line.
QStringList SplitMapFileLines(const QString& text);

// The map view of the "[map]" section.
struct TQVMapView {
    bool Draggable = true;
    double Latitude = 43.232951;
    double Longitude = 0.078082;
    int32_t Zoom = 14;
    int32_t ZoomScale = 0;
    TTileServer TileServer = tsOSM;
};
// "[map]" CR LF and the view's lines; the "tileserver" line has no line end
// (the whole-map text that follows begins with CR LF).
QString MapSectionText(const TQVMapView& view);

/* The lines of a text with its section headers indexed once.

   setText finds the lines of the text (ended by CR LF, CR or LF) and notes
   every header line; ReadSection then finds a section without scanning the
   text again, so a whole map of many groups is read in time linear in its
   length. The lines are kept as places in the text, not copied: a section
   written as this component writes it (one header, CR LF line ends, no
   empty line) is read as one piece of the text. A name whose header appears
   more than once yields all those sections, in order: a text joined from
   two files loses nothing. */
class TQVMapDataFile : public TObject {
public:
    // afterGenericMarker: the text is read as if "#GENERIC#" stood before
    // its first line (a group's file load), without joining the two.
    explicit TQVMapDataFile(const QString& text = QString(), bool afterGenericMarker = false);
    void setText(const QString& text, bool afterGenericMarker = false);
    // The same over a file's UTF-8 bytes, kept as they are (no decoded
    // copy): text is a view into bytes, as ReadTextFileBytes gives it, and
    // is read as the text Utf8ToText decodes from it. Every read below
    // gives what it gives on that text; the records of a section are best
    // taken as bytes (SectionUtf8Records).
    void setUtf8(const QByteArray& bytes, QByteArrayView text, bool afterGenericMarker = false);
    // Set from bytes.
    bool IsUtf8() const { return FIsUtf8; }
    int32_t Count() const { return int32_t(FLines.size()); }
    QString Line(int32_t index) const;
    // The section's name, or the header name of a trimmed line ("[" name "]",
    // "#GENERIC#" allowed before it on the first line); false for any other
    // line.
    static bool HeaderName(const QString& line, bool firstLine, QString& name);
    bool HasSection(const QString& name) const;
    // The records of the section (name with or without its brackets), each
    // followed by CR LF, empty lines skipped, the whole trimmed; empty when
    // the section is missing.
    QString ReadSection(const QString& name) const;
    // The same records as a view: into the text itself when they lie there
    // in one piece (holder untouched), else into holder, where they are
    // joined. Valid while the file and holder live.
    QStringView SectionRecords(const QString& name, QString& holder) const;
    // The records of the section as lines (empty lines skipped).
    QStringList SectionLines(const QString& name) const;
    // The records of ReadSection as views into the text, without a copy:
    // the non-blank lines in order, the first without its leading and the
    // last without its trailing blanks. Valid while the text is kept (from
    // bytes: views of the lines decoded, kept with the file).
    std::vector<QStringView> SectionRecords(const QString& name) const;
    // The same records as views into the bytes of a file set from bytes
    // (none from a text).
    std::vector<QByteArrayView> SectionUtf8Records(const QString& name) const;

private:
    // A line of the text: where it starts, its length, and whether CR LF
    // ends it (rather than a lone CR or LF, or the end of the text).
    struct TLine {
        qsizetype Start;
        qsizetype Length;
        bool CrLf;
    };
    // Calls take with the index of each non-blank line of the section, in
    // order.
    void ForEachRecord(const QString& name, const std::function<void(int32_t)>& take) const;
    // Lines as they lie in the text, or in the bytes.
    QStringView LineView(int32_t index) const
    {
        const TLine& line = FLines.at(size_t(index));
        return QStringView(FText).sliced(line.Start, line.Length);
    }
    QByteArrayView LineBytes(int32_t index) const
    {
        const TLine& line = FLines.at(size_t(index));
        return FUtf8.sliced(line.Start, line.Length);
    }
    bool BlankLine(int32_t index) const;
    // Notes the header lines of the lines found, and the next header after
    // each line.
    void IndexHeaders(bool afterGenericMarker);

    QString FText;
    // The file's bytes and its text among them, when set from bytes.
    QByteArray FBytes;
    QByteArrayView FUtf8;
    bool FIsUtf8 = false;
    // Lines of a file set from bytes decoded for SectionRecords' views.
    mutable std::vector<QString> FDecoded;
    std::vector<TLine> FLines;
    // Header name -> indexes of its header lines.
    QHash<QString, std::vector<int32_t>> FHeaders;
    // Index of the next header line after each line (Count() when none),
    // so each section's end is found at once.
    std::vector<int32_t> FNextHeader;
};

// The sections of one group, by its prefix.
struct TQVGroupSections {
    QString Pois;
    QString Markers;
    QString Lines;
    QString Polygons;
    QString InfoWindows;
    QString Labels; // records read into the POI list
};
TQVGroupSections ReadGroupSections(const TQVMapDataFile& file, const QString& prefix);
// The lines of "[groupes]" with their defaults; without that section, the
// single unnamed default group.
std::vector<TQVGroupInfo> ReadGroupsSection(const TQVMapDataFile& file);
// The "[map]" section (names without regard to case, each missing or bad
// value at its default).
TQVMapView ReadMapSection(const TQVMapDataFile& file);

// ---------------------------------------------------------------------------
// Files and URLs

// Kind of a text by the extension of its file or URL (any case).
enum TQVMapFileKind : int32_t { mfkNative = 0, mfkGpx = 1, mfkKml = 2, mfkGeoJSON = 3 };
TQVMapFileKind MapFileKind(const QString& fileNameOrUrl);

// Converts a GPX, KML or GeoJSON text into the component's text; baseDir
// completes relative picture references. False when it cannot.
using TQVShapesConverter = std::function<bool(const QString& text, const QString& baseDir, QString& shapesText)>;
// Installs a stand-in converter of a kind (tests); an empty function puts
// the default back: the real GPX, KML or GeoJSON importer.
void SetShapesConverter(TQVMapFileKind kind, TQVShapesConverter converter);
// Runs the kind's converter; false when it fails or for the native kind
// (shapesText untouched). A GPX text is never handed on as if it were the
// component's own text.
bool ConvertToShapesText(TQVMapFileKind kind, const QString& text, const QString& baseDir, QString& shapesText);
// The real importer of a kind; inside a loader worker it stops when the
// worker is aborted.
bool DefaultShapesConverter(TQVMapFileKind kind, const QString& text, const QString& baseDir, QString& shapesText);

// While one lives, conversions on its thread stop when the flag is raised
// (a loader worker lends its abort flag for the time of its conversion).
class TShapesConversionAbortScope {
public:
    explicit TShapesConversionAbortScope(const std::atomic<bool>* flag);
    ~TShapesConversionAbortScope();
    TShapesConversionAbortScope(const TShapesConversionAbortScope&) = delete;
    TShapesConversionAbortScope& operator=(const TShapesConversionAbortScope&) = delete;
};
// The abort flag lent to the conversion running on this thread; null
// outside a loader worker.
const std::atomic<bool>* ShapesConversionAbortFlag();

// Writes the text whole (temporary file, then rename) as UTF-8 with a
// byte-order mark, every line ended by CR LF. False when it cannot.
bool SaveTextToFile(const QString& fileName, const QString& text);

/* A file of the component's text written line by line, in the form
   SaveTextToFile writes: UTF-8 after a byte-order mark, every line ended by
   CR LF, the whole written to a temporary file and renamed into place.
   Lines are converted and written a chunk at a time through one buffer, so
   a writer that makes its text a line at a time never holds it whole.

   open (the temporary file made; failed when it cannot be) -> lines
   written -> Commit (flushed and renamed; false when any step failed) or
   destroyed without Commit (the temporary file dropped: nothing reaches
   the file's name, an earlier file stays as it was). */
class TQVMapFileWriter {
public:
    explicit TQVMapFileWriter(const QString& fileName);
    ~TQVMapFileWriter();
    TQVMapFileWriter(const TQVMapFileWriter&) = delete;
    TQVMapFileWriter& operator=(const TQVMapFileWriter&) = delete;

    // One line and CR LF. A CR, LF or CR LF inside it ends a line there,
    // as in Text.
    void Line(QStringView line);
    // Every line of a text, whatever ended it (CR LF, a lone LF or a lone
    // CR), the last one too; nothing for an empty text.
    void Text(QStringView text);
    // One line already in UTF-8 and CR LF, its bytes written as they are;
    // one with a CR or LF in it goes the way of Line. mayBreak false: the
    // caller knows it holds neither (every text in it escaped), so it is
    // not searched for them.
    void Utf8Line(QByteArrayView line, bool mayBreak = true);
    // Whole lines already in UTF-8, each ended by CR LF (count of them),
    // written as they are: records made ahead into a buffer of their own.
    void Utf8Lines(QByteArrayView lines, int64_t count);
    // Lines written so far.
    int64_t LineCount() const;
    // Flushes and renames the file into place; false (logged with its
    // cause) when it could not be opened, written or renamed.
    bool Commit();

private:
    struct TState;
    std::unique_ptr<TState> d;
};
// Reads a file as UTF-8 (a byte-order mark dropped). False, text untouched,
// for a missing or unreadable file or one that is not text (a zero byte).
bool ReadTextFile(const QString& fileName, QString& text);
// The same file's bytes, refused as ReadTextFile refuses them; text: a
// view into bytes past the file's byte-order mark, the UTF-8 text that
// ReadTextFile decodes (Utf8ToText: a second mark is dropped there too).
// False, both untouched, when the file is refused.
bool ReadTextFileBytes(const QString& fileName, QByteArray& bytes, QByteArrayView& text);

// The base folder of a file (its folder with a trailing "/") or of a URL
// (scheme, host and the path up to its last "/": "http://host/dir/").
QString MapFileBaseDir(const QString& fileNameOrUrl);
// An http or https address (any case), or one beginning with "www.".
bool IsMapFileUrl(const QString& name);

// The text of a URL, converted by its kind. Empty when the transfer fails,
// the answer is not a 2xx status, or the kind's converter is missing or
// fails.
QString UrlToShapesText(const QString& url);
// The text of a file, converted by its kind; a name that is no existing
// file is tried as a URL. Empty on any failure.
QString FileToShapesText(const QString& fileName);
// The raw text of a file or URL with its base folder and kind. False (text
// and baseDir untouched) when the file cannot be read or the GET fails.
bool LoadMapFileText(const QString& fileNameOrUrl, QString& text, QString& baseDir, TQVMapFileKind* kind = nullptr);
