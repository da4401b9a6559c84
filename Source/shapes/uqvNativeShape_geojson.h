// The vector-tile feature parser: a scanner that reads the features of a
// GeoJSON tile (geometry parts, tags, text) without building a JSON tree, and
// TGeoJSONGeometryParser, which turns them into shapes of one group.
#pragma once

#include "qvTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TMemoryStream;
class TQVShape;
class TQVShapes;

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
// Parser

/* Turns vector-tile GeoJSON into shapes of its group.

   Lifecycle: made with the group, which sets FGroup. LoadFromStream and
   LoadFromFile hand a text to the group's GeoJSON worker (OnHandOver) only
   while the group holds no shape, so a tile is loaded once; the worker then
   calls setJSON on its thread while the group is marked as loading. The
   parser keeps the last text until the next one comes.

   Shapes per feature: a line per part of a (Multi)LineString; a polygon per
   ring of a (Multi)Polygon, each ring after the first a hole of the polygon
   before it; per position of a (Multi)Point a flat marker (or the shape of
   the set's OnCreateJSONPoint), or a text POI for a label with text. Every
   shape carries the tags, "qvshape", the text as hint (description for a
   POI) and itself as item. */
class TGeoJSONGeometryParser : public TObject {
public:
    TGeoJSONGeometryParser();

    TQVShapes* Group() const { return FGroup; }
    void setGroup(TQVShapes* value) { FGroup = value; }
    const QStringList& Addresses() const { return FAddresses; }

    // Reads the stream from its start and hands the text over; nothing when
    // the group already holds shapes.
    void LoadFromStream(TMemoryStream& value);
    void LoadFromStream(const QByteArray& value);
    // The same with a file's text; an unreadable file hands nothing over.
    void LoadFromFile(const QString& value);

    // Parses the text into shapes of the group (on the group's worker).
    void setJSON(const QString& value);
    const QString& JSON() const { return FJSON; }
    int32_t LengthJSON() const { return FLengthJSON; }
    // Where the scan stopped in the last text (0-based).
    qsizetype Index() const { return FIndex; }
    // The text last read from a stream or file.
    const QString& Strings() const { return FStrings; }

    // The group's ToGeoJSon setter: queues an entry for the group's worker.
    // Unassigned, the text is parsed at once on the calling thread.
    std::function<void(const TGeoJSONEntry& entry)> OnHandOver;

private:
    void HandOver(const QString& text);
    // Adds the shapes of one feature to the group.
    void AddFeature(const TGeoJSONFeature& feature);
    void AddLines(const TGeoJSONFeature& feature);
    void AddPolygons(const TGeoJSONFeature& feature);
    void AddPoints(const TGeoJSONFeature& feature);
    // Tags, "qvshape" and item: the shape is complete.
    static void Complete(TQVShape* shape, const QString& properties, const QString& kind);

    QString FJSON;
    int32_t FLengthJSON = 0;
    qsizetype FIndex = 0;
    QString FStrings;
    QStringList FAddresses;
    TQVShapes* FGroup = nullptr;
};
