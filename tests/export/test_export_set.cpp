// Groups and the whole set written as documents: composition, the groups
// left out, one root, the view's box, and hostile texts that must neither
// break the document nor be lost where the format can carry them.
#include "ExportFixture.h"

using namespace exporttest;

namespace {

class ExportSet : public ExportTest { };

const QString CRLF = QStringLiteral("\r\n");

TEST_F(ExportSet, GroupJoinsItsListsInOrderWithoutInfoWindows)
{
    AddLine({ 48.0, 2.0, 48.5, 2.5 });
    AddMarker(48.2, 2.2);
    AddPoi(48.1, 2.1);
    AddInfoWindow(48.3, 2.3);
    const QString gpx = Group->ToGpx();
    EXPECT_EQ(gpx,
        Group->Pois()->ToGpx() + CRLF + Group->Markers()->ToGpx() + CRLF + Group->Lines()->ToGpx() + CRLF
            + Group->Polygones()->ToGpx());
    EXPECT_FALSE(gpx.contains(QStringLiteral("48.3")));
    EXPECT_EQ(Group->ToKml(),
        Group->Pois()->ToKml() + CRLF + Group->Markers()->ToKml() + CRLF + Group->Lines()->ToKml() + CRLF
            + Group->Polygones()->ToKml());
    // GeoJSON: points of interest, markers, lines, polygons, one by one.
    const QString json = Group->ToGeoJSon();
    const qsizetype poi = json.indexOf(QStringLiteral("[2.1,48.1]"));
    const qsizetype marker = json.indexOf(QStringLiteral("[2.2,48.2]"));
    const qsizetype line = json.indexOf(QStringLiteral("LineString"));
    EXPECT_TRUE(poi >= 0 && poi < marker && marker < line) << qPrintable(json);
    EXPECT_FALSE(json.contains(QStringLiteral("FeatureCollection")));

    Group->setSerialize(false);
    EXPECT_EQ(Group->ToGpx(), QString());
    EXPECT_EQ(Group->ToKml(), QString());
    EXPECT_EQ(Group->ToGeoJSon(), json); // the flag is the set's business here
}

TEST_F(ExportSet, GpxOfTwoGroupsHasOneRoot)
{
    AddMarker(48.1, 2.1);
    AddLine({ 48.0, 2.0, 48.5, 2.5 });
    TQVShapes* second = Set->getShapes(QStringLiteral("second"));
    AddPoi(47.1, 1.1, second);
    const QString gpx = Set->ToGpx();
    ASSERT_EQ(XmlError(gpx), QString()) << qPrintable(gpx);
    EXPECT_TRUE(gpx.startsWith(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"http://www.topografix.com/"
        "GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\" version=\"1.1\" creator=\"RAVEvezorOvo\">")));
    EXPECT_EQ(gpx.count(QStringLiteral("<gpx ")), 1);
    EXPECT_EQ(gpx.count(QStringLiteral("</gpx>")), 1);
    EXPECT_TRUE(gpx.endsWith(Set->getShapes(QStringLiteral("second"))->ToGpx() + CRLF + QStringLiteral("</gpx>")));
    // Every track point is closed; the reader sees the shapes of both groups.
    EXPECT_EQ(gpx.count(QStringLiteral("<trkpt ")), gpx.count(QStringLiteral("</trkpt>")));
    QXmlStreamReader reader(gpx);
    int waypoints = 0;
    while (reader.readNextStartElement() || !reader.atEnd())
        if (reader.isStartElement() && reader.name() == QLatin1String("wpt"))
            ++waypoints;
    EXPECT_EQ(waypoints, 2);
}

TEST_F(ExportSet, WholeMapGeoJSonIsOneCollectionWithTheViewBox)
{
    AddMarker(48.1, 2.1);
    AddMarker(48.2, 2.2);
    AddLine({ 48.0, 2.0, 48.5, 2.5 });
    Set->getShapes(QStringLiteral("empty"));
    const QString json = Set->ToGeoJSon();
    QJsonDocument document;
    ASSERT_EQ(JsonError(json, &document), QString()) << qPrintable(json);
    EXPECT_TRUE(json.startsWith(
        QStringLiteral("{\"type\":\"FeatureCollection\",\"bbox\":[1.25,47.5,2.75,48.5],\"features\":[{")));
    const QJsonObject root = document.object();
    EXPECT_EQ(root.value(QStringLiteral("features")).toArray().size(), 3);
    EXPECT_FALSE(json.contains(QStringLiteral(",,")));
}

TEST_F(ExportSet, GroupsNotSerialisedAreLeftOutOfEveryDocument)
{
    AddMarker(48.1, 2.1);
    const QString before[] = { Set->ToGpx(), Set->ToKml(), Set->ToGeoJSon() };
    TQVShapes* scratch = Set->getShapes(QStringLiteral("scratch"));
    AddMarker(40.5, 3.5, scratch);
    scratch->setSerialize(false);
    Set->CreateHintWindow(); // the hint group is never serialised
    // A group its worker is filling is left alone as well.
    TQVShapes* loading = Set->getShapes(QStringLiteral("loading"));
    AddMarker(41.5, 4.5, loading);
    loading->setLoading(true);
    EXPECT_EQ(loading->ToGeoJSon(), QString());
    const QString after[] = { Set->ToGpx(), Set->ToKml(), Set->ToGeoJSon() };
    loading->setLoading(false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(after[i].contains(QStringLiteral("48.1"))) << qPrintable(after[i]);
        EXPECT_EQ(after[i], before[i]); // not even a separator of theirs
    }
}

TEST_F(ExportSet, KmlIsOneDocumentOfTheTrimmedGroups)
{
    AddMarker(48.1, 2.1);
    AddPoi(47.1, 1.1, Set->getShapes(QStringLiteral("second")));
    const QString kml = Set->ToKml();
    ASSERT_EQ(XmlError(kml), QString()) << qPrintable(kml);
    const QString first = Group->ToKml().trimmed();
    const QString second = Set->getShapes(QStringLiteral("second"))->ToKml().trimmed();
    EXPECT_EQ(kml, KMLDocument(first + CRLF + second));
}

// Hostile texts in every field a shape writes: each document still parses,
// and what the format can hold comes back unchanged.
TEST_F(ExportSet, HostileTextsKeepEveryDocumentWellFormed)
{
    const QString hostile = QStringLiteral("a\"b\\c'd<e>&f]]>g]]]>h\x01i\x1fj\tk\r\nl") + QString::fromUtf8("é漢字😀")
        + QChar(0xD800) + QStringLiteral("</name>");
    // What XML can carry: no C0 controls but tab, CR, LF; no lone surrogate.
    // A reader also turns CR LF into LF.
    QString forXml = hostile;
    forXml.remove(QChar(0x01))
        .remove(QChar(0x1f))
        .remove(QChar(0xD800))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A property value is one line.
    const QString oneLine = QString(hostile).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));

    TQVShapePOI* poi = AddPoi(48.1, 2.1);
    poi->setName(hostile);
    poi->setHint(hostile);
    poi->setDescription(hostile);
    poi->setProperties(QStringLiteral("qvshape:TQVShapePOI\r\n")
        + QStringLiteral("k\"\\\x02"
                         "ey:")
        + oneLine);
    TQVShapeMarker* marker = AddMarker(48.2, 2.2);
    marker->setWaitAnimation(false);
    marker->setfilename(QStringLiteral("pi\"n\\.png"));
    marker->setHint(hostile);
    TQVShapeLine* line = AddLine({ 48.0, 2.0, 48.5, 2.5 });
    line->setName(hostile);
    line->setDescription(hostile);
    TQVShapePolygone* polygon = AddPolygon({ 48.0, 2.0, 48.5, 2.5, 48.0, 2.5 });
    polygon->setName(hostile);

    const QString gpx = Set->ToGpx();
    EXPECT_EQ(XmlError(gpx), QString()) << qPrintable(gpx);
    const QString kml = Set->ToKml();
    ASSERT_EQ(XmlError(kml), QString()) << qPrintable(kml);
    const QString json = Set->ToGeoJSon();
    QJsonDocument document;
    ASSERT_EQ(JsonError(json, &document), QString()) << qPrintable(json);

    // KML names and descriptions, CDATA sections joined by the reader.
    QStringList names, descriptions;
    QXmlStreamReader reader(kml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("name"))
            names << reader.readElementText();
        else if (reader.isStartElement() && reader.name() == QLatin1String("description"))
            descriptions << reader.readElementText();
    }
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names[0], forXml); // the point of interest
    EXPECT_EQ(names[2], forXml); // the line
    EXPECT_EQ(names[3], forXml); // the polygon
    EXPECT_EQ(descriptions, QStringList({ forXml, forXml }));
    // GPX: the hint as the waypoint's description.
    QXmlStreamReader gpxReader(gpx);
    QStringList descs;
    while (!gpxReader.atEnd())
        if (gpxReader.readNext() == QXmlStreamReader::StartElement && gpxReader.name() == QLatin1String("desc"))
            descs << gpxReader.readElementText();
    EXPECT_EQ(descs, QStringList({ forXml, forXml }));

    // GeoJSON keeps every character, the lone surrogate as an escape.
    const QJsonArray features = document.object().value(QStringLiteral("features")).toArray();
    ASSERT_EQ(features.size(), 4);
    const QJsonObject poiProperties = features[0].toObject().value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(poiProperties.value(QStringLiteral("hint")).toString(), hostile);
    EXPECT_EQ(poiProperties
                  .value(QStringLiteral("k\"\\\x02"
                                        "ey"))
                  .toString(),
        oneLine);
    const QJsonObject markerProperties = features[1].toObject().value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(markerProperties.value(QStringLiteral("icon")).toString(), QStringLiteral("pi\"n\\.png"));
}

} // namespace
