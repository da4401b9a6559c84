// The table of shape kinds the text format reads and writes, and the look-up
// of a shape's or a list's entry.
#include "uqvMapFile_records_fields.h"
#include "uqvNativeShape_infowindow.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_polygon.h"

#include <iterator>

using namespace qvrecords;

namespace {

// Builds a table with one entry per shape kind, indexed by the kind's value, holding how to make,
// read and write that shape. The Make, Read and Write templates adapt each kind's typed functions
// to the TQVShape*-based signatures the table stores. Lines and polygons have no byte writer
// (nullptr), so WriteShapeListLines writes their records as text. ShapeKindInfo finds an entry by
// kind, by shape or by list.
template <class TShape> TQVShape* Make(TQVShapeList* list) { return new TShape(list); }

template <class TShape, void (*ReadKind)(TShape*, TQVParamParser&)> void Read(TQVShape* shape, TQVParamParser& parser)
{
    ReadKind(static_cast<TShape*>(shape), parser);
}

template <class TShape, class TRecord, void (*AppendKind)(TRecord&, TShape*)>
void Write(TRecord& record, TQVShape* shape)
{
    AppendKind(record, static_cast<TShape*>(shape));
}

// In the order of TNativeShape.
const TQVShapeKindInfo Kinds[] = {
    { nsPoi, &QV_SECTION_POIS, Make<TQVShapePOI>, Read<TQVShapePOI, ReadPOIRecord>,
        Write<TQVShapePOI, QString, AppendPOIRecord>, Write<TQVShapePOI, TQVRecordBytes, AppendPOIRecord> },
    { nsMarker, &QV_SECTION_MARKERS, Make<TQVShapeMarker>, Read<TQVShapeMarker, ReadMarkerRecord>,
        Write<TQVShapeMarker, QString, AppendMarkerRecord>, Write<TQVShapeMarker, TQVRecordBytes, AppendMarkerRecord> },
    { nsPolygon, &QV_SECTION_POLYGONS, Make<TQVShapePolygone>, Read<TQVShapePolygone, ReadPolygonRecord>,
        Write<TQVShapePolygone, QString, AppendPolygonRecord>, nullptr },
    { nsLine, &QV_SECTION_LINES, Make<TQVShapeLine>, Read<TQVShapeLine, ReadLineRecord>,
        Write<TQVShapeLine, QString, AppendLineRecord>, nullptr },
    { nsInfoWindow, &QV_SECTION_INFOWINDOWS, Make<TQVShapeInfoWindow>, Read<TQVShapeInfoWindow, ReadInfoWindowRecord>,
        Write<TQVShapeInfoWindow, QString, AppendInfoWindowRecord>,
        Write<TQVShapeInfoWindow, TQVRecordBytes, AppendInfoWindowRecord> },
};
// This ties the array's length to the enum, so indexing by any kind stays in bounds; the order is
// checked only by the Q_ASSERT below.
static_assert(std::size(Kinds) == nsInfoWindow + 1, "one entry per kind");

} // namespace

const TQVShapeKindInfo& ShapeKindInfo(TNativeShape kind)
{
    // Holds because the entries follow TNativeShape's order: for example, nsLine's entry sits at
    // index nsLine.
    Q_ASSERT(Kinds[kind].Kind == kind);
    return Kinds[kind];
}

const TQVShapeKindInfo* ShapeKindInfo(const TQVShape* shape)
{
    TNativeShape kind;
    // A null shape, or one whose NativeKind fails, gives nullptr; ShapeToRecord then returns an
    // empty record.
    return shape && shape->NativeKind(kind) ? &ShapeKindInfo(kind) : nullptr;
}

const TQVShapeKindInfo* ShapeKindInfo(const TQVShapeList* list)
{
    TNativeShape kind;
    // A list of no known kind gives nullptr, so the list readers return 0 without splitting its
    // text.
    return list && list->NativeKind(kind) ? &ShapeKindInfo(kind) : nullptr;
}
