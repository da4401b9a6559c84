// The GeoJSON importer: golden component texts, an RFC 7946 collection with
// every geometry type, bad input.
#include "uqvMapGeoJSonParser.h"

#include "FormatsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// The six sections around the given records ("\n" stands for CR LF).
QString Sections(const char* map, const char* markers, const char* lines, const char* polygons,
    const char* rectangles = "", const char* circles = "")
{
    // Every header except "[map]" is placed after a "\n", and nothing follows a record, so each
    // non-empty record argument must begin with its own "\n". With all arguments empty the result
    // is "[map]\r\n[markers]\r\n[polylines]\r\n[polygones]\r\n[rectangles]\r\n[circles]", with no
    // trailing break. The c_str() of the temporary std::string stays valid until Crlf returns,
    // because the temporary lives to the end of the full expression.
    return Crlf((std::string("[map]") + map + "\n[markers]" + markers + "\n[polylines]" + lines + "\n[polygones]"
        + polygons + "\n[rectangles]" + rectangles + "\n[circles]" + circles)
                    .c_str());
}

} // namespace

// Each case is one whole import compared as exact text, so a change in any separator, key order or
// escape fails the case, and the case's name is printed with the failure.
TEST(GeoJsonImport, GoldenTexts)
{
    struct Case {
        const char* Name;
        const char* In;
        // Out is already in CR LF form because Sections built it. The GPX table instead keeps raw
        // text and converts it only when comparing.
        QString Out;
    };
    // GeoJSON positions are [longitude, latitude], and the expected texts show both orders: a
    // marker writes lng then lat, while latlng lists each pair as lat,lng, so [[1,2],[3,4]] gives
    // "2,1,4,3". A property is written as key#61#value#59#, so "name":"A;b" becomes
    // name#61#A#59#b#59#. In the polygon case the expected text starts with the outer ring's first
    // point (0,0), then has the inner ring 2,2 2,3 3,3 2,2, the inner start 2,2 again, the outer
    // start 0,0 again, and then the whole outer ring 0,0 0,10 10,10 0,0.
    const Case cases[] = {
        { "empty object", "{}", Sections("", "", "", "") },
        { "point feature, properties first",
            R"({"type":"Feature","properties":{"name":"A;b"},)"
            R"("geometry":{"type":"Point","coordinates":[3.5,45.25]}})",
            Sections("", "\nlng=3.5;lat=45.25;visible=true;;desc=name#61#A#59#b#59#", "", "") },
        { "properties after the geometry belong to their own feature",
            R"({"type":"FeatureCollection","features":[)"
            R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{"n":1}},)"
            R"({"geometry":{"type":"Point","coordinates":[3,4]},"properties":{"n":2},"type":"Feature"}]})",
            Sections(
                "", "\nlng=1;lat=2;visible=true;;desc=n#61#1#59#\nlng=3;lat=4;visible=true;;desc=n#61#2#59#", "", "") },
        { "line string", R"({"type":"LineString","coordinates":[[1,2],[3,4]]})",
            Sections("", "", "\nvisible=true;latlng=2,1,4,3;desc=", "") },
        { "an altitude is not used", R"({"type":"LineString","coordinates":[[1,2,100],[3,4],[5,6,7]]})",
            Sections("", "", "\nvisible=true;latlng=2,1,4,3,6,5;desc=", "") },
        { "multipoint keeps each longitude", R"({"type":"MultiPoint","coordinates":[[1,2],[3,4]]})",
            Sections("", "\nlng=1;lat=2;visible=true;;desc=\nlng=3;lat=4;visible=true;;desc=", "", "") },
        { "polygon with an inner ring spliced through the first outer point",
            R"({"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,0]],[[2,2],[3,2],[3,3],[2,2]]]})",
            Sections("", "", "", "\nvisible=true;latlng=0,0,2,2,2,3,3,3,2,2,2,2,0,0,0,0,0,10,10,10,0,0;desc=") },
        { "each part of a multi-geometry is its own shape with the properties",
            R"({"type":"Feature","geometry":{"type":"MultiLineString","coordinates":[[[1,2],[3,4]],[[5,6],[7,8]]]},)"
            R"("properties":{"type":"river"}})",
            Sections("", "",
                "\nvisible=true;latlng=2,1,4,3;desc=type#61#river#59#\nvisible=true;latlng=6,5,8,7;desc=type#61#river#"
                "59#",
                "") },
        { "feature collection box", R"({"type":"FeatureCollection","bbox":[-10,-20.5,10,20.5],"features":[]})",
            Sections("\nbbox=-10,-20.5,10,20.5", "", "", "") },
        { "circle polygon",
            R"({"type":"Feature","properties":{"kind":"circle","r":"radius=500"},)"
            R"("geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[0,0]]]}})",
            Sections("", "", "", "", "", "\nradius#61#500") },
        { "rectangle polygon, properties last",
            R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[0,0]]]},)"
            R"("properties":{"shape":"rect","a":"b"}})",
            Sections("", "", "", "", "\nb", "") },
        { "values that are not numbers drop their position",
            R"({"type":"LineString","coordinates":[[1,2],["x",4],[5,"6;lat=1"],[7],[9,10]]})",
            Sections("", "", "\nvisible=true;latlng=2,1,10,9;desc=", "") },
        { "a truncated document keeps what was read",
            R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"a":1},)"
            R"("geometry":{"type":"LineString","coordinates":[[1,2],[3,4],[5)",
            Sections("", "", "\nvisible=true;latlng=2,1,4,3;desc=a#61#1#59#", "") },
        { "bare geometries of a collection are written with it, after the features",
            R"({"type":"FeatureCollection","features":[{"type":"Point","coordinates":[1,2]},)"
            R"({"type":"Feature","properties":{"a":1},"geometry":{"type":"LineString","coordinates":[[3,4],[5,6]]}},)"
            R"({"type":"Point","coordinates":[7,8]}]})",
            Sections("", "\nlng=1;lat=2;visible=true;;desc=\nlng=7;lat=8;visible=true;;desc=",
                "\nvisible=true;latlng=4,3,6,5;desc=a#61#1#59#", "") },
        { "numbers written as strings are taken, as written",
            R"({"type":"LineString","coordinates":[["1","2"],[3,4],["5",6e1]]})",
            Sections("", "", "\nvisible=true;latlng=2,1,4,3,6e1,5;desc=", "") },
        { "multipolygon: rings spliced per part, a bad value skipped",
            R"({"type":"Feature","properties":{"p":"q"},"geometry":{"type":"MultiPolygon","coordinates":)"
            R"([[[[0,0],[1,0],[0,1]],[[5,5],[6,5]]],[["x",[2,2],[3,2],[2,3]]]]}})",
            Sections("", "", "",
                "\nvisible=true;latlng=0,0,5,5,5,6,5,5,0,0,0,0,0,1,1,0;desc=p#61#q#59#"
                "\nvisible=true;latlng=2,2,2,3,3,2;desc=p#61#q#59#") },
        { "a top-level array gives the headers only", "[{\"type\":\"Point\",\"coordinates\":[1,2]}]",
            Sections("", "", "", "") },
    };
    // The literals are raw UTF-8 char arrays, so they are decoded first, just as file contents
    // would be.
    for (const Case& c : cases)
        EXPECT_EQ(GeoJSONStrToQVMap(QString::fromUtf8(c.In)), c.Out) << c.Name;
}

// The fixture holds one FeatureCollection. The expected text groups records by section and not by
// feature order: all markers first, then lines, then polygons.
TEST(GeoJsonImport, FeatureCollectionWithEveryGeometryType)
{
    QFile file(FixturePath(QStringLiteral("formats/rfc7946.geojson")));
    // ASSERT stops the test if the fixture cannot be opened, so a missing file shows up as a
    // failed open and not as a comparison against an import of empty text.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = GeoJSONStrToQVMap(QString::fromUtf8(file.readAll()));
    const QString p1 = QStringLiteral(";desc=prop0#61#value0#59#");
    const QString p2 = QStringLiteral(";desc=prop0#61#value0#59#prop1#61#0.0#59#");
    const QString p3 = QStringLiteral(";desc=prop0#61#value0#59#prop1#61#this#61#that#59#");
    // p4 is shared by three markers and two lines, so every part of one multi-geometry feature
    // repeats the same desc.
    const QString p4 = QStringLiteral(";desc=name#61#mixed#59#tags#61#a#59#b#59#");
    const QString p5 = QStringLiteral(";desc=name#61#islands#59#");
    // Numbers keep their written form: "100.0" and "0.0" stay as they are and are not reformatted
    // as "100" and "0", which matches the "6e1" golden case.
    const QString expected = QStringLiteral("[map]\r\nbbox=100.0,0.0,105.0,1.0\r\n[markers]")
        + QStringLiteral("\r\nlng=102.0;lat=0.5;visible=true;") + p1
        + QStringLiteral("\r\nlng=100.0;lat=0.0;visible=true;") + p4
        + QStringLiteral("\r\nlng=101.0;lat=1.0;visible=true;") + p4
        + QStringLiteral("\r\nlng=104.5;lat=0.5;visible=true;") + p4 + QStringLiteral("\r\n[polylines]")
        + QStringLiteral("\r\nvisible=true;latlng=0.0,102.0,1.0,103.0,0.0,104.0,1.0,105.0") + p2
        + QStringLiteral("\r\nvisible=true;latlng=0.0,100.0,1.0,101.0") + p4
        + QStringLiteral("\r\nvisible=true;latlng=2.0,102.0,3.0,103.0") + p4 + QStringLiteral("\r\n[polygones]")
        + QStringLiteral("\r\nvisible=true;latlng=0.0,100.0,0.0,101.0,1.0,101.0,1.0,100.0,0.0,100.0") + p3
        + QStringLiteral("\r\nvisible=true;latlng=2.0,102.0,2.0,103.0,3.0,103.0,3.0,102.0,2.0,102.0") + p5
        + QStringLiteral("\r\nvisible=true;latlng=0.0,100.0,0.2,100.2,0.2,100.8,0.8,100.8,0.8,100.2,0.2,100.2,")
        + QStringLiteral("0.2,100.2,0.0,100.0,0.0,100.0,0.0,101.0,1.0,101.0,1.0,100.0,0.0,100.0") + p5
        + QStringLiteral("\r\n[rectangles]\r\n[circles]");
    EXPECT_EQ(text, expected);
}

// The first document is cut inside a feature that already has a property and an unfinished point.
// If any of that state carried over, the second call would show a marker or "a#61#1#59#" instead
// of bare headers.
TEST(GeoJsonImport, ImporterReusedStartsAfresh)
{
    TQVMapGeoJsonParser parser;
    // The first call's result is ignored, because only the state it leaves behind matters here.
    parser.Convert(
        QStringLiteral(R"({"type":"Feature","properties":{"a":1},"geometry":{"type":"Point","coordinates":[1)"));
    EXPECT_EQ(parser.Convert(QStringLiteral("{}")), Sections("", "", "", ""));
}

// Even features are points with their properties before the geometry; odd features are lines with
// their properties after it. The expected text has no records in the other three sections.
TEST(GeoJsonImport, LargeCollectionKeepsEveryRecordInOrder)
{
    // Enough records to fill several chunks of each section: the joined
    // text must equal the records concatenated one by one.
    QString in = QStringLiteral(R"({"type":"FeatureCollection","features":[)");
    QString markers, lines;
    for (int i = 0; i < 20000; ++i) {
        const QString n = QString::number(i);
        const QString desc = QStringLiteral(";desc=n#61#") + n + QStringLiteral("#59#");
        // A separator goes before every feature but the first, so the array never gets a leading
        // or trailing comma.
        if (i > 0)
            in += QLatin1Char(',');
        if (i % 2 == 0) {
            in += QStringLiteral(R"({"type":"Feature","properties":{"n":%1},"geometry":{"type":"Point",)"
                                 R"("coordinates":[%1.5,-%1]}})")
                      .arg(n);
            // For i = 2 the input coordinates are [2.5,-2] and the record is lng=2.5;lat=-2. For i
            // = 0 the latitude is written "-0", and the expected text keeps it as "-0".
            markers += QStringLiteral("\r\nlng=%1.5;lat=-%1;visible=true;").arg(n) + desc;
        } else {
            in += QStringLiteral(R"({"type":"Feature","geometry":{"type":"LineString","coordinates":)"
                                 R"([[%1,1],[2,%1],[3,4]]},"properties":{"n":%1}})")
                      .arg(n);
            // For i = 3 the coordinates [[3,1],[2,3],[3,4]] become latlng=1,3,3,2,4,3, each pair
            // swapped to lat,lng.
            lines += QStringLiteral("\r\nvisible=true;latlng=1,%1,%1,2,4,3").arg(n) + desc;
        }
    }
    in += QStringLiteral("]}");
    const QString expected = QStringLiteral("[map]\r\n[markers]") + markers + QStringLiteral("\r\n[polylines]") + lines
        + QStringLiteral("\r\n[polygones]\r\n[rectangles]\r\n[circles]");
    // The expected text keeps the input order within each section, so any reordering between
    // chunks shows up as a mismatch.
    EXPECT_EQ(GeoJSONStrToQVMap(in), expected);
}
