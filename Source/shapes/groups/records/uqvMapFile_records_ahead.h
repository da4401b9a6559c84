// The records of a long list of points of interest or markers decoded on
// threads of their own, ahead of the thread that makes the shapes (of lines
// and polygons, their vertices). Private to uqvMapFile_records*.cpp.
#pragma once

#include "uqvMapFile_records.h"
#include "uqvMapUtil_world.h"

#include <QByteArrayView>
#include <QStringView>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace qvrecords {

// From this many records on, a list of points of interest or markers is
// decoded ahead: below it the threads' start and join cost more than the
// decoding it takes off the reader (a few hundred microseconds).
constexpr int32_t DecodeAheadRecords = 4096;
// From this many characters of records on, a list of lines or polygons has
// their vertices read ahead (a few milliseconds of numbers to read).
constexpr qsizetype DecodeAheadLineChars = 256 * 1024;
// A line's or polygon's record longer than this (some 100,000 vertices) is
// taken apart off the main thread on its own, never ahead.
constexpr qsizetype LongRecordChars = 1 << 20;

// Record lines without a single "name=value" field: how many, and the
// first one's index (-1: none). Such a line still makes a shape, with every
// default; the reader tells them once, after the read.
struct TQVNoFieldLines {
    int64_t Count = 0;
    int32_t First = -1;
    // Looked at where the line is read anyway: a separate pass over a
    // million lines before the read would hold the main thread for tens of
    // milliseconds.
    template <class TView> void Check(TView line, int32_t index)
    {
        if (line.contains('='))
            return;
        if (First < 0)
            First = index;
        ++Count;
    }
    // Another stretch of lines, read after these.
    void Add(const TQVNoFieldLines& later)
    {
        if (First < 0)
            First = later.First;
        Count += later.Count;
    }
};

// A record line into a parser, from a text or from a file's bytes.
inline void SetRecord(TQVParamParser& parser, QStringView line) { parser.setText(line); }
inline void SetRecord(TQVParamParser& parser, QByteArrayView line) { parser.setUtf8(line); }

/* The values of a list's records, decoded in batches on two threads of
   their own, each taking every other batch (a parser each, reading only
   the record lines, which the caller keeps alive), at most a few batches
   ahead of the reader, so memory stays small however long the list; the
   reader takes them in the list's order and sets them on the shapes it
   makes.

   Lifecycle: decoding (a thread fills its next batch once the reader freed
   the batch's slot, hands it over, and so on) -> ended (every record
   decoded, or a decoding threw: what it threw is thrown again to the reader
   when it reaches the record) or stopped (the object goes: the threads
   leave at their next check). Destroying the object stops the threads and
   joins them, whatever state the read ended in. */
class TQVRecordsAhead {
public:
    virtual ~TQVRecordsAhead() = default;
    // Whether the next record's values are decoded, waiting at most wait for
    // them (the reader serves its events between such waits). Throws what
    // decoding the record threw.
    virtual bool Next(std::chrono::microseconds wait) = 0;
    // Whether Apply reads the rest of the record from the reader's parser,
    // which then holds it (lines and polygons: only their vertices are read
    // ahead).
    virtual bool ReadsParser() const = 0;
    // Sets the next record's values on its shape (of the list's kind), once
    // Next said they are decoded.
    virtual void Apply(TQVShape* shape, TQVParamParser& parser) = 0;
    // Passes over the next record, read by other means (a long line's).
    virtual void Skip() = 0;
    // The lines without a field among the records handed to the reader so
    // far.
    virtual const TQVNoFieldLines& NoField() const = 0;
};

// The records of the list of the kind decoded ahead; nil when the list is
// read on one thread (information windows, fewer than DecodeAheadRecords
// points of interest or markers, fewer than DecodeAheadLineChars characters
// of lines or polygons). A marker's world pixel is worked out there too, at
// the zoom and tile size world has now (unless a projection handler, which
// runs on the main thread only, replaces the projection).
std::unique_ptr<TQVRecordsAhead> DecodeAhead(
    const TQVShapeKindInfo& kind, const std::vector<QStringView>& lines, const TQVWorldInfo* world);
std::unique_ptr<TQVRecordsAhead> DecodeAhead(
    const TQVShapeKindInfo& kind, const std::vector<QByteArrayView>& lines, const TQVWorldInfo* world);

} // namespace qvrecords
