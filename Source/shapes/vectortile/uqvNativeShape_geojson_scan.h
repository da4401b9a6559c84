// The vector-tile feature scanner: reads the features of a GeoJSON tile
// (geometry parts, tags, text) without building a JSON tree, and the typed
// entries a group's GeoJSON worker queues. Knows nothing of shapes: the
// builder in the loading folder turns features into shapes.
#pragma once

#include "qvTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Scanner

// The shape a feature's geometry type gives.
enum class TGeoJSONShapeKind : uint8_t { None, Point, Line, Polygon };

// One feature as the scanner reads it.
struct TGeoJSONFeature {
    // The geometry's "type" ("Point", "MultiPolygon", ...); empty without one.
    QString GeoType;
    TGeoJSONShapeKind Kind = TGeoJSONShapeKind::None;
    // Positions as latitude, longitude pairs, in text order.
    std::vector<double> LatLngs;
    // Index (in positions) where each part begins: a line of a
    // MultiLineString, a ring of a polygon, every ring of a MultiPolygon.
    std::vector<int32_t> PartStarts;
    // The tags as property lines ("key:value", joined by CR LF), in text
    // order, a "name:" key prefix turned into "name_".
    QString Properties;
    // The shown text: the name, a house number or a route's name.
    QString Text;
    // LabelKind: the kind is an address or a place name ("village", ...).
    bool LabelKind = false;
    // Label: a label kind, or a feature whose "label_placement" is "yes".
    bool Label = false;
    // The feature had a "geometry" object with a "type" and "coordinates".
    bool HasGeometry = false;

    int32_t PositionCount() const { return int32_t(LatLngs.size() / 2); }
    int32_t PartCount() const { return int32_t(PartStarts.size()); }
    // Latitude, longitude pairs of one part.
    std::vector<double> PartLatLngs(int32_t part) const;
    int32_t TagCount() const { return int32_t(FTags.size()); }
    QStringView TagKey(int32_t index) const;
    QStringView TagValue(int32_t index) const;
    // The value of a tag (key without regard to case); empty when absent.
    QString Tag(QStringView key) const { return TagView(key).toString(); }
    QStringView TagView(QStringView key) const;
    void Clear();

private:
    friend class TGeoJSONScanner;
    // Where each tag's key and value lie in Properties.
    struct TTagSpan {
        qsizetype Key, KeyLength, Value, ValueLength;
    };
    std::vector<TTagSpan> FTags;
};

// The label kinds named by place: "address", "hamlet", "locality",
// "village", "suburb", "town".
QStringList DefaultGeoJSONAddresses();

/* Reads the features of a text one by one.

   Members are found by their quoted names, followed by ':', inside the
   object they belong to: "features" anywhere, then for each object of that
   array its "properties" and "geometry", and the geometry's "type" and
   "coordinates". Strings (with their escapes) and nested values are skipped
   as a whole, so a quote, brace or comma inside a value never cuts it.
   Nothing recurses: deep nesting costs only a counter. A truncated text
   gives the features, parts and positions that are complete. */
class TGeoJSONScanner {
public:
    explicit TGeoJSONScanner(QStringView text, QStringList addresses = DefaultGeoJSONAddresses());
    // The next feature; false when none is left (or the text ends).
    bool Next(TGeoJSONFeature& feature);
    // Position (0-based) where the search for the next feature starts.
    qsizetype Position() const { return FPos; }

private:
    // Finds the features array; false when the text has none.
    bool Start();
    // Each reads the value at pos and returns the position past it.
    qsizetype ReadTags(qsizetype pos, qsizetype end, TGeoJSONFeature& feature);
    qsizetype ReadGeometry(qsizetype pos, qsizetype end, TGeoJSONFeature& feature);
    qsizetype ReadCoordinates(qsizetype pos, qsizetype end, TGeoJSONFeature& feature) const;
    void ReadText(TGeoJSONFeature& feature) const;

    QStringView FText;
    QStringList FAddresses;
    // Room for the text being unescaped, kept from feature to feature.
    std::u16string FBuffer;
    qsizetype FPos = 0;
    // FStarted: the features array was looked for; FDone: no feature is left.
    bool FStarted = false;
    bool FDone = false;
};

// All features of a text (tests and tools; the parser streams them).
std::vector<TGeoJSONFeature> ScanGeoJSONFeatures(QStringView text);

// The shape kind of a geometry type: its 4th letter, or its 9th after
// "Multi" ('e' line, 'y' polygon, 'n' point).
TGeoJSONShapeKind GeoJSONShapeKind(QStringView geoType);

// ---------------------------------------------------------------------------
// Queue entries of a group's GeoJSON worker

// A queued entry is typed: a text is always GeoJSON text (even when it
// begins with "!"); a source names a file or URL whose contents are the text.
struct TGeoJSONEntry {
    enum TKind : uint8_t { Text, Source };
    TKind Kind = Text;
    QString Value;

    static TGeoJSONEntry FromText(QString text) { return { Text, std::move(text) }; }
    static TGeoJSONEntry FromSource(QString path) { return { Source, std::move(path) }; }
};

// The GeoJSON text of an entry: the text itself, or the contents of the file
// or URL (empty when neither can be read). Runs on the worker thread.
QString GeoJSONEntryText(const TGeoJSONEntry& entry);

// Bytes to text: a byte-order mark selects the encoding, otherwise UTF-8
// (vector tiles arrive as UTF-8 without one).
QString DecodeGeoJSONBytes(const QByteArray& bytes);

// ---------------------------------------------------------------------------
// Checking a vector tile before it is kept or parsed

// The shapes a text's features make (a line per part of a line, a polygon
// per ring, a marker or text per point; a label without text none), and the
// vertices they hold, counted until one passes its limit.
struct TGeoJSONTileCount {
    int32_t Shapes = 0;
    int64_t Vertices = 0;
};
TGeoJSONTileCount CountGeoJSONTile(QStringView text, int32_t shapeLimit, int64_t vertexLimit);
// The shapes alone, counted up to limit + 1 at most.
int32_t CountGeoJSONShapes(QStringView text, int32_t limit);
// Why bytes are no vector tile: empty when they are a JSON object that
// parses whole (only blanks after it); else the reason.
QString GeoJSONTileProblem(const QString& text);

class TTileBodyCheck;
// The check of vector-tile bytes the download threads run: a whole JSON
// object making at most VectorTileLimits().MaxShapes shapes holding at most
// MaxVertices vertices; its measure is the shapes and vertices. Shared,
// stateless, any thread.
std::shared_ptr<const TTileBodyCheck> VectorTileBodyCheck();
