// What the record writers and readers of the component's text format share:
// the value writers and the limits that keep bad input from reaching the
// drawing code. Readers fill a shape inside its TQVShapeQuietBuild.
// Private to uqvMapFile_records*.cpp.
#pragma once

#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape_base_build.h"
#include "uqvNativeShape_infowindow.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_polygon.h"

#include <QStringView>
#include <algorithm>
#include <cstring>
#include <memory>

namespace qvrecords {

// Sides beyond this are bad input: no picture or figure is drawn larger.
constexpr int32_t MaxSide = 8192;
// A marker's picture is scaled at most this much.
constexpr double MaxScale = 100;
// Z-indexes are kept in 0 .. 10,000,000: the handles of a line sit 10
// above it and the walls of a polygon at 100 times its index, all within
// 32 bits.
constexpr int32_t MaxZIndex = 10000000;

/* A record as the UTF-8 bytes a file holds, built without a UTF-16 text in
   between: ASCII keys and numbers go in as they are, texts are encoded once
   as they are appended (a surrogate pair as its four bytes, a lone
   surrogate as '?', as the file writer converts a line). One buffer,
   reused from record to record. */
class TQVRecordBytes {
public:
    const char* data() const { return FData.get(); }
    qsizetype size() const { return FSize; }
    bool isEmpty() const { return FSize == 0; }
    // Whether a text went in unescaped since the last clear or record's
    // start: only then can the record hold a CR or LF.
    bool MayBreakLine() const { return FRaw; }
    // Cut to nothing, its room kept for the next record.
    void clear()
    {
        FSize = 0;
        FRaw = false;
    }
    // The next record goes after the bytes held: MayBreakLine then tells of
    // it alone.
    void StartRecord() { FRaw = false; }
    // Cut to nothing, the bytes it held written over first in one fill. For
    // a buffer another thread read last (a block of records the writing
    // thread sent to the file): the fill claims those lines back in one
    // stream, where the records' small writes stalled on each line. Costs
    // no more than the bytes held (a room grown once by a long record is
    // not filled again and again).
    void ClearAndClaim()
    {
        if (FSize > 0)
            std::memset(FData.get(), 0, size_t(FSize));
        clear();
    }
    // ASCII characters only (keys, numbers, fixed words).
    void Ascii(const char* text, qsizetype length)
    {
        CopyShort(Room(length), text, length);
        FSize += length;
    }
    // "key=value;" of ASCII characters, written at once.
    void Pair(QLatin1String key, const char* value, qsizetype length)
    {
        char* out = Room(key.size() + length + 2);
        out = CopyShort(out, key.data(), key.size());
        *out++ = '=';
        out = CopyShort(out, value, length);
        *out++ = ';';
        FSize = out - FData.get();
    }
    TQVRecordBytes& operator+=(QLatin1String text)
    {
        Ascii(text.data(), text.size());
        return *this;
    }
    TQVRecordBytes& operator+=(QLatin1Char c)
    {
        *Room(1) = c.toLatin1();
        ++FSize;
        return *this;
    }
    TQVRecordBytes& operator+=(QStringView text)
    {
        Utf8(text, false);
        return *this;
    }
    // The text in UTF-8; escaped: the characters MapFileEscape escapes as
    // their codes.
    void Utf8(QStringView text, bool escaped);
    // "key=value;" with the text value escaped, written at once.
    void TextPair(QLatin1String key, QStringView value);

private:
    // The text's UTF-8 bytes from out on (room for four a unit made); the
    // end written.
    static char* PutUtf8(char* out, QStringView text, bool escaped);
    // Keys and numbers are a few bytes: copied by two overlapping words
    // rather than a call to the library's copy for each.
    static char* CopyShort(char* out, const char* in, qsizetype n)
    {
        if (n >= 8 && n <= 16) {
            std::memcpy(out, in, 8);
            std::memcpy(out + n - 8, in + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(out, in, 4);
            std::memcpy(out + n - 4, in + n - 4, 4);
        } else if (n > 16) {
            std::memcpy(out, in, size_t(n));
        } else if (n > 0) {
            out[0] = in[0];
            if (n > 1)
                out[1] = in[1];
            if (n > 2)
                out[2] = in[2];
        }
        return out + n;
    }
    char* Room(qsizetype length)
    {
        if (FSize + length > FCapacity)
            Grow(length);
        return FData.get() + FSize;
    }
    void Grow(qsizetype length);

    std::unique_ptr<char[]> FData;
    qsizetype FSize = 0;
    qsizetype FCapacity = 0;
    // FRaw: a text went in unescaped (see MayBreakLine).
    bool FRaw = false;
};

// The value writers below append to a record of either kind: a QString
// (ShapeToRecord, ShapeListToText) or TQVRecordBytes (a file written
// record by record).

// Appends key=value; to a record.
template <class TRecord, class TText> inline void Put(TRecord& record, QLatin1String key, const TText& value)
{
    record += key;
    record += QLatin1Char('=');
    record += value;
    record += QLatin1Char(';');
}
// Appends a text value escaped (see MapFileEscape), without a temporary.
void AppendEscaped(QString& record, QStringView value);
inline void AppendEscaped(TQVRecordBytes& record, QStringView value) { record.Utf8(value, true); }
template <class TRecord> void PutText(TRecord& record, QLatin1String key, const QString& value);
// Appends a number as FloatToStrDot writes it.
void AppendFloat(QString& record, double value);
// Appends key=value; for a value given as ASCII characters.
template <class TRecord> void PutAscii(TRecord& record, QLatin1String key, const char* value, qsizetype length);
template <class TRecord> inline void PutBool(TRecord& record, QLatin1String key, bool value)
{
    if (value)
        PutAscii(record, key, "true", 4);
    else
        PutAscii(record, key, "false", 5);
}
template <class TRecord> void PutInt(TRecord& record, QLatin1String key, int64_t value);
template <class TRecord> void PutFloat(TRecord& record, QLatin1String key, double value);
template <class TRecord> void PutColor(TRecord& record, QLatin1String key, TAlphaColor value);

// A colour read without alpha (a decimal value of an importer) is opaque.
inline TAlphaColor AlphaFix(TAlphaColor color) { return (color >> 24) == 0 ? color | 0xFF000000u : color; }

// A title holding markup is shown as its text; a plain title stays as
// written, line breaks and all.
QString TitleText(const QString& value);

// The z-index of a record, kept in 0 .. MaxZIndex.
inline int32_t ReadZIndex(TQVParamParser& p) { return std::clamp(p.ToInt("zindex"_key, 0), 0, MaxZIndex); }

// Each record appended to a text (no line end); the kinds a file writes
// most also to its bytes.
template <class TRecord> void AppendCommonRecord(TRecord& record, TQVShape* shape);
template <class TRecord> void AppendPOIRecord(TRecord& record, TQVShapePOI* poi);
template <class TRecord> void AppendMarkerRecord(TRecord& record, TQVShapeMarker* marker);
void AppendLineRecord(QString& record, TQVShapeLine* line);
// The records of a list of a kind written as bytes, made in blocks of
// blockRecords: the calling thread makes the even blocks and writes every
// block in list order, a worker thread makes the odd ones meanwhile (see
// TQVRecordWriting). The bytes and the count as WriteShapeListLines on one
// thread.
int32_t WriteRecordBlocks(TQVMapFileWriter& out, TQVShapeList* list, QStringView header,
    void (*write)(TQVRecordBytes& record, TQVShape* shape), int32_t blockRecords);
void AppendPolygonRecord(QString& record, TQVShapePolygone* polygon);
template <class TRecord> void AppendInfoWindowRecord(TRecord& record, TQVShapeInfoWindow* window);

} // namespace qvrecords
