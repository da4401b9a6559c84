// TGeoJSONGeometryParser: hands vector-tile texts to the group's worker and
// builds the shapes of the features the scanner reads.
#include "uqvNativeShape_geojson.h"

#include "qvLog.h"
#include "uqvMapUtil.h"
#include "uqvNativeShape_base_build.h"
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_set.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <exception>

namespace {

// Keeps the group inside one update for the whole parse, also when a
// feature fails; closing it does not notify (the worker's completion does).
class TGroupUpdate {
public:
    explicit TGroupUpdate(TQVShapes* group)
        : FGroup(group)
    {
        FGroup->BeginUpdate();
    }
    ~TGroupUpdate() { FGroup->DecEndUpdate(); }
    TGroupUpdate(const TGroupUpdate&) = delete;
    TGroupUpdate& operator=(const TGroupUpdate&) = delete;

private:
    TQVShapes* FGroup;
};

} // namespace

TGeoJSONGeometryParser::TGeoJSONGeometryParser()
    : FAddresses(DefaultGeoJSONAddresses())
{
}

void TGeoJSONGeometryParser::LoadFromStream(TMemoryStream& value)
{
    value.setPosition(0);
    LoadFromStream(value.Bytes());
}

void TGeoJSONGeometryParser::LoadFromStream(const QByteArray& value)
{
    if (FGroup && FGroup->Count() > 0)
        return;
    HandOver(DecodeGeoJSONBytes(value));
}

void TGeoJSONGeometryParser::LoadFromFile(const QString& value)
{
    if (FGroup && FGroup->Count() > 0)
        return;
    QFile file(value);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcShapes) << "vector tile" << value << "not read:" << file.errorString();
        return;
    }
    HandOver(DecodeGeoJSONBytes(file.readAll()));
}

void TGeoJSONGeometryParser::HandOver(const QString& text)
{
    FStrings = text;
    if (OnHandOver) {
        auto handler = OnHandOver;
        handler(TGeoJSONEntry::FromText(text));
    } else {
        setJSON(text);
    }
}

void TGeoJSONGeometryParser::setJSON(const QString& value)
{
    FJSON = value;
    FLengthJSON = int32_t(FJSON.size());
    FIndex = 0;
    if (!FGroup)
        return;
    TGroupUpdate update(FGroup);
    TGeoJSONScanner scanner(FJSON, FAddresses);
    TGeoJSONFeature feature;
    // A tile holds thousands of features: failures are counted and told
    // once per text.
    int32_t refused = 0;
    int32_t empty = 0;
    QString firstCause;
    while (scanner.Next(feature)) {
        FIndex = scanner.Position();
        if (feature.Kind == TGeoJSONShapeKind::None
            || (feature.Kind == TGeoJSONShapeKind::Point && feature.PositionCount() == 0))
            ++empty;
        try {
            AddFeature(feature);
        } catch (const std::exception& e) {
            // A feature the shapes refuse is left out; the others still come.
            if (refused++ == 0)
                firstCause = QString::fromUtf8(e.what());
        }
    }
    FIndex = scanner.Position();
    if (refused > 0)
        qCWarning(lcShapes) << refused << "GeoJSON features left out of group" << FGroup->Name()
                            << "- the first for:" << firstCause;
    if (empty > 0)
        qCDebug(lcShapes) << empty << "GeoJSON features without a known geometry or positions skipped in group"
                          << FGroup->Name();
}

void TGeoJSONGeometryParser::AddFeature(const TGeoJSONFeature& feature)
{
    switch (feature.Kind) {
    case TGeoJSONShapeKind::Line:
        AddLines(feature);
        break;
    case TGeoJSONShapeKind::Polygon:
        AddPolygons(feature);
        break;
    case TGeoJSONShapeKind::Point:
        AddPoints(feature);
        break;
    case TGeoJSONShapeKind::None:
        break;
    }
}

void TGeoJSONGeometryParser::Complete(TQVShape* shape, const QString& properties, const QString& kind)
{
    shape->setItem(shape);
    shape->setProperties(properties);
    shape->setProperty(QStringLiteral("qvshape"), kind);
}

void TGeoJSONGeometryParser::AddLines(const TGeoJSONFeature& feature)
{
    TQVShapeLineList* lines = FGroup->Lines();
    // A geometry without a position still gives one (empty) line, so its
    // tags reach the shapes.
    const int32_t parts = std::max(1, feature.PartCount());
    for (int32_t part = 0; part < parts; ++part) {
        TQVShapeLine* line = lines->getLine(lines->Add(feature.PartLatLngs(part)));
        // Not drawn until its part is complete.
        line->setReady(false);
        line->setHint(feature.Text);
        Complete(line, feature.Properties, line->ClassName());
        line->setReady(true);
    }
}

void TGeoJSONGeometryParser::AddPolygons(const TGeoJSONFeature& feature)
{
    TQVShapePolygoneList* polygons = FGroup->Polygones();
    TQVShapePolygone* previous = nullptr;
    const int32_t parts = std::max(1, feature.PartCount()); // as for lines
    for (int32_t part = 0; part < parts; ++part) {
        TQVShapePolygone* polygon = polygons->getPoly(polygons->Add(feature.PartLatLngs(part)));
        polygon->setReady(false);
        polygon->setHint(feature.Text);
        // Each further ring is a hole of the polygon before it (also the
        // outer ring of a MultiPolygon's next polygon).
        if (previous)
            polygon->setHoleParent(previous);
        Complete(polygon, feature.Properties, polygon->ClassName());
        polygon->setReady(true);
        previous = polygon;
    }
}

void TGeoJSONGeometryParser::AddPoints(const TGeoJSONFeature& feature)
{
    if (feature.Label && feature.Text.isEmpty())
        return; // a label with nothing to show
    TQVShapesGroup* set = FGroup->Owner();
    for (int32_t i = 0; i < feature.PositionCount(); ++i) {
        const double lat = feature.LatLngs[size_t(i) * 2];
        const double lng = feature.LatLngs[size_t(i) * 2 + 1];
        if (feature.Label) {
            TQVShapePOIList* pois = FGroup->Pois();
            TQVShapePOI* poi = pois->getPoi(pois->Add(lat, lng));
            poi->setPOIShape(poiText);
            poi->setWidth(0);
            poi->setHeight(0);
            poi->setDescription(feature.Text);
            Complete(poi, feature.Properties, poi->ClassName() + QLatin1Char('.') + POIShapeToString(poiText));
            continue;
        }
        TQVShape* shape = nullptr;
        if (set && set->OnCreateJSONPoint()) {
            auto handler = set->OnCreateJSONPoint();
            handler(this, FGroup, shape, lat, lng, feature.Properties);
        }
        if (!shape) {
            TQVShapeMarkerList* markers = FGroup->Markers();
            TQVShapeMarker* marker = markers->getMarker(markers->Add(lat, lng));
            marker->setFlat(true);
            if (!feature.Text.isEmpty()) {
                // No hint message: thousands of tile markers would each
                // queue one, and none of them is shown yet.
                TQVShapeQuietBuild build(marker);
                marker->setHint(feature.Text);
            }
            shape = marker;
        }
        Complete(shape, feature.Properties, shape->ClassName());
    }
}
