// Bad input for the readers and importers: binary, truncated, deeply nested,
// huge attributes, wrong encodings and entity bombs. Each must end with the
// documented result or a partial one: no crash, no hang, output bounded.
#include "uqvMapGPXParser.h"
#include "uqvMapGeoJSonParser.h"
#include "uqvMapKMLParser.h"

#include "FormatsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

QString RandomText(int length, quint32 seed)
{
    QRandomGenerator gen(seed);
    QString s(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        s[i] = QChar(char16_t(gen.bounded(0, 0x10000)));
    return s;
}

// Runs every importer on text; the results must stay within a bound of the
// input's size (no expansion).
void ImportEverything(const QString& text)
{
    const qsizetype bound = 64 * text.size() + 4096;
    EXPECT_LE(GPXStrToQVMap(text).size(), bound);
    TQVMapKMLParser kml;
    EXPECT_LE(kml.ConvertStr(text, QStringLiteral("/b/")).size(), bound);
    EXPECT_LE(GeoJSONStrToQVMap(text).size(), bound);
}

} // namespace

TEST(BadInput, BinaryAndRandomTexts)
{
    for (quint32 seed = 1; seed <= 20; ++seed)
        ImportEverything(RandomText(4000, seed));
    // Random bytes read as UTF-8 (invalid sequences become U+FFFD).
    QRandomGenerator gen(7);
    QByteArray bytes(8000, '\0');
    for (char& b : bytes)
        b = char(gen.bounded(0, 256));
    ImportEverything(QString::fromUtf8(bytes));
    ImportEverything(QString::fromLatin1(bytes));
}

TEST(BadInput, EveryPrefixOfAValidDocument)
{
    // Cut at every position: each prefix imports without fault, and a prefix
    // never yields more records than the whole document.
    const QString gpx = QStringLiteral(R"(<gpx><wpt lat="1" lon="2"><name>A</name></wpt><trk><trkseg>)"
                                       R"(<trkpt lat="3" lon="4"/><trkpt lat="5" lon="6"/></trkseg></trk></gpx>)");
    const QString kml
        = QStringLiteral(R"(<kml><Style id="s"><LineStyle><color>ff0000ff</color></LineStyle></Style>)"
                         R"(<Placemark><name>P</name><styleUrl>#s</styleUrl><Polygon><outerBoundaryIs>)"
                         R"(<LinearRing><coordinates>0,0 1,0 1,1 0,0</coordinates></LinearRing>)"
                         R"(</outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>0.1,0.1 0.2,0.1)"
                         R"( 0.1,0.1</coordinates></LinearRing></innerBoundaryIs></Polygon></Placemark></kml>)");
    const QString json = QStringLiteral(
        R"({"type":"FeatureCollection","bbox":[0,0,1,1],"features":[{"type":"Feature","properties":{"a":[1,{"b":2}]},)"
        R"("geometry":{"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[0,0]],[[0.1,0.1],[0.2,0.1],[0.1,0.1]]]]}}]})");
    const auto records
        = [](const QString& s) { return s.count(QStringLiteral("latlng=")) + s.count(QStringLiteral("lng=")); };
    const int gpxAll = records(GPXStrToQVMap(gpx));
    const int kmlAll = records(TQVMapKMLParser().ConvertStr(kml, QString()));
    const int jsonAll = records(GeoJSONStrToQVMap(json));
    for (qsizetype n = 0; n <= gpx.size(); ++n)
        EXPECT_LE(records(GPXStrToQVMap(gpx.left(n))), gpxAll);
    for (qsizetype n = 0; n <= kml.size(); ++n)
        EXPECT_LE(records(TQVMapKMLParser().ConvertStr(kml.left(n), QString())), kmlAll);
    for (qsizetype n = 0; n <= json.size(); ++n)
        EXPECT_LE(records(GeoJSONStrToQVMap(json.left(n))), jsonAll);
}

TEST(BadInput, DeepNesting)
{
    // 100,000 nested elements: the XML reader checks no nesting, so it walks
    // them flat; 100,000 nested arrays and objects stop the JSON reader.
    const QString xml = QStringLiteral("<kml>") + QStringLiteral("<Folder>").repeated(100000)
        + QStringLiteral("<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>")
        + QStringLiteral("</Folder>").repeated(100000);
    EXPECT_EQ(TQVMapKMLParser().ConvertStr(xml, QString()),
        Crlf("[markers]\nzindex=10;drag=false;lng=1;visible=true;lat=2;clickable=true;name=;title=\n\n"));
    const QString json = QStringLiteral(R"({"type":"Feature","properties":{"a":)") + QString(100000, QLatin1Char('['));
    EXPECT_EQ(GeoJSONStrToQVMap(json), Crlf("[map]\n[markers]\n[polylines]\n[polygones]\n[rectangles]\n[circles]"));
    const QString objects = QStringLiteral(R"({"a":)").repeated(100000);
    EXPECT_EQ(GeoJSONStrToQVMap(objects), Crlf("[map]\n[markers]\n[polylines]\n[polygones]\n[rectangles]\n[circles]"));
}

TEST(BadInput, HugeAttributesAndTexts)
{
    // A 4 MB attribute value and a 4 MB name are read whole, once.
    const QString big(4 * 1024 * 1024, QLatin1Char('x'));
    const QString gpx = QStringLiteral(R"(<gpx><wpt lat="1" lon="2" junk=")") + big + QStringLiteral(R"("><name>)")
        + big + QStringLiteral("</name></wpt></gpx>");
    const QString out = GPXStrToQVMap(gpx);
    EXPECT_TRUE(
        out.startsWith(QStringLiteral("[markers]\r\ndrag=false;visible=true;clickable=true;lat=1;lng=2;name=xxx")));
    EXPECT_LE(out.size(), 2 * big.size() + 200);
    // A huge unterminated attribute (no ">" anywhere) ends with the text.
    EXPECT_EQ(GPXStrToQVMap(QStringLiteral("<gpx><wpt lat=\"") + big), QString());
}

TEST(BadInput, EntityBombIsNotExpanded)
{
    // Entities of a document type are never expanded: the text stays as it stands.
    const QString bomb
        = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                         "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                         "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
                         "<!ENTITY lol9 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
                         "<gpx><wpt lat=\"1\" lon=\"2\"><name>&lol9;</name></wpt></gpx>");
    EXPECT_EQ(GPXStrToQVMap(bomb),
        Crlf("[markers]\ndrag=false;visible=true;clickable=true;lat=1;lng=2;name=&lol9#59#;title=&lol9#59#;\n\n"));
    TQVMapKMLParser kml;
    EXPECT_LE(kml.ConvertStr(QString(bomb).replace(QStringLiteral("gpx"), QStringLiteral("kml")), QString()).size(),
        bomb.size());
}

TEST(BadInput, WrongEncodings)
{
    // A UTF-16 file read as UTF-8 is mostly NUL and odd characters: nothing is found.
    const QString doc = QStringLiteral(R"(<gpx><wpt lat="1" lon="2"/></gpx>)");
    QByteArray utf16(reinterpret_cast<const char*>(doc.utf16()), doc.size() * 2);
    EXPECT_EQ(GPXStrToQVMap(QString::fromUtf8(utf16)), QString());
    // Latin-1 bytes in a UTF-8 read become U+FFFD in the name and the rest still reads.
    const QByteArray latin1
        = QByteArray(R"(<gpx><wpt lat="1" lon="2"><name>Caf)") + char(0xE9) + QByteArray("</name></wpt></gpx>");
    EXPECT_EQ(GPXStrToQVMap(QString::fromUtf8(latin1)),
        Crlf("[markers]\ndrag=false;visible=true;clickable=true;lat=1;lng=2;name=Caf\xEF\xBF\xBD;title=Caf\xEF\xBF\xBD;"
             "\n\n"));
    // A byte-order mark in front of a JSON text is not an object: headers only.
    EXPECT_EQ(GeoJSONStrToQVMap(QStringLiteral("\uFEFF{\"type\":\"Point\",\"coordinates\":[1,2]}")),
        Crlf("[map]\n[markers]\n[polylines]\n[polygones]\n[rectangles]\n[circles]"));
}

TEST(BadInput, MissingFilesGiveEmptyResults)
{
    EXPECT_EQ(GPXFileToQVMap(QStringLiteral("/nonexistent/x.gpx")), QString());
    EXPECT_EQ(KMLFileToQVMap(QStringLiteral("/nonexistent/x.kml")), QString());
    EXPECT_EQ(TQVMapKMLParser().ConvertFile(QString()), QString());
}

TEST(BadInput, RaisedAbortFlagGivesEmptyResults)
{
    std::atomic<bool> abort { true };
    const QString gpx = QStringLiteral(R"(<gpx><wpt lat="1" lon="2"/></gpx>)");
    EXPECT_EQ(GPXStrToQVMap(gpx, &abort), QString());
    EXPECT_EQ(KMLStrToQVMap(QStringLiteral("<kml><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>"),
                  QString(), &abort),
        QString());
    EXPECT_EQ(GeoJSONStrToQVMap(QStringLiteral(R"({"type":"Point","coordinates":[1,2]})"), &abort), QString());
}

// Large bad input takes the large documents' road (records reserved ahead,
// a KML document's line records made on a thread of their own): an HTML
// page, random text, and a KML line whose huge coordinate text holds no
// number.
TEST(BadInput, LargeDocuments)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><body>");
    while (html.size() < 3'000'000)
        html += QStringLiteral("<p class=\"x\">Not a map <b>at all</b> &amp; <a href=\"/y\">link</a></p>\n");
    ImportEverything(html + QStringLiteral("</body></html>"));
    ImportEverything(RandomText(3'000'000, 99));
    QString garbage = QStringLiteral("<kml><Placemark><name>G</name><LineString><coordinates>");
    while (garbage.size() < 3'000'000)
        garbage += QStringLiteral("abc,def nan,inf 1e999x,2 ,, ");
    garbage += QStringLiteral("</coordinates></LineString></Placemark></kml>");
    TQVMapKMLParser kml;
    EXPECT_EQ(kml.ConvertStr(garbage, QString()), QString());
}
