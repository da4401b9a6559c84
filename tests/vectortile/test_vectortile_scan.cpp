// The scanner: features of a layered tile, their geometry parts, tags and
// text, read from the fixture tile_layers.json.
#include "VectorTileSupport.h"
#include "uqvNativeShape_geojson_scan.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vectortiletest;

// Scans tile_layers.json once per test; the thirteen features are indexed by their order in the
// file.
class ScanLayers : public ::testing::Test {
protected:
    // Features is built from Text, which works because Text is declared first; swapping the two
    // members would scan a string not yet constructed.
    ScanLayers()
        : Text(FixtureText("tile_layers.json"))
        , Features(ScanGeoJSONFeatures(Text))
    {
    }
    QString Text;
    std::vector<TGeoJSONFeature> Features;
};

TEST_F(ScanLayers, ReadsEveryLayerInOrder)
{
    ASSERT_EQ(Features.size(), 13U);
    struct TCase {
        const char* Type;
        TGeoJSONShapeKind Kind;
        int Parts;
        int Positions;
    };
    // One row per feature in file order; a MultiPoint is a single part, while each line of a
    // MultiLineString is its own part and the holed Polygon has two.
    const TCase cases[] = {
        { "LineString", TGeoJSONShapeKind::Line, 1, 3 },
        { "LineString", TGeoJSONShapeKind::Line, 1, 2 },
        { "MultiLineString", TGeoJSONShapeKind::Line, 3, 7 },
        { "Polygon", TGeoJSONShapeKind::Polygon, 2, 9 },
        { "MultiPolygon", TGeoJSONShapeKind::Polygon, 2, 8 },
        { "Point", TGeoJSONShapeKind::Point, 1, 1 },
        { "Point", TGeoJSONShapeKind::Point, 1, 1 },
        { "Point", TGeoJSONShapeKind::Point, 1, 1 },
        { "Point", TGeoJSONShapeKind::Point, 1, 1 },
        { "Point", TGeoJSONShapeKind::Point, 1, 1 },
        { "MultiPoint", TGeoJSONShapeKind::Point, 1, 2 },
        { "Point", TGeoJSONShapeKind::Point, 1, 1 },
        { "Point", TGeoJSONShapeKind::Point, 1, 1 },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Features[i].GeoType, QString::fromLatin1(cases[i].Type));
        EXPECT_EQ(Features[i].Kind, cases[i].Kind);
        EXPECT_EQ(Features[i].PartCount(), cases[i].Parts);
        EXPECT_EQ(Features[i].PositionCount(), cases[i].Positions);
        EXPECT_TRUE(Features[i].HasGeometry);
    }
}

TEST_F(ScanLayers, PositionsAreLatitudeThenLongitudeAndAltitudeIsDropped)
{
    const TGeoJSONFeature& line = Features[0];
    // LatLngs holds two doubles per position, latitude first, whatever else the position carried.
    EXPECT_EQ(line.LatLngs, (std::vector<double> { 48.0, 2.0, 48.001, 2.001, 48.0005, 2.002 }));
    const TGeoJSONFeature& multiPoint = Features[10];
    EXPECT_EQ(multiPoint.LatLngs, (std::vector<double> { 45.0, 5.0, 45.1, 5.1 }));
}

TEST_F(ScanLayers, PartsSplitRingsLinesAndPolygons)
{
    const TGeoJSONFeature& multiLine = Features[2];
    // PartStarts holds position indices: with 7 positions and starts 0,2,4 the last line has
    // positions 4 to 6, six doubles.
    EXPECT_EQ(multiLine.PartStarts, (std::vector<int32_t> { 0, 2, 4 }));
    EXPECT_EQ(multiLine.PartLatLngs(2), (std::vector<double> { 48.3, 2.3, 48.31, 2.31, 48.32, 2.32 }));
    const TGeoJSONFeature& holed = Features[3];
    EXPECT_EQ(holed.PartStarts, (std::vector<int32_t> { 0, 5 }));
    // The hole starts at position 5 of 9, so it has four positions, eight doubles.
    EXPECT_EQ(holed.PartLatLngs(1).size(), 8U);
    const TGeoJSONFeature& multiPolygon = Features[4];
    EXPECT_EQ(multiPolygon.PartStarts, (std::vector<int32_t> { 0, 4 }));
    EXPECT_EQ(multiPolygon.PartLatLngs(1).front(), 50.0);
    // A part index past the end gives an empty list.
    EXPECT_TRUE(multiPolygon.PartLatLngs(5).empty());
}

TEST_F(ScanLayers, TagsBecomePropertyLines)
{
    // The last tag keeps every character (a long numeric id).
    EXPECT_EQ(Features[0].Properties, QStringLiteral("kind:path\r\nname:Chemin Vert\r\nid:2718281828"));
    // name:xx keys arrive as name_xx.
    EXPECT_EQ(Features[11].Properties, QStringLiteral("kind:town\r\nname:Nice\r\nname_fr:Nice\r\nname_it:Nizza"));
    // Properties joins key:value lines with CRLF and no trailing break; Tag matches keys
    // regardless of case, so NAME_IT finds name_it.
    EXPECT_EQ(Features[11].Tag(u"NAME_IT"), QStringLiteral("Nizza"));
    // Numeric values come back as text.
    EXPECT_EQ(Features[3].Tag(u"height"), QStringLiteral("12"));
}

TEST_F(ScanLayers, EscapedTextIsReadWhole)
{
    // A quote, a comma followed by a quote, braces, a backslash and \u
    // escapes (with a surrogate pair) inside the value.
    const QString expected
        = QStringLiteral("Chez \"Jo\", {au} coin\\bis ") + QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80");
    // Text and the name line of Properties both carry the decoded value, not the escapes.
    EXPECT_EQ(Features[12].Text, expected);
    EXPECT_EQ(Features[12].Properties, QStringLiteral("kind:cafe\r\nname:") + expected);
}

TEST_F(ScanLayers, TextAndLabelFollowTheKind)
{
    struct TCase {
        size_t Feature;
        const char* Text;
        bool LabelKind;
        bool Label;
    };
    // LabelKind follows the kind alone; Label is also set by label_placement, as feature 9 shows,
    // and feature 8 is a label with empty text.
    const TCase cases[] = {
        { 1, "RER B", false, false }, // train: its route's name
        { 5, "Café de Flore", false, false },
        { 6, "Bourg", true, true }, // village
        { 7, "12", true, true }, // address: the house number
        { 8, "", true, true },
        { 9, "Le Label", false, true }, // label_placement yes
        { 11, "Nice", true, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Feature);
        EXPECT_EQ(Features[c.Feature].Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(Features[c.Feature].LabelKind, c.LabelKind);
        EXPECT_EQ(Features[c.Feature].Label, c.Label);
    }
}

TEST(GeoJSONScanner, MemberOrderAndBlanksDoNotMatter)
{
    // type after coordinates, blanks around colons, properties last,
    // pretty-printed tags.
    const QString text = QStringLiteral(
        "{ \"features\" : [ { \"geometry\" : { \"coordinates\" : [ [ 1.5 , 2.5 ] , [ 3 , 4 ] ] , \"type\" : "
        "\"LineString\" } ,\n \"properties\" : {\n  \"kind\" : \"road\" ,\n  \"name\" : \"A\"\n }\n } ] }");
    // Members are matched by name wherever they appear, so a type given after the coordinates
    // still classifies the line.
    const auto features = ScanGeoJSONFeatures(text);
    ASSERT_EQ(features.size(), 1U);
    EXPECT_EQ(features[0].Kind, TGeoJSONShapeKind::Line);
    EXPECT_EQ(features[0].LatLngs, (std::vector<double> { 2.5, 1.5, 4, 3 }));
    EXPECT_EQ(features[0].Properties, QStringLiteral("kind:road\r\nname:A"));
}

TEST(GeoJSONScanner, ShapeKindByLetter)
{
    struct TCase {
        const char16_t* Type;
        TGeoJSONShapeKind Kind;
    };
    // Only the six full type names map to a kind; prefixes such as Pt or Multi, a
    // GeometryCollection and the empty name give None.
    const TCase cases[] = {
        { u"Point", TGeoJSONShapeKind::Point },
        { u"MultiPoint", TGeoJSONShapeKind::Point },
        { u"LineString", TGeoJSONShapeKind::Line },
        { u"MultiLineString", TGeoJSONShapeKind::Line },
        { u"Polygon", TGeoJSONShapeKind::Polygon },
        { u"MultiPolygon", TGeoJSONShapeKind::Polygon },
        { u"GeometryCollection", TGeoJSONShapeKind::None },
        { u"Pt", TGeoJSONShapeKind::None },
        { u"Multi", TGeoJSONShapeKind::None },
        { u"", TGeoJSONShapeKind::None },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GeoJSONShapeKind(QStringView(c.Type)), c.Kind) << QString::fromUtf16(c.Type).toStdString();
}

TEST(GeoJSONEntries, TextStartingWithBangIsTextNotAPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tile.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"features\":[]}");
    file.close();

    // A text entry starting with ! is returned as given, though the rest names a real file.
    EXPECT_EQ(GeoJSONEntryText(TGeoJSONEntry::FromText(QStringLiteral("!") + path)), QStringLiteral("!") + path);
    // A source entry reads the file's content; an absent file gives an empty string.
    EXPECT_EQ(GeoJSONEntryText(TGeoJSONEntry::FromSource(path)), QStringLiteral("{\"features\":[]}"));
    EXPECT_EQ(GeoJSONEntryText(TGeoJSONEntry::FromSource(dir.filePath(QStringLiteral("absent.json")))), QString());
}

TEST(GeoJSONEntries, BytesAreUtf8UnlessAByteOrderMarkSaysOtherwise)
{
    EXPECT_EQ(DecodeGeoJSONBytes(QByteArray("caf\xC3\xA9")), QString::fromUtf8("caf\xC3\xA9"));
    // The length is given explicitly because the bytes hold NULs, which would end a plain C-string
    // constructor early.
    QByteArray utf16("\xFF\xFE"
                     "c\0a\0f\0\xE9\0",
        10);
    // FF FE marks little-endian UTF-16, so é is the single code unit E9 00.
    EXPECT_EQ(DecodeGeoJSONBytes(utf16), QString::fromUtf8("caf\xC3\xA9"));
    // A UTF-8 byte order mark is dropped, not kept as a character.
    EXPECT_EQ(DecodeGeoJSONBytes(QByteArray("\xEF\xBB\xBFx")), QStringLiteral("x"));
}
