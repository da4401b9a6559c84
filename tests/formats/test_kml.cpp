// The KML importer: golden component texts, styles carried over, fixtures
// and bad input.
#include "uqvMapKMLParser.h"

#include "FormatsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Each call builds a fresh importer, so styles registered by one case are never seen by the next.
// The base, empty by default, goes to ConvertStr and is put in front of relative icon hrefs: with
// base /base/, maps/old.png becomes /base/maps/old.png.
QString Convert(const QString& kml, const QString& base = QString())
{
    TQVMapKMLParser parser; // an importer of its own: no styles of other tests
    return parser.ConvertStr(kml, base);
}

// Wraps a body in an XML declaration, a kml root in the KML 2.2 namespace and a Document element,
// so cases spell out only the Style and Placemark elements they need. The body is read as UTF-8.
QString Doc(const char* body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                          "<Document>")
        + QString::fromUtf8(body) + QStringLiteral("</Document></kml>");
}

// A line style named red. In KML's aabbggrr order, colour 7f0000ff comes out as color=16711680
// (0xFF0000) and opacity=50, and width 3 as weight=3. One document defines it and later documents
// use it in the carry-over test.
const char* LineStyle7f = R"(<Style id="red"><LineStyle><color>7f0000ff</color><width>3</width></LineStyle></Style>)";

} // namespace

// Each case checks the whole text one document converts to. Points become [markers] records; a
// named point with no icon gives only a [labels] record, an unnamed one only a marker, and a named
// one with an icon both. Lines go to [polylines] and polygons to [polygones]. Coordinates arrive
// as lng,lat[,alt] and leave as lat,lng pairs, so 1,2 3,4 gives latlng=2,1,4,3 with any altitude
// dropped. Values holding ; or = are written with #59# and #61#, as A;B becomes A#59#B.
TEST(KmlImport, GoldenTexts)
{
    // Name labels a failing check, Body goes inside Doc, and Out is the whole expected text.
    struct Case {
        const char* Name;
        const char* Body;
        const char* Out; // "\n" stands for CR LF
    };
    // In the expected texts a style colour's alpha byte becomes an opacity percent: ff gives 100
    // and 7f gives 50. A style with no usable line colour writes color=255 and opacity=50, and
    // weight=1 stands where no width is given. A geometry with no style at all writes no colour
    // keys. A ground overlay's marker sits at the centre of its box, so north 46, south 45, east 7
    // and west 6 give lat=45.5 and lng=6.5. A marker's title joins name and description with a
    // space.
    const Case cases[] = {
        { "named placemark without icon gives a label only",
            "<Placemark><name>Col</name><Point><coordinates>3.2,45.1,0</coordinates></Point></Placemark>",
            "\n[labels]\nlng=3.2;lat=45.1;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=Col;\n" },
        { "unnamed placemark gives a marker",
            "<Placemark><Point><coordinates>3.2,45.1</coordinates></Point></Placemark>",
            "[markers]\nzindex=10;drag=false;lng=3.2;visible=true;lat=45.1;clickable=true;name=;title=\n\n" },
        { "styled named placemark gives a marker and a label",
            R"(<Style id="s"><IconStyle><color>ff00ff00</color><scale>1.5</scale><Icon><href>http://x/p.png</href></Icon></IconStyle></Style>)"
            "<Placemark><name>A;B</name><description>d=1</description><styleUrl>#s</styleUrl>"
            "<Point><coordinates>1,2,3</coordinates></Point></Placemark>",
            "[markers]\nzindex=10;drag=false;lng=1;visible=true;lat=2;clickable=true;icon=http://x/p.png;"
            "color=65280;opacity=100;scale=1.5;name=A#59#B;title=A#59#B d#61#1\n\n\n"
            "[labels]\nlng=1;lat=2;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=A#59#B;\n" },
        { "line with style colour 7f0000ff",
            R"(<Style id="red"><LineStyle><color>7f0000ff</color><width>3</width></LineStyle></Style>)"
            "<Placemark><styleUrl>#red</styleUrl><LineString><coordinates>1,2 "
            "3,4</coordinates></LineString></Placemark>",
            "\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;weight=3;color=16711680;hcolor=16711680;opacity="
            "50\n" },
        { "line with a style without colour",
            R"(<Style id="plain"><LineStyle><width>2.5</width></LineStyle></Style>)"
            "<Placemark><name>L</name><description>D</description><styleUrl>#plain</styleUrl>"
            "<LineString><coordinates>1,2,0\n 3,4,0</coordinates></LineString></Placemark>",
            "\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;name=L;desc=D;weight=1;color=255;hcolor=255;"
            "opacity=50\n" },
        { "line without style writes no colour",
            "<Placemark><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>",
            "\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3\n" },
        { "coordinates with and without altitude",
            "<Placemark><LineString><coordinates>1,2,100 3,4 5,6,7</coordinates></LineString></Placemark>",
            "\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3,6,5\n" },
        { "style map normal width and hover colour",
            R"(<Style id="n"><LineStyle><color>ff0000ff</color><width>3</width></LineStyle></Style>)"
            R"(<Style id="h"><LineStyle><color>ffff0000</color></LineStyle></Style>)"
            R"(<StyleMap id="m"><Pair><key>normal</key><styleUrl>#n</styleUrl></Pair>)"
            R"(<Pair><key>highlight</key><styleUrl>#h</styleUrl></Pair></StyleMap>)"
            "<Placemark><styleUrl>#m</styleUrl><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>",
            "\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;weight=3;color=16711680;hcolor=255;opacity=100\n" },
        { "polygon with an inner ring",
            R"(<Style id="p"><LineStyle><color>ff0000ff</color></LineStyle><PolyStyle><color>80ff0000</color></PolyStyle></Style>)"
            "<Placemark><styleUrl>#p</styleUrl><Polygon>"
            "<outerBoundaryIs><LinearRing><coordinates>0,0 10,0 10,10 0,0</coordinates></LinearRing></outerBoundaryIs>"
            "<innerBoundaryIs><LinearRing><coordinates>2,2 3,2 3,3 2,2</coordinates></LinearRing></innerBoundaryIs>"
            "</Polygon></Placemark>",
            "\n[polygones]\ndrag=false;visible=true;latlng=0,0,2,2,2,3,3,3,2,2,2,2,0,0,0,0,0,10,10,10,0,0;"
            "weight=1;color=16711680;hcolor=255;opacity=100;fillcolor=255;fillopacity=50\n" },
        { "ground overlay",
            "<GroundOverlay><name>Old map</name><Icon><href>maps/old.png</href></Icon>"
            "<LatLonBox><north>46</north><south>45</south><east>7</east><west>6</west></LatLonBox></GroundOverlay>",
            "[markers]\nzindex=10;drag=false;lng=6.5;visible=true;lat=45.5;clickable=true;icon=/base/maps/old.png;"
            "fit=true;no=46;so=45;ea=7;we=6;name=Old map;title=Old map\n\n\n"
            "[labels]\nlng=6.5;lat=45.5;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=Old map;\n" },
        // The box's texts end with their elements: the rotation after the
        // west edge is not the west edge (it is not applied either).
        { "ground overlay with a rotation",
            "<GroundOverlay><name>Turned</name><Icon><href>http://x/o.png</href></Icon>"
            "<LatLonBox><north>46</north><south>45</south><east>7</east><west>6</west><rotation>30</rotation>"
            "</LatLonBox></GroundOverlay>",
            "[markers]\nzindex=10;drag=false;lng=6.5;visible=true;lat=45.5;clickable=true;icon=http://x/o.png;"
            "fit=true;no=46;so=45;ea=7;we=6;name=Turned;title=Turned\n\n\n"
            "[labels]\nlng=6.5;lat=45.5;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=Turned;\n" },
        { "box edges in any order, each followed by another element",
            "<GroundOverlay><Icon><href>http://x/o.png</href></Icon><LatLonBox><west>6</west><rotation>9</rotation>"
            "<east>7</east><drawOrder>2</drawOrder><south>45</south><altitude>3</altitude><north>46</north>"
            "<rotation>8</rotation></LatLonBox></GroundOverlay>",
            "[markers]\nzindex=10;drag=false;lng=6.5;visible=true;lat=45.5;clickable=true;icon=http://x/o.png;"
            "fit=true;no=46;so=45;ea=7;we=6;name=;title=\n\n" },
        // A placemark without a style takes the default look, not the style
        // of the placemark before it.
        { "a line without a style after a styled one",
            R"(<Style id="red"><LineStyle><color>7f0000ff</color><width>3</width></LineStyle></Style>)"
            "<Placemark><styleUrl>#red</styleUrl><LineString><coordinates>1,2 "
            "3,4</coordinates></LineString></Placemark>"
            "<Placemark><LineString><coordinates>5,6 7,8</coordinates></LineString></Placemark>",
            "\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;weight=3;color=16711680;hcolor=16711680;opacity="
            "50\ndrag=false;visible=true;latlng=6,5,8,7\n" },
        { "a point without a style after a styled one",
            R"(<Style id="i"><IconStyle><color>ff00ff00</color><Icon><href>https://x/i.png</href></Icon></IconStyle></Style>)"
            "<Placemark><styleUrl>#i</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>"
            "<Placemark><Point><coordinates>3,4</coordinates></Point></Placemark>"
            "<Placemark><name>N</name><Point><coordinates>5,6</coordinates></Point></Placemark>",
            "[markers]\nzindex=10;drag=false;lng=1;visible=true;lat=2;clickable=true;icon=https://x/i.png;"
            "color=65280;opacity=100;name=;title=\n"
            "zindex=10;drag=false;lng=3;visible=true;lat=4;clickable=true;name=;title=\n\n\n"
            "[labels]\nlng=5;lat=6;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=N;\n" },
        { "placemarks' own styles without ids stay their own",
            "<Placemark><Style><LineStyle><color>ff0000ff</color><width>5</width></LineStyle></Style>"
            "<LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>"
            "<Placemark><Style><LineStyle><color>ff00ff00</color></LineStyle></Style>"
            "<LineString><coordinates>5,6 7,8</coordinates></LineString></Placemark>",
            "\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;weight=5;color=16711680;hcolor=16711680;"
            "opacity=100\ndrag=false;visible=true;latlng=6,5,8,7;weight=1;color=65280;hcolor=65280;opacity=100\n" },
        // A marker under a style map takes icon, colour and scale from the
        // map's normal style, as lines and polygons take theirs.
        { "marker under a style map",
            R"(<Style id="n"><IconStyle><color>ff0000ff</color><scale>2</scale><Icon><href>http://x/n.png</href></Icon>)"
            R"(</IconStyle></Style><Style id="h"><IconStyle><color>ff00ff00</color><scale>3</scale>)"
            R"(<Icon><href>http://x/h.png</href></Icon></IconStyle></Style>)"
            R"(<StyleMap id="m"><Pair><key>normal</key><styleUrl>#n</styleUrl></Pair>)"
            R"(<Pair><key>highlight</key><styleUrl>#h</styleUrl></Pair></StyleMap>)"
            "<Placemark><styleUrl>#m</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>",
            "[markers]\nzindex=10;drag=false;lng=1;visible=true;lat=2;clickable=true;icon=http://x/n.png;"
            "color=16711680;opacity=100;scale=2;name=;title=\n\n" },
        { "marker under a style map whose pairs hold their own styles",
            R"(<StyleMap id="m2"><Pair><key>normal</key><Style><IconStyle><color>7f00ff00</color><scale>0.5</scale>)"
            R"(<Icon><href>http://x/in.png</href></Icon></IconStyle></Style></Pair>)"
            R"(<Pair><key>highlight</key><Style><IconStyle><color>ffff0000</color><scale>4</scale></IconStyle></Style>)"
            R"(</Pair></StyleMap>)"
            "<Placemark><name>P</name><styleUrl>#m2</styleUrl><Point><coordinates>1,2</coordinates></Point></"
            "Placemark>",
            "[markers]\nzindex=10;drag=false;lng=1;visible=true;lat=2;clickable=true;icon=http://x/in.png;"
            "color=65280;opacity=50;scale=0.5;name=P;title=P\n\n\n"
            "[labels]\nlng=1;lat=2;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=P;\n" },
        { "multi-geometry points each written with the placemark's name",
            R"(<Style id="i"><IconStyle><Icon><href>https://x/i.png</href></Icon></IconStyle></Style>)"
            "<Placemark><name>M</name><styleUrl>#i</styleUrl><MultiGeometry>"
            "<Point><coordinates>1,2</coordinates></Point><Point><coordinates>3,4</coordinates></Point>"
            "<LineString><coordinates>1,2 3,4</coordinates></LineString></MultiGeometry></Placemark>",
            "[markers]\n"
            "zindex=10;drag=false;lng=1;visible=true;lat=2;clickable=true;icon=https://x/i.png;name=M;title=M\n"
            "zindex=10;drag=false;lng=3;visible=true;lat=4;clickable=true;icon=https://x/i.png;name=M;title=M\n\n\n"
            "[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;name=M;weight=1;color=255;hcolor=255;opacity=50\n\n"
            "[labels]\nlng=1;lat=2;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=M;\n"
            "lng=3;lat=4;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=M;\n" },
        { "a folder's name does not name its placemarks",
            "<Folder><name>F</name><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark></Folder>",
            "[markers]\nzindex=10;drag=false;lng=1;visible=true;lat=2;clickable=true;name=;title=\n\n" },
        { "not a number: the point is dropped",
            "<Placemark><LineString><coordinates>1,2 x,4 3,4;lat=9</coordinates></LineString></Placemark>"
            "<Placemark><Point><coordinates>a,b</coordinates></Point></Placemark>",
            "\n[polylines]\ndrag=false;visible=true;latlng=2,1\n" },
        { "a colour that is not hexadecimal gives the default colour",
            R"(<Style id="bad"><LineStyle><color>zz0000ff</color></LineStyle><IconStyle><scale>big</scale></IconStyle></Style>)"
            "<Placemark><styleUrl>#bad</styleUrl><LineString><coordinates>1,2 "
            "3,4</coordinates></LineString></Placemark>"
            "<Placemark><styleUrl>#bad</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>",
            "[markers]\nzindex=10;drag=false;lng=1;visible=true;lat=2;clickable=true;icon=;name=;title=\n\n\n"
            "[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;weight=1;color=255;hcolor=255;opacity=50\n" },
        { "style defined after its use",
            "<Placemark><styleUrl>#late</styleUrl><LineString><coordinates>1,2 "
            "3,4</coordinates></LineString></Placemark>"
            R"(<Style id="late"><LineStyle><color>ff00ff00</color></LineStyle></Style>)",
            "\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;weight=1;color=65280;hcolor=65280;opacity=100\n" },
        { "an icon text never adds a key",
            R"(<Style id="k"><IconStyle><Icon><href>http://x/a.png?x=1;lat=9</href></Icon></IconStyle></Style>)"
            "<Placemark><styleUrl>#k</styleUrl><Point><coordinates>1,2</coordinates></Point></Placemark>",
            "[markers]\nzindex=10;drag=false;lng=1;visible=true;lat=2;clickable=true;"
            "icon=http://x/a.png?x#61#1#59#lat#61#9;name=;title=\n\n" },
        { "a document cut inside a line keeps it",
            "<Placemark><name>cut</name><LineString><coordinates>1,2 3,4</coordinates>",
            "\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;name=cut\n" },
    };
    // Every case is converted with base /base/, and a failing check is labelled with the case's
    // name.
    for (const Case& c : cases)
        EXPECT_EQ(Convert(Doc(c.Body), QStringLiteral("/base/")), Crlf(c.Out)) << c.Name;
    // An empty input converts to an empty text; here the base is left at its empty default.
    EXPECT_EQ(Convert(QString()), QString());
    (void)LineStyle7f;
}

// One importer is used throughout because the styles registered during one conversion stay on it
// for later calls.
TEST(KmlImport, StylesCarryOverAndRedefinitionReplaces)
{
    TQVMapKMLParser parser;
    // A bare placemark with no kml or Document wrapper is still converted, so its output can be
    // compared directly.
    const QString line = QStringLiteral(
        "<Placemark><styleUrl>#red</styleUrl><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>");
    // The returned text is ignored; the call is made for the red style it leaves on the importer.
    parser.ConvertStr(Doc(LineStyle7f), QString());
    // A second document sees the styles of the first...
    EXPECT_EQ(parser.ConvertStr(Doc(""), QString()) + parser.ConvertStr(line, QString()),
        Crlf("\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;weight=3;color=16711680;hcolor=16711680;"
             "opacity=50\n"));
    // ...and a style defined again replaces the old one whole (no width left over).
    parser.ConvertStr(Doc(R"(<Style id="red"><LineStyle><color>ff00ff00</color></LineStyle></Style>)"), QString());
    // The same line now falls back to defaults for whatever the new red style leaves out. With no
    // width it gives weight=1, and ff00ff00 gives color=65280 with opacity=100.
    EXPECT_EQ(parser.ConvertStr(line, QString()),
        Crlf("\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3;weight=1;color=65280;hcolor=65280;opacity=100\n"));
}

// Two documents cut off partway leave the importer inside a style map and inside a placemark. The
// check shows that neither the open style map nor the half-read name reaches the next document's
// marker.
TEST(KmlImport, TruncatedDocumentDoesNotLeakIntoTheNext)
{
    TQVMapKMLParser parser;
    // Cut inside the style map's normal pair, before its styleUrl text is closed.
    parser.ConvertStr(QStringLiteral(R"(<kml><StyleMap id="m"><Pair><key>normal</key><styleUrl>#n)"), QString());
    // Cut inside a placemark's name, before any geometry.
    parser.ConvertStr(QStringLiteral("<kml><Placemark><name>half"), QString());
    // The marker comes out with an empty name and no icon or colour keys, as if the two cut
    // documents had never been read.
    EXPECT_EQ(parser.ConvertStr(Doc("<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>"), QString()),
        Crlf("[markers]\nzindex=10;drag=false;lng=1;visible=true;lat=2;clickable=true;name=;title=\n\n"));
}

// KMLStrToQVMap and KMLFileToQVMap go through one importer shared by all callers. Here conversions
// run on it from several threads at once, and each result is checked.
TEST(KmlImport, SharedImporterAndFiles)
{
    // The shared importer serves conversions from several threads one at a time.
    const QString doc = Doc("<Placemark><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>");
    // A line with no style writes only drag, visible and latlng.
    const QString expected = Crlf("\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3\n");
    std::vector<std::thread> threads;
    std::atomic<int> good { 0 };
    // Four threads each make 20 conversions, 80 in all; any result that differs from the expected
    // text is not counted.
    for (int t = 0; t < 4; ++t) {
        // The lambda captures doc, expected and good by reference. They outlive the threads
        // because every thread is joined before the test returns.
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                good += KMLStrToQVMap(doc, QString()) == expected ? 1 : 0;
        });
    }
    // All threads are joined before good is read, so all 80 additions have happened by then.
    for (std::thread& t : threads)
        t.join();
    // Every one of the 80 conversions must have given the expected text.
    EXPECT_EQ(good.load(), 80);
    // A file that cannot be opened converts to an empty text.
    EXPECT_EQ(KMLFileToQVMap(QStringLiteral("/nonexistent/a.kml")), QString());
}

// Converts the trails.kml fixture from disk and compares the full text, with markers, a ground
// overlay, lines, a polygon and labels in one document.
TEST(KmlImport, RealisticFixture)
{
    const QString path = FixturePath(QStringLiteral("formats/trails.kml"));
    // ConvertFile resolves relative icon hrefs against the file's own folder, so the expected base
    // is that folder with a trailing slash.
    const QString base = QFileInfo(path).absolutePath() + QLatin1Char('/');
    TQVMapKMLParser parser;
    const QString text = parser.ConvertFile(path);
    // Summit's title keeps the HTML of its description as written, and Ascent's desc shows the ;
    // escape as Day 1#59# steep.
    QString expected = Crlf(
        "[markers]\n"
        "zindex=10;drag=false;lng=6.8652;visible=true;lat=45.8326;clickable=true;icon=@BASE@icons/summit.png;"
        "scale=1.2;name=Summit;title=Summit <b>4808 m</b><br/>Highest point\n"
        "zindex=10;drag=false;lng=6.9;visible=true;lat=45.9;clickable=true;"
        "icon=http://maps.example.org/pin.png;color=16711680;opacity=100;name=Hut;title=Hut\n"
        "zindex=10;drag=false;lng=6.85;visible=true;lat=45.85;clickable=true;icon=@BASE@overlay.jpg;"
        "fit=true;no=45.9;so=45.8;ea=6.9;we=6.8;name=Scan;title=Scan\n\n\n"
        "[polylines]\n"
        "drag=false;visible=true;latlng=45.8785,6.8876,45.879,6.888,45.8801,6.8893;name=Ascent;"
        "desc=Day 1#59# steep;weight=4;color=255;hcolor=65535;opacity=100\n"
        "drag=false;visible=true;latlng=45.9,6.9,45.91,6.91;name=Network;weight=1;color=255;hcolor=255;opacity=50\n"
        "drag=false;visible=true;latlng=45.92,6.92,45.93,6.93;name=Network;weight=1;color=255;hcolor=255;"
        "opacity=50\n\n"
        "[polygones]\n"
        "drag=false;visible=true;latlng=45.8,6.8,45.82,6.82,45.82,6.83,45.83,6.83,45.82,6.82,45.82,6.82,45.8,6.8,"
        "45.8,6.8,"
        "45.8,6.9,45.9,6.9,45.9,6.8,45.8,6.8;name=Glacier;weight=2;color=16777215;hcolor=65280;opacity=100;"
        "fillcolor=16776960;fillopacity=50\n\n"
        "[labels]\n"
        "lng=6.8652;lat=45.8326;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=Summit;\n"
        "lng=6.9;lat=45.9;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=Hut;\n"
        "lng=6.85;lat=45.85;color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=Scan;\n");
    // The expected text writes the fixture folder as @BASE@, and it is filled in here so the check
    // holds wherever the fixtures are placed.
    expected.replace(QStringLiteral("@BASE@"), base);
    EXPECT_EQ(text, expected);
}

// A large document's records of lines and polygons are made on a thread of
// their own: one importer gives the same text for it twice, then goes back
// to its own thread for a small document; a document cut inside a large
// line keeps what was read; an abort raised before the start gives nothing
// and leaves the importer whole.
TEST(KmlImport, LargeDocumentRecordsOnTheirOwnThread)
{
    // Builds 200 coordinate pairs printed with four decimals. Pair 0 is 2.0000,48.0000 and pair 1
    // is 2.0001,48.0001, which come out as latlng=48.0000,2.0000,48.0001,2.0001.
    QString coords;
    for (int i = 0; i < 200; ++i)
        coords += QStringLiteral("%1,%2 ").arg(2 + i * 1e-4, 0, 'f', 4).arg(48 + i * 1e-4, 0, 'f', 4);
    // Each round adds a named line and an unnamed polygon over the same 200 points, until the body
    // reaches 2,500,000 characters, which makes it a large document in the sense of the comment
    // above.
    QString body;
    for (int i = 0; body.size() < 2'500'000; ++i)
        body += QStringLiteral("<Placemark><name>L%1</name><LineString><coordinates>%2</coordinates></LineString>"
                               "</Placemark><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>%2"
                               "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>")
                    .arg(i)
                    .arg(coords);
    // Doc takes a C string, so the body passes through UTF-8; it holds only ASCII, so nothing
    // changes.
    const QString large = Doc(body.toUtf8().constData());
    TQVMapKMLParser parser;
    // This first conversion is the reference that the later conversions are compared with.
    const QString first = parser.ConvertStr(large, QString());
    // With no points the text opens straight on [polylines], and the first line's first pair comes
    // out as lat 48.0000, lng 2.0000.
    ASSERT_TRUE(first.startsWith(Crlf("\n[polylines]\ndrag=false;visible=true;latlng=48.0000,2.0000,")));
    // Only lines carry a name, so each ;name=L key stands for one line record, one per LineString
    // element.
    EXPECT_EQ(first.count(QStringLiteral(";name=L")), body.count(QStringLiteral("<LineString>")));
    // Every coordinates element, whether of a line or a polygon ring, gives exactly one latlng
    // record.
    EXPECT_EQ(first.count(QStringLiteral("latlng=")), body.count(QStringLiteral("<coordinates>")));
    // Converting the same text again gives the same output, so the first run left nothing on the
    // importer that changes the second.
    EXPECT_EQ(parser.ConvertStr(large, QString()), first);
    // A small document after the large ones shows no trace of them.
    EXPECT_EQ(parser.ConvertStr(Doc("<Placemark><LineString><coordinates>1,2 3,4</coordinates></LineString>"
                                    "</Placemark>"),
                  QString()),
        Crlf("\n[polylines]\ndrag=false;visible=true;latlng=2,1,4,3\n"));
    // Cut in the middle of the last line's coordinates.
    const QString cut = large.left(large.lastIndexOf(QStringLiteral("<LineString>")) + 40);
    // The cut keeps 40 characters from the last LineString tag. That tag takes 12 and coordinates
    // takes 13, leaving 15, exactly the first pair 2.0000,48.0000 and its space. So the last line
    // keeps one point and the last polygon is gone.
    const QString partial = parser.ConvertStr(cut, QString());
    // One record fewer: the last polygon is lost, while the cut line is still written.
    EXPECT_EQ(partial.count(QStringLiteral("latlng=")), first.count(QStringLiteral("latlng=")) - 1);
    // Earlier complete lines keep all their points.
    EXPECT_TRUE(partial.contains(QStringLiteral("latlng=48.0000,2.0000,48.0001,2.0001")));
    // An abort flag that is already set when conversion starts makes the shared importer return an
    // empty text.
    std::atomic<bool> abort { true };
    EXPECT_EQ(KMLStrToQVMap(large, QString(), &abort), QString());
    // Clearing the flag and converting again gives the same text as a call with no flag, so the
    // aborted run left the shared importer usable.
    abort = false;
    EXPECT_EQ(KMLStrToQVMap(large, QString(), &abort), KMLStrToQVMap(large, QString()));
}
