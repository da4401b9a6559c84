// The vector-tile builder: TGeoJSONGeometryParser hands a tile's text to its
// group's worker and turns the scanner's features into shapes of the group.
#pragma once

#include "uqvNativeShape_geojson_scan.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class TMemoryStream;
class TQVShape;
class TQVShapes;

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
   before it (one empty line or polygon when the coordinates hold no
   position); per position of a (Multi)Point a flat marker (or the shape of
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
