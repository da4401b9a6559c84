// The GeoJSON importer: turns a GeoJSON text into the component's own text
// format. Points become markers, line strings polylines, polygons polygons
// (inner rings spliced in through the first outer point), a feature
// collection's box the "[map]" section; a polygon feature whose properties
// hold the value "circle" or "rect" goes to "[circles]" or "[rectangles]".
//
// It reads through the streaming JSON reader and keeps one frame per open
// object (its type, coordinates, box and properties, and the shapes of the
// geometries inside it), so what it writes does not depend on the order of
// the members: a feature's properties belong to its own shapes wherever they
// stand in it. Each part of a multi-geometry, and each geometry of a
// collection, becomes its own shape carrying the feature's properties. A
// position takes its first two numbers (an altitude is not used); a position
// whose longitude or latitude is not a number is dropped.
//
// One importer per conversion (GeoJSONStrToQVMap makes one); Convert resets
// everything first. A syntax error stops the reader: what was read up to
// there, open features included, is written.
#pragma once

#include "qvtJSON.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <cstdint>
#include <vector>

enum TGeoJSONObject {
    gjoNone,
    gjoPoint,
    gjoMultiPoint,
    gjoLineString,
    gjoMultiLineString,
    gjoPolygon,
    gjoMultiPolygon,
    gjoGeometryCollection,
    gjoFeature,
    gjoFeatureCollection
};

class TQVMapGeoJsonParser : public TSAJ {
public:
    // Resets the importer, parses text and returns QVMapValue.
    QString Convert(const QString& text);
    // "[map]", "[markers]", "[polylines]", "[polygones]", "[rectangles]" and
    // "[circles]", every header written; each record begins with its own
    // line break.
    QString QVMapValue() const;

protected:
    void StartElement(QStringView name) override;
    void SetElementValue(QStringView value) override;
    void EndElement() override;
    void StartObject() override;
    void EndObject() override;

private:
    // A position read inside "coordinates": its first two values, the depth
    // of its array, and whether it opens a new part or ring (the first
    // position after an array opened at depth 2 or 3).
    struct TPosition {
        QStringView Lng, Lat;
        uint8_t Count = 0; // values it held, counted up to 2
        uint8_t Depth = 0;
        bool Numbers = false; // its first two values are number texts
        bool NewPart = false;
        bool NewRing = false;
    };
    enum TShapeKind { skMarker, skLine, skPolygon };
    // A shape waiting for its feature: its positions are the indices
    // FShapePoints[Begin, End) into FPositions, in writing order.
    struct TShape {
        TShapeKind Kind;
        size_t Begin, End;
    };
    // One open object outside properties and coordinates. Frames are kept
    // when they close and reused by the next object at the same depth, so
    // their buffers keep their room.
    struct TFrame {
        qsizetype Depth = 0; // number of names open when the object began
        TGeoJSONObject Type = gjoNone;
        bool HasCoordinates = false;
        size_t PosBegin = 0, PosEnd = 0; // its coordinates in FPositions
        size_t PositionMark = 0, PointMark = 0; // FPositions and FShapePoints sizes when it began
        std::vector<QStringView> Bbox;
        bool HasProperties = false;
        QString Properties; // "name=value;" entries
        std::vector<QStringView> PropertyValues; // the raw values, in order
        bool PolygonTyped = false; // a polygon geometry lies in it (for circles and rectangles)
        std::vector<TShape> Shapes; // shapes of its geometries, waiting for their feature
    };

    void Reset();
    TFrame& Top() { return FFrames[FFrameCount - 1]; }
    void FinishFrame();
    void BuildShapes(TFrame& frame);
    void WriteFeature(const TFrame& frame);
    bool IsMemberOfTop() const;

    std::vector<QStringView> Fitems; // names given to StartElement (empty for an array)
    std::vector<TFrame> FFrames; // FFrames[0, FFrameCount) are open, outermost first
    size_t FFrameCount = 0;
    qsizetype FPropertiesAt = -1; // index in Fitems of the open "properties" name, -1 outside
    qsizetype FCoordinatesAt = -1; // index in Fitems of the open "coordinates" name, -1 outside
    qsizetype FBboxAt = -1; // index in Fitems of the open "bbox" name, -1 outside
    int32_t FArrayDepth = 0; // arrays open inside the coordinates
    bool FPositionOpen = false; // the open array's numbers fill FPositions.back()
    bool FNewPart = false, FNewRing = false; // an array opened at depth 2 (3) since the last position
    size_t FCoordinatesBegin = 0; // first position of the coordinates being read
    // Positions of every geometry whose shapes are not written yet; a frame
    // that writes its feature drops those read since it began.
    std::vector<TPosition> FPositions;
    std::vector<size_t> FShapePoints; // the positions of the waiting shapes
    // The text of one output section in chunks that stay where they are once
    // written, so a growing section is never copied; QVMapValue joins them.
    struct TSection {
        std::vector<QString> Chunks;
        qsizetype Size = 0; // characters in all chunks
        void Clear();
        QChar* Room(qsizetype n); // n more characters at the end, to be written
        void Append(QStringView text);
    };
    TSection FMap, FMarkers, FPolylines, FPolygones, FRectangles, FCircles;
};

// Converts a GeoJSON text with an importer of its own. The abort flag, when
// given and raised, ends the parse early and the result is empty.
QString GeoJSONStrToQVMap(const QString& text, const std::atomic<bool>* abort = nullptr);
