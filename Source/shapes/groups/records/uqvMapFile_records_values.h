// The values of a point of interest's or a marker's record (of a line's or
// a polygon's, its vertices), read apart from the shape they go to.
// Decoding takes a record's values out of a parser (defaults, clamps and
// text forms included) and touches no shape, so any thread may do it with a
// parser of its own; applying sets them on the shape through its setters,
// in the order the readers always set them. A reader is the one followed by
// the other. Private to uqvMapFile_records*.cpp.
#pragma once

#include "uqvMapFile.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_linemath_vertices.h"

#include <QString>
#include <cstdint>

namespace qvrecords {

// The part every point kind's record shares.
struct TQVCommonValues {
    QString Name;
    QString Description;
    QString Properties;
    QString Address;
    QString Hint; // the title as shown: its markup already turned into text
    double Altitude = 0;
    double Latitude = -1;
    double Longitude = -1;
    int32_t Width = 32; // clamped to 0 .. MaxSide
    int32_t Height = 32;
    int32_t Tag = 0;
    int32_t ZIndex = 0; // clamped to 0 .. MaxZIndex
    uint8_t Opacity = 100; // clamped to 0 .. 100
    bool Clickable = true;
    bool Draggable = false;
    bool Visible = true;
    bool Rotate = false;
};

struct TQVPOIValues {
    TQVCommonValues Common;
    QString FontFamily;
    // The border size goes through the colour reader, whose default is the
    // point's size at the time it is applied.
    TQVColorRead BorderSize;
    TQVColorRead Color;
    TQVColorRead HoverColor;
    int32_t FontSize = 10; // clamped to 0 .. MaxSide
    TPOIShape Shape {};
    TPOIUnit Unit = puPixel;
    bool Clusterable = true;
    bool FontBold = false;
    bool FontItalic = false;
};

// A position's world pixel at a zoom and tile size, worked out where the
// record was decoded (Done false: not worked out).
struct TQVWorldPlacement {
    int64_t X = 0;
    int64_t Y = 0;
    int32_t TileSize = 0;
    uint8_t Zoom = 0;
    bool Done = false;
};

struct TQVMarkerValues {
    TQVCommonValues Common;
    // Kept by the marker when its world still has that zoom and tile size:
    // the first look at whether it is in view then needs no projection.
    TQVWorldPlacement Placement;
    QString Icon;
    TQVColorRead Color;
    TQVColorRead HoverColor;
    double Scale = 1; // clamped to 0 .. MaxScale
    double North = -1;
    double South = -1;
    double East = -1;
    double West = -1;
    int32_t XAnchor = 16;
    int32_t YAnchor = 32;
    int32_t IconId = -1;
    bool FitBounds = false;
    bool Clusterable = true;
};

// A line's or polygon's vertices, read from its record apart from the
// shape; the reader takes the other fields from the record itself.
struct TQVLineValues {
    TQVPointLines Vertices;
};

// Every field of values set from the parser's record, keys read in the
// order they are written (each is then found at once).
void DecodeCommonRecord(TQVParamParser& parser, TQVCommonValues& values);
void DecodePOIRecord(TQVParamParser& parser, TQVPOIValues& values);
void DecodeMarkerRecord(TQVParamParser& parser, TQVMarkerValues& values);
// The values set on the shape, which then updates itself as a read record
// leaves it. The name and the hint are moved into the shape (left empty in
// values): values read ahead on another thread then hold no share of a text
// the shape keeps, whose count that thread would change when it writes over
// them.
void ApplyCommonRecord(TQVShape* shape, TQVCommonValues& values);
void ApplyPOIRecord(TQVShapePOI* poi, TQVPOIValues& values);
void ApplyMarkerRecord(TQVShapeMarker* marker, TQVMarkerValues& values);
// A line's or polygon's vertices from its record; the read of the record
// whose other fields the parser holds, the vertices taken over.
void DecodeLineVertices(TQVParamParser& parser, TQVLineValues& values);
void ApplyLineRecord(TQVShapeLine* line, TQVParamParser& parser, TQVLineValues& values);
void ApplyPolygonRecord(TQVShapePolygone* polygon, TQVParamParser& parser, TQVLineValues& values);

} // namespace qvrecords
