// What the typed lists write: which shapes, separators, the shared KML style
// blocks and the JSON form of property values.
#include "ExportFixture.h"

using namespace exporttest;

namespace {

class ExportLists : public ExportTest { };

int Occurrences(const QString& text, const QString& what) { return int(text.count(what)); }

TEST_F(ExportLists, LinesOfOneLookShareOneStyleBlock)
{
    // The first two lines share colour, opacity and width, so they share the id FF5634124: the
    // bytes 12 34 56 of 0xFF123456 come out reversed as 563412 after the alpha FF, followed by the
    // width 4.
    for (int i = 0; i < 2; ++i)
        AddLine({ 48.0 + i, 2.0, 48.5, 2.5 })->setColor(0xFF123456);
    // The same colour at opacity 50 is a second look whose id starts with alpha 80, so there are
    // two style blocks but three placemarks.
    TQVShapeLine* faded = AddLine({ 47.0, 1.0, 47.5, 1.5 });
    faded->setColor(0xFF123456);
    faded->setOpacity(50);
    // A hidden line writes neither a placemark nor a style block, so its colour 00FF00 must appear
    // nowhere in the output.
    TQVShapeLine* hidden = AddLine({ 46.0, 1.0, 46.5, 1.5 });
    hidden->setColor(0xFF00FF00);
    hidden->setVisible(false);

    const QString kml = Group->Lines()->ToKml();
    EXPECT_EQ(Occurrences(kml, QStringLiteral("<Style ")), 2) << qPrintable(kml);
    EXPECT_EQ(Occurrences(kml, QStringLiteral("<Placemark>")), 3);
    // Every style block comes before the first placemark.
    EXPECT_LT(kml.lastIndexOf(QStringLiteral("</Style>")), kml.indexOf(QStringLiteral("<Placemark>")));
    EXPECT_TRUE(kml.contains(QStringLiteral(
        "<Style id=\"FF5634124\"><LineStyle><color>FF563412</color><width>4</width></LineStyle></Style>")));
    // The faded look has its own id, yet its block's colour is opaque.
    EXPECT_TRUE(kml.contains(QStringLiteral(
        "<Style id=\"805634124\"><LineStyle><color>FF563412</color><width>4</width></LineStyle></Style>")));
    // Only the two plain lines point to the shared block; the faded line refers to its own id.
    EXPECT_EQ(Occurrences(kml, QStringLiteral("<styleUrl>#FF5634124</styleUrl>")), 2);
    EXPECT_FALSE(kml.contains(QStringLiteral("00FF00")));
}

TEST_F(ExportLists, PolygonsOfOneLookShareOneStyleBlock)
{
    // Both polygons have the same colour, fill, opacity 40 and weight 6, so one block serves both.
    // Opacity 40 becomes alpha 66 in both the outline and the fill colours, whereas a line's block
    // colour stays opaque.
    for (int i = 0; i < 2; ++i) {
        TQVShapePolygone* polygon = AddPolygon({ 48.0 + i, 2.0, 48.5, 2.5, 48.0, 2.5 });
        polygon->setColor(0xFF010203);
        polygon->setFillColor(0xFFA0B0C0);
        polygon->setOpacity(40);
        polygon->setWeight(6);
    }
    const QString kml = Group->Polygones()->ToKml();
    EXPECT_EQ(Occurrences(kml, QStringLiteral("<Style ")), 1);
    // The polygon id joins the outline colour 66030201, the fill colour 66C0B0A0 and the weight 6.
    // The block is followed straight by the first placemark, with no separator.
    EXPECT_TRUE(kml.startsWith(QStringLiteral("<Style id=\"66030201"
                                              "66C0B0A06\"><LineStyle><color>66030201</color><width>6</width>"
                                              "</LineStyle><PolyStyle><color>66C0B0A0</color><fill>1</fill>"
                                              "<outline>1</outline></PolyStyle></Style><Placemark>")))
        << qPrintable(kml);
    EXPECT_EQ(Occurrences(kml, QStringLiteral("<Placemark>")), 2);
}

// Which kinds write an invisible shape: markers still go to KML and
// GeoJSON, points of interest to GeoJSON only, lines and polygons nowhere.
TEST_F(ExportLists, InvisibleShapesPerKindAndFormat)
{
    // For each format, this records whether the shape still writes something once hidden; Gpx is
    // false for every kind.
    struct TCase {
        const char* Name;
        TQVShape* Shape;
        bool Gpx, Kml, GeoJSon;
    };
    const TCase cases[] = {
        { "poi", AddPoi(48.1, 2.1), false, false, true },
        { "marker", AddMarker(48.2, 2.2), false, true, true },
        { "line", AddLine({ 48.0, 2.0, 48.3, 2.3 }), false, false, false },
        { "polygon", AddPolygon({ 48.0, 2.0, 48.3, 2.3, 48.0, 2.3 }), false, false, false },
        { "info window", AddInfoWindow(48.4, 2.4), false, false, true },
    };
    for (const TCase& c : cases) {
        c.Shape->setVisible(false);
        // Non-empty output counts as written. The shape's own writers are checked one format at a
        // time, after setVisible(false).
        EXPECT_EQ(!c.Shape->ToGpx().isEmpty(), c.Gpx) << c.Name;
        EXPECT_EQ(!c.Shape->ToKml().isEmpty(), c.Kml) << c.Name;
        EXPECT_EQ(!c.Shape->ToGeoJSon().isEmpty(), c.GeoJSon) << c.Name;
    }
    // The marker list writes it too.
    EXPECT_TRUE(Group->Markers()->ToKml().contains(QStringLiteral("<coordinates>2.2,48.2,0</coordinates>")));
    EXPECT_TRUE(Group->Markers()->ToGeoJSon().contains(QStringLiteral("[2.2,48.2]")));
}

TEST_F(ExportLists, EachShapeOfAListEndsWithALineBreakEvenWhenEmpty)
{
    AddPoi(48.1, 2.1);
    // The hidden point of interest writes nothing, yet its CR LF remains, so two line breaks
    // separate the first and third waypoints.
    AddPoi(48.2, 2.2)->setVisible(false);
    AddPoi(48.3, 2.3);
    EXPECT_EQ(Group->Pois()->ToGpx(),
        QStringLiteral("<wpt lat=\"48.1\" lon=\"2.1\"></wpt>\r\n\r\n<wpt lat=\"48.3\" lon=\"2.3\"></wpt>\r\n"));
    // A list with no shapes gives an empty string, not a lone line break.
    EXPECT_EQ(Group->Polygones()->ToGeoJSon(), QString());
}

TEST_F(ExportLists, LineListGeoJSonIsOneCollectionOfTheVisibleLines)
{
    // Neither an empty list nor one holding only hidden lines writes an empty FeatureCollection;
    // both give an empty string.
    EXPECT_EQ(Group->Lines()->ToGeoJSon(), QString());
    AddLine({ 48.0, 2.0, 48.5, 2.5 })->setVisible(false);
    EXPECT_EQ(Group->Lines()->ToGeoJSon(), QString());
    AddLine({ 47.0, 1.0, 47.5, 1.5 });
    AddLine({ 46.0, 1.0, 46.5, 1.5 });
    QJsonDocument document;
    ASSERT_EQ(JsonError(Group->Lines()->ToGeoJSon(), &document), QString());
    EXPECT_EQ(document.object().value(QStringLiteral("type")).toString(), QStringLiteral("FeatureCollection"));
    // The two visible lines become two features, and the hidden one added first is left out.
    EXPECT_EQ(document.object().value(QStringLiteral("features")).toArray().size(), 2);
}

TEST_F(ExportLists, ShapesWithoutVertices)
{
    // With empty vertex lists, GPX writes nothing, KML keeps an empty coordinates element and the
    // line's GeoJSON an empty array. For the polygon, only JSON that parses is required.
    TQVShapeLine* line = AddLine({});
    TQVShapePolygone* polygon = AddPolygon({});
    EXPECT_EQ(line->ToGpx(), QString());
    EXPECT_EQ(polygon->ToGpx(), QString());
    EXPECT_TRUE(line->ToKml().contains(QStringLiteral("<coordinates></coordinates>")));
    EXPECT_TRUE(polygon->ToKml().contains(QStringLiteral("<coordinates></coordinates>")));
    EXPECT_TRUE(line->ToGeoJSon().contains(QStringLiteral("\"coordinates\":[]")));
    EXPECT_EQ(JsonError(polygon->ToGeoJSon()), QString());
}

// A value is a bare JSON number only when the JSON grammar reads it.
TEST_F(ExportLists, PropertyValuesAreBareOnlyWhenJsonNumbers)
{
    // Each value is stored as property k, and the feature is searched for "k": plus the expected
    // text and the closing brace. The value must therefore be the last member, and bare numbers
    // must be written exactly as given. A leading zero, a bare leading or trailing point, a plus
    // sign, a leading space, a comma decimal, the empty string and 1e999 all stay quoted.
    const struct {
        const char* Value;
        const char* Written;
    } cases[] = {
        { "12.5", "12.5" },
        { "-0.5", "-0.5" },
        { "0", "0" },
        { "1E5", "1E5" },
        { "2e-3", "2e-3" },
        { "12,5", "\"12,5\"" },
        { "", "\"\"" },
        { "1e", "\"1e\"" },
        { "0x10", "\"0x10\"" },
        { "NaN", "\"NaN\"" },
        { "01", "\"01\"" },
        { ".5", "\".5\"" },
        { "5.", "\"5.\"" },
        { "+1", "\"+1\"" },
        { " 1", "\" 1\"" },
        { "1e999", "\"1e999\"" },
    };
    TQVShapePOI* poi = AddPoi(48.0, 2.0);
    for (const auto& c : cases) {
        poi->setProperty(QStringLiteral("k"), QString::fromUtf8(c.Value));
        const QString feature = poi->ToGeoJSon();
        EXPECT_TRUE(feature.contains(QStringLiteral("\"k\":") + QString::fromUtf8(c.Written) + QLatin1Char('}')))
            << c.Value << " -> " << qPrintable(feature);
        // Whatever the form of the value, the whole feature must still parse as JSON.
        EXPECT_EQ(JsonError(feature), QString()) << c.Value;
    }
}

TEST_F(ExportLists, PropertyMembersFollowTheShapesOwnMembers)
{
    TQVShapePOI* poi = AddPoi(48.0, 2.0);
    poi->setHint(QStringLiteral("a \"quoted\" hint"));
    poi->setProperty(QStringLiteral("kind"), QStringLiteral("bench"));
    poi->setProperty(QStringLiteral("seats"), QStringLiteral("4"));
    // Properties follow the hint and the qvshape member, in the order they were set. The hint's
    // quotes are escaped, and seats, being a number, is bare.
    EXPECT_TRUE(poi->ToGeoJSon().endsWith(QStringLiteral("\"properties\":{\"hint\":\"a \\\"quoted\\\" hint\","
                                                         "\"qvshape\":\"TQVShapePOI.poiEllipse\",\"kind\":\"bench\","
                                                         "\"seats\":4}}")))
        << qPrintable(poi->ToGeoJSon());
}

} // namespace
