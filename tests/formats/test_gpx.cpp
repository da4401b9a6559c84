// The GPX importer: golden component texts, a realistic fixture, bad input.
#include "uqvMapGPXParser.h"

#include "FormatsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

} // namespace

// The expected texts show the GPX layout: a "[markers]" block ends with an empty line, and a
// "[polylines]" block comes after one more line break. When there are no markers the output starts
// directly with "\n[polylines]", and when nothing is found it is the empty string.
TEST(GpxImport, GoldenTexts)
{
    struct Case {
        const char* Name;
        const char* In;
        // Crlf turns this into CR LF only at comparison time, so the table stays readable.
        const char* Out; // "\n" stands for CR LF
    };
    // Escapes use the character's code in decimal, so ';' is #59# and '=' is #61#: "a;b=c" becomes
    // a#59#b#61#c. Entities are decoded first, so "R&amp;D" gives "R&D", and '&' is never escaped.
    const Case cases[] = {
        { "waypoint and track",
            R"(<?xml version="1.0"?><gpx><wpt lat="45.1" lon="3.2"><ele>1200</ele><name>Col</name></wpt>)"
            R"(<trk><name>T</name><trkseg><trkpt lat="45.1" lon="3.2"/><trkpt lat="45.2" lon="3.3"/></trkseg></trk></gpx>)",
            "[markers]\ndrag=false;visible=true;clickable=true;lat=45.1;lng=3.2;name=Col;title=Col;\n\n\n"
            "[polylines]\ndrag=false;visible=true;latlng=45.1,3.2,45.2,3.3;name=T;title=T\n" },
        // Joining the segments would draw a path between them never taken.
        { "each segment its own line, route and elevation ignored",
            R"(<gpx><rte><rtept lat="1" lon="2"/></rte><trk><trkseg><trkpt lat="1" lon="2"><ele>5</ele></trkpt>)"
            R"(</trkseg><trkseg><trkpt lat="3" lon="4"/></trkseg></trk></gpx>)",
            "\n[polylines]\ndrag=false;visible=true;latlng=1,2\ndrag=false;visible=true;latlng=3,4\n" },
        // Names are unique in a list: the first segment takes the track's
        // name, every segment shows it as its hint.
        { "every segment carries the track's name, escaped",
            R"(<gpx><trk><name>N;1=a</name><trkseg><trkpt lat="1" lon="2"/></trkseg><trkseg><trkpt lat="3" lon="4"/>)"
            R"(<trkpt lat="5" lon="6"/></trkseg></trk><trk><trkseg><trkpt lat="7" lon="8"/></trkseg></trk></gpx>)",
            "\n[polylines]\ndrag=false;visible=true;latlng=1,2;name=N#59#1#61#a;title=N#59#1#61#a\n"
            "drag=false;visible=true;latlng=3,4,5,6;title=N#59#1#61#a\ndrag=false;visible=true;latlng=7,8\n" },
        // A point's own name is not the track's; a name after the segments is.
        { "track point names ignored",
            R"(<gpx><trk><trkseg><trkpt lat="1" lon="2"><name>P</name></trkpt></trkseg><name>T</name></trk></gpx>)",
            "\n[polylines]\ndrag=false;visible=true;latlng=1,2;name=T;title=T\n" },
        { "segment without points writes nothing",
            R"(<gpx><trk><name>x</name><trkseg></trkseg><trkseg><trkpt lat="1" lon="2"/></trkseg><trkseg/></trk></gpx>)",
            "\n[polylines]\ndrag=false;visible=true;latlng=1,2;name=x;title=x\n" },
        { "name escaped in name and title", R"(<gpx><wpt lat="1" lon="2"><name>a;b=c</name></wpt></gpx>)",
            "[markers]\ndrag=false;visible=true;clickable=true;lat=1;lng=2;name=a#59#b#61#c;title=a#59#b#61#c;\n\n" },
        { "entities decoded before escaping", R"(<gpx><wpt lat="1" lon="2"><name>R&amp;D</name></wpt></gpx>)",
            "[markers]\ndrag=false;visible=true;clickable=true;lat=1;lng=2;name=R&D;title=R&D;\n\n" },
        // Each empty-element waypoint ends its own record.
        { "empty-element waypoints", R"(<gpx><wpt lat="1" lon="2"/><wpt lat="3" lon="4"/></gpx>)",
            "[markers]\ndrag=false;visible=true;clickable=true;lat=1;lng=2;\n"
            "drag=false;visible=true;clickable=true;lat=3;lng=4;\n\n" },
        // Positions that are not numbers are dropped with their point.
        { "bad positions dropped",
            R"(<gpx><wpt lat="x;y=1" lon="2"><name>N</name></wpt><wpt lon="2"/>)"
            R"(<trk><trkpt lat="1" lon="2"/><trkpt lat="1;z" lon="3"/><trkpt lat="5" lon="6"/></trk></gpx>)",
            "\n[polylines]\ndrag=false;visible=true;latlng=1,2,5,6\n" },
        { "track without points writes nothing", R"(<gpx><trk><name>x</name></trk></gpx>)", "" },
        { "no waypoint or track", R"(<gpx><metadata/></gpx>)", "" },
        { "empty name writes no name", R"(<gpx><wpt lat="1" lon="2"><name></name><desc>d</desc></wpt></gpx>)",
            "[markers]\ndrag=false;visible=true;clickable=true;lat=1;lng=2;\n\n" },
        // A truncated document keeps what was read.
        { "truncated",
            R"(<gpx><wpt lat="1" lon="2"><name>A</name></wpt><trk><trkseg><trkpt lat="7" lon="8"/><trkpt lat="9)",
            "[markers]\ndrag=false;visible=true;clickable=true;lat=1;lng=2;name=A;title=A;\n\n\n"
            "[polylines]\ndrag=false;visible=true;latlng=7,8\n" },
    };
    // On failure the case name is streamed, and PrintTo shows both texts with \r and \n visible.
    for (const Case& c : cases)
        EXPECT_EQ(GPXStrToQVMap(QString::fromUtf8(c.In)), Crlf(c.Out)) << c.Name;
    // Empty input gives the empty string, not empty sections. This differs from the GeoJSON
    // import, which always writes its six headers.
    EXPECT_EQ(GPXStrToQVMap(QString()), QString());
}

// The first document stops while a waypoint's name is open. If that state carried over, the second
// document's top-level "Doc" name could be taken as the waypoint's name; the expected marker has
// no name at all.
TEST(GpxImport, InstanceReusedStartsEachDocumentAfresh)
{
    TQVMapGPXParser parser;
    // A document cut inside a waypoint name and a track...
    parser.StrToQVMap(QStringLiteral(R"(<gpx><trk><trkpt lat="1" lon="2"/><wpt lat="5" lon="6"><name>)"));
    // ...leaves nothing behind for the next one.
    EXPECT_EQ(parser.StrToQVMap(QStringLiteral(R"(<gpx><name>Doc</name><wpt lat="3" lon="4"/></gpx>)")),
        Crlf("[markers]\ndrag=false;visible=true;clickable=true;lat=3;lng=4;\n\n"));
}

// The file form is read through GPXFileToQVMap, so the import of a file is checked end to end,
// including its decoding.
TEST(GpxImport, FileFixtureWithTracksSegmentsAndWaypoints)
{
    const QString text = GPXFileToQVMap(FixturePath(QStringLiteral("formats/hike.gpx")));
    // These split lines are used only in the failure message, joined with '|' so that each record
    // can be told apart.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // The file form puts no blank line before "[polylines]".
    const QString expected = Crlf("[markers]\n"
                                  "drag=false;visible=true;clickable=true;lat=45.832622;lng=6.865175;"
                                  "name=Summit;title=Summit;\n"
                                  "drag=false;visible=true;clickable=true;lat=45.878213;lng=6.887621;"
                                  "name=Refuge du Go#251#ter;title=Refuge du Go#251#ter;\n"
                                  "drag=false;visible=true;clickable=true;lat=45.9;lng=6.9;"
                                  "name=Caf#233# & Bar#59# open#61#yes;title=Caf#233# & Bar#59# open#61#yes;\n"
                                  "\n"
                                  "[polylines]\n"
                                  "drag=false;visible=true;latlng=45.8785,6.8876,45.8790,6.8880;name=Day 1;"
                                  "title=Day 1\n"
                                  "drag=false;visible=true;latlng=45.8801,6.8893,45.8812,6.8905;title=Day 1\n"
                                  "drag=false;visible=true;latlng=45.9,6.9,45.91,6.91;name=Day 2;title=Day 2\n");
    // Non-ASCII letters pass unchanged; only ';', '=', CR, LF are escaped.
    QString withLetters = expected;
    // The escape-like codes are the letters' code points: 251 is U+00FB and 233 is U+00E9. They
    // are replaced so that the comparison expects the letters themselves.
    withLetters.replace(QStringLiteral("#251#"), QStringLiteral("\u00FB"));
    withLetters.replace(QStringLiteral("#233#"), QStringLiteral("\u00E9"));
    // The full text must match. The joined lines only make a failure easier to read.
    EXPECT_EQ(text, withLetters) << lines.join(QLatin1Char('|')).toStdString();
}

TEST(GpxImport, MissingFileGivesEmptyText)
{
    // A path that cannot be opened gives an empty text and not an error.
    EXPECT_EQ(GPXFileToQVMap(QStringLiteral("/nonexistent/a.gpx")), QString());
    // An empty path is treated the same way as a missing file.
    EXPECT_EQ(GPXFileToQVMap(QString()), QString());
}
