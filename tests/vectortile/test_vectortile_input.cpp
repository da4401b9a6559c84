// Bad input for the scanner: truncated and malformed tiles, missing members,
// odd numbers, huge lists and deep nesting read what they can and end.
#include "VectorTileSupport.h"
#include "uqvNativeShape_geojson.h"

#include <gtest/gtest.h>

using namespace vectortiletest;

namespace {

// Decodes the literal as UTF-8 before scanning, so the test texts can stay plain C strings.
std::vector<TGeoJSONFeature> Scan(const char* text) { return ScanGeoJSONFeatures(QString::fromUtf8(text)); }

} // namespace

TEST(GeoJSONScannerInput, EveryCutOfATileGivesOnlyCompleteData)
{
    const QString text = FixtureText("tile_layers.json");
    const auto whole = ScanGeoJSONFeatures(text);
    ASSERT_EQ(whole.size(), 13U);
    // Every prefix is tried, from the empty text up to the whole tile, so each possible truncation
    // point is scanned.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        const auto features = ScanGeoJSONFeatures(QStringView(text).left(cut));
        ASSERT_LE(features.size(), whole.size()) << cut;
        // Whatever came out is a prefix of the whole tile's positions.
        for (size_t i = 0; i < features.size(); ++i) {
            // A cut may shorten a feature's positions but never add to them.
            ASSERT_LE(features[i].LatLngs.size(), whole[i].LatLngs.size()) << cut;
            for (size_t k = 0; k < features[i].LatLngs.size(); ++k)
                ASSERT_EQ(features[i].LatLngs[k], whole[i].LatLngs[k]) << cut;
        }
    }
}

TEST(GeoJSONScannerInput, MissingMembersYieldNoGeometryAndStealNothing)
{
    // The first feature has no geometry; the second's geometry stays its own.
    const auto features
        = Scan("{\"features\":[{\"properties\":{\"name\":\"bare\"}},"
               "{\"properties\":{\"name\":\"pt\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}},"
               "{\"geometry\":{\"coordinates\":[1,2]}},"
               "{\"geometry\":{\"type\":\"Point\"}},"
               "{\"geometry\":null,\"properties\":null}]}");
    // All five objects count as features, even those whose geometry lacks a type or coordinates,
    // or is null.
    ASSERT_EQ(features.size(), 5U);
    EXPECT_FALSE(features[0].HasGeometry);
    EXPECT_EQ(features[0].PositionCount(), 0);
    EXPECT_EQ(features[0].Text, QStringLiteral("bare"));
    EXPECT_EQ(features[1].Text, QStringLiteral("pt"));
    // Coordinates [1,2] are stored latitude first, as 2 then 1.
    EXPECT_EQ(features[1].LatLngs, (std::vector<double> { 2, 1 }));
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_FALSE(features[i].HasGeometry) << i;
        EXPECT_EQ(features[i].PositionCount(), 0) << i;
    }
}

TEST(GeoJSONScannerInput, TextsWithoutFeaturesGiveNone)
{
    // Covers empty and non-JSON text, a collection with no features, features as an object or
    // without a colon, the word only as a value, an empty array and an array left open.
    const char* cases[] = {
        "",
        "not json at all",
        "{\"type\":\"FeatureCollection\"}",
        "{\"features\":{}}",
        "{\"features\" 5 }",
        "{\"name\":\"features\"}",
        "{\"features\":[]}",
        "{\"features\":[",
    };
    for (const char* text : cases)
        EXPECT_TRUE(Scan(text).empty()) << text;
}

TEST(GeoJSONScannerInput, OddNumbersLeaveTheirPositionOut)
{
    const auto features
        = Scan("{\"features\":[{\"geometry\":{\"type\":\"LineString\",\"coordinates\":["
               "[1,2],[1e400,2],[--3,4],[5],[\"x\",6],[7,95],[400,1],[8,9,10,11],[1.5e1,-2E-1],[+3,4]]}}]}");
    ASSERT_EQ(features.size(), 1U);
    // Trace: [1,2], [8,9,10,11] (extra numbers dropped), [1.5e1,-2E-1] and [+3,4] are kept; the
    // overflowing 1e400, --3, the lone [5], the string and the positions holding 95 and 400 are
    // left out.
    EXPECT_EQ(features[0].LatLngs, (std::vector<double> { 2, 1, 9, 8, -0.2, 15, 4, 3 }));
    // Leaving positions out does not split the line into parts.
    EXPECT_EQ(features[0].PartCount(), 1);
}

TEST(GeoJSONScannerInput, DeepNestingEndsWithoutRecursion)
{
    // With 200000 open braces under properties, closed by a single one, and coordinates nested
    // 200000 deep, a scanner that recursed per level could exhaust the stack.
    const int depth = 200000;
    QString text = QStringLiteral("{\"features\":[{\"properties\":");
    text += QString(depth, QLatin1Char('{'));
    text += QStringLiteral("},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":");
    text += QString(depth, QLatin1Char('['));
    text += QStringLiteral("1,2");
    text += QString(depth, QLatin1Char(']'));
    text += QStringLiteral("}}]}");
    const auto features = ScanGeoJSONFeatures(text);
    ASSERT_EQ(features.size(), 1U);
    // The number pair buried below a Polygon's depth gives no position, and the braces give no
    // tag.
    EXPECT_EQ(features[0].PositionCount(), 0);
    EXPECT_EQ(features[0].TagCount(), 0);
}

TEST(GeoJSONScannerInput, HugeCoordinateListIsOnePart)
{
    const int count = 200000;
    QString text = QStringLiteral("{\"features\":[{\"geometry\":{\"type\":\"LineString\",\"coordinates\":[");
    for (int i = 0; i < count; ++i) {
        if (i)
            text += QLatin1Char(',');
        text += QStringLiteral("[%1.25,%2.5]").arg(i % 180).arg(i % 90);
    }
    text += QStringLiteral("]}}]}");
    const auto features = ScanGeoJSONFeatures(text);
    ASSERT_EQ(features.size(), 1U);
    EXPECT_EQ(features[0].PositionCount(), count);
    EXPECT_EQ(features[0].PartCount(), 1);
    // Index 2*(count-1) is the last position's latitude: 199999 % 90 = 19, so 19.5.
    EXPECT_EQ(features[0].LatLngs[2 * (count - 1)], (count - 1) % 90 + 0.5);
}

TEST(GeoJSONScannerInput, BrokenEscapesAndStrayCharactersDoNotStopTheTile)
{
    const auto features
        = Scan("{\"features\":[ 7, \"x\", {\"properties\":{\"name\":\"a\\u12\\q\\\"\\\n\",\"k\":[1,{\"x\":\"}\"}]},"
               "\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}}, true,"
               "{\"geometry\":{\"type\":\"Point\",\"coordinates\":[3,4]}}]}");
    // The bare 7, "x" and true inside the features array are skipped, not counted.
    ASSERT_EQ(features.size(), 2U);
    // A backslash before a raw line break keeps the line whole.
    EXPECT_EQ(features[0].Text, QStringLiteral("aq\" "));
    // The array value stays raw text, and the brace inside its string does not close the object.
    EXPECT_EQ(features[0].Tag(u"k"), QStringLiteral("[1,{\"x\":\"}\"}]"));
    // The feature after the stray true is still read.
    EXPECT_EQ(features[1].LatLngs, (std::vector<double> { 4, 3 }));
}
