// The record lines of every shape kind in the component's text format, and
// the records of a whole list. The framing (sections, parameter parser,
// files) is in uqvMapFile.h.
#pragma once

#include "uqvMapFile.h"

#include <QString>
#include <cstdint>

class TQVShape;
class TQVShapePOI;
class TQVShapeMarker;
class TQVShapeLine;
class TQVShapePolygone;
class TQVShapeInfoWindow;
class TQVShapeList;
class TQVPointLines;
enum TNativeShape : uint8_t;
namespace qvrecords {
class TQVRecordBytes;
}

// What the text format knows of a shape kind, one entry per TNativeShape:
// how a list makes a shape of the kind, how its record is read and
// written, and the section of a group's records of the kind.
struct TQVShapeKindInfo {
    TNativeShape Kind;
    const QString* Section;
    // A new shape of the kind for the list (its parent; not yet in it).
    TQVShape* (*Make)(TQVShapeList* list);
    // Reads the parser's record into a shape of the kind.
    void (*Read)(TQVShape* shape, TQVParamParser& parser);
    // Appends the record of a shape of the kind (no line end).
    void (*Write)(QString& record, TQVShape* shape);
    // The same record as the UTF-8 bytes of a file; nil for a kind written
    // only as a text (converted on its way to the file).
    void (*WriteBytes)(qvrecords::TQVRecordBytes& record, TQVShape* shape);
};
const TQVShapeKindInfo& ShapeKindInfo(TNativeShape kind);
// The entry of a shape's or a list's kind; nil for a shape or list of no
// kind the text format knows (see NativeKind).
const TQVShapeKindInfo* ShapeKindInfo(const TQVShape* shape);
const TQVShapeKindInfo* ShapeKindInfo(const TQVShapeList* list);

// The record line of a shape (no line end); empty for a shape that is not
// serialised.
QString ShapeToRecord(TQVShape* shape);
// Reads a record line into a shape through the list's parser: keys present
// replace the fields, missing keys take their defaults. False (shape
// untouched) only for a null shape or a kind without a record.
bool RecordToShape(TQVShape* shape, TQVParamParser& parser, const QString& line);

// The common part shared by points of interest, markers and info windows.
void ReadCommonRecord(TQVShape* shape, TQVParamParser& parser);
void ReadPOIRecord(TQVShapePOI* poi, TQVParamParser& parser);
void ReadMarkerRecord(TQVShapeMarker* marker, TQVParamParser& parser);
// Lines and polygons: vertices plain ("lat,lng,...") or, with the set's
// MapSaveEncodedPolyline, encoded ('!' and the polyline text at precision
// 6); "alt" and "txt" only when some vertex has an altitude or a text.
// Reading rebuilds the vertex labels: points of interest at the first and
// the last vertex, markers at the others.
void ReadLineRecord(TQVShapeLine* line, TQVParamParser& parser);
// The vertices of a line's or polygon's record (latlng, alt, txt), read
// without a shape: any thread may read them from a parser of its own.
TQVPointLines ReadRecordVertices(TQVParamParser& parser);
// The reads with the record's vertices read ahead by ReadRecordVertices
// (taken from *vertices; nil: read from the record).
void ReadLineRecord(TQVShapeLine* line, TQVParamParser& parser, TQVPointLines* vertices);
void ReadPolygonRecord(TQVShapePolygone* polygon, TQVParamParser& parser);
void ReadPolygonRecord(TQVShapePolygone* polygon, TQVParamParser& parser, TQVPointLines* vertices);
QString InfoWindowRecord(TQVShapeInfoWindow* window);
void ReadInfoWindowRecord(TQVShapeInfoWindow* window, TQVParamParser& parser);

// The records of a list, each followed by CR LF, in list order (a shape
// that is not serialised gives no line).
QString ShapeListToText(TQVShapeList* list);
// The records of a list as lines of a file, in list order, through one
// record buffer reused from shape to shape; the header line (none when
// empty) goes before the first record and is not written for a list
// without records. The number of records written.
// How a list's records are made on their way to a file. A list of a kind
// written as bytes (points of interest, markers, info windows) with at
// least TwoThreadsFrom records is made in blocks of BlockRecords, every
// other block on a worker thread while the calling thread makes and writes
// the rest; the bytes are those made on one thread. The caller pumps no
// events meanwhile, so nothing changes the shapes the worker reads.
struct TQVRecordWriting {
    // TwoThreadsFrom: 4096: below it a thread costs more than it saves
    // (4,096 markers are made in about 2 ms).
    int32_t TwoThreadsFrom = 4096;
    // BlockRecords: 512: about 180 KB of markers, a block a hand-over.
    int32_t BlockRecords = 512;
};
int32_t WriteShapeListLines(
    TQVMapFileWriter& out, TQVShapeList* list, QStringView header, const TQVRecordWriting& how = {});
// Reads one shape per non-empty line into a list of any kind, appended to
// what it holds. Except for info windows, the set's OnLoadShapes is raised
// after each shape (its cancel stops the loop, keeping the shapes made so
// far); without a handler, pending events are pumped every
// LoadMessagesInterval ms, or sooner once a slice of LoadSliceMs has passed
// (the main thread never waits longer for its events). Returns the number
// of shapes made.
int32_t TextToShapeList(TQVShapeList* list, QStringView text, bool* cancelled = nullptr);
inline int32_t TextToShapeList(TQVShapeList* list, const QString& text, bool* cancelled = nullptr)
{
    return TextToShapeList(list, QStringView(text), cancelled);
}
// The same from the record lines as views (blank lines already left out):
// a section read in place (TQVMapDataFile::SectionRecords).
int32_t RecordsToShapeList(TQVShapeList* list, const std::vector<QStringView>& lines, bool* cancelled = nullptr);
// The same from the records' UTF-8 bytes (a section read in place from a
// file's bytes): each value decoded once, as it is read; the shapes are
// those of the records' text decoded whole.
int32_t RecordsToShapeList(TQVShapeList* list, const std::vector<QByteArrayView>& lines, bool* cancelled = nullptr);
// TextToShapeList of a UTF-8 text, read from its bytes: the same shapes as
// from the text Utf8ToText decodes (a byte-order mark at its start
// dropped, broken sequences read as U+FFFD), without decoding it whole.
int32_t Utf8TextToShapeList(TQVShapeList* list, QByteArrayView text, bool* cancelled = nullptr);
// The longest the main thread builds shapes from records before it serves
// its events.
constexpr uint32_t LoadSliceMs = 40;
