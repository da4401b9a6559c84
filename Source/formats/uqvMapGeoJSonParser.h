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
    // A position read inside "coordinates": its first two numbers, how many
    // values it held, the depth of its array and the serials of the arrays
    // around it at depths 2 and 3 (the part and the ring it belongs to).
    struct TPosition {
        QStringView Lng, Lat;
        int32_t Count = 0;
        int32_t Depth = 0;
        int64_t Part = 0;
        int64_t Ring = 0;
    };
    enum TShapeKind { skMarker, skLine, skPolygon };
    struct TShape {
        TShapeKind Kind;
        QString Text; // the record without its properties
    };
    // One open object outside properties and coordinates.
    struct TFrame {
        qsizetype Depth = 0; // number of names open when the object began
        TGeoJSONObject Type = gjoNone;
        bool HasCoordinates = false;
        std::vector<TPosition> Positions;
        QStringList Bbox;
        bool HasProperties = false;
        QString Properties; // "name=value;" entries
        QStringList PropertyValues; // the raw values, in order
        bool PolygonTyped = false; // a polygon geometry lies in it (for circles and rectangles)
        std::vector<TShape> Shapes; // shapes of its geometries, waiting for their feature
    };

    void Reset();
    void FinishFrame();
    void BuildShapes(TFrame& frame);
    void WriteFeature(const TFrame& frame);
    bool IsMemberOfTop() const;

    std::vector<QStringView> Fitems; // names given to StartElement (empty for an array)
    std::vector<TFrame> FFrames;
    qsizetype FPropertiesAt = -1; // index in Fitems of the open "properties" name, -1 outside
    qsizetype FCoordinatesAt = -1; // index in Fitems of the open "coordinates" name, -1 outside
    qsizetype FBboxAt = -1; // index in Fitems of the open "bbox" name, -1 outside
    int32_t FArrayDepth = 0; // arrays open inside the coordinates
    int64_t FArraySerial[5] = {}; // serial of the last array opened at each depth (1 to 4)
    qsizetype FCurrentPosition = -1; // position filled by the numbers of the open array
    std::vector<TPosition> FPositions; // positions of the coordinates being read
    QString FMap, FMarkers, FPolylines, FPolygones, FRectangles, FCircles;
};

// Converts a GeoJSON text with an importer of its own. The abort flag, when
// given and raised, ends the parse early and the result is empty.
QString GeoJSONStrToQVMap(const QString& text, const std::atomic<bool>* abort = nullptr);
