// The importers' texts stay the same, byte for byte, for the fixture files
// and for generated documents large enough to take the road of large
// buffers; and the one-pass UTF-8 decoding gives what QString::fromUtf8
// gives.
#include "qvtImport.h"
#include "uqvMapGPXParser.h"
#include "uqvMapKMLParser.h"

#include "FormatsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {

// A number sequence of its own (the same on every platform and library).
struct TUnchangedSequence {
    uint64_t State;
    uint32_t Next()
    {
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(State >> 33);
    }
    QString Coord(int base) { return QString::number(base + Next() % 1000000 / 1e6, 'f', 6); }
};

// A GPX of about chars characters: named and unnamed waypoints (names with
// entities and characters the records escape), tracks whose names come
// before or after their segments, points with and without bodies, a
// position that is no number.
QString UnchangedGpx(qsizetype chars)
{
    TUnchangedSequence seq { 11 };
    QString s = QStringLiteral("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n");
    for (int i = 0; i < 300; ++i) {
        s += QStringLiteral("<wpt lat=\"%1\" lon=\"%2\">").arg(seq.Coord(45), seq.Coord(6));
        if (i % 3 != 0)
            s += QStringLiteral("<name>Halt %1; a=b &amp; c\u00e9</name>").arg(i);
        s += QStringLiteral("</wpt>\n");
    }
    int track = 0;
    while (s.size() < chars) {
        const bool nameFirst = track % 2 == 0;
        s += QStringLiteral("<trk>");
        if (nameFirst)
            s += QStringLiteral("<name>Track %1</name>").arg(track);
        for (int seg = 0; seg < 3; ++seg) {
            s += QStringLiteral("<trkseg>\n");
            for (int p = 0; p < 400; ++p) {
                if (p % 97 == 5)
                    s += QStringLiteral("<trkpt lat=\"x\" lon=\"1\"/>\n");
                else if (p % 2 == 0)
                    s += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"/>\n").arg(seq.Coord(45), seq.Coord(6));
                else
                    s += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><name>p</name></trkpt>\n")
                             .arg(seq.Coord(45), seq.Coord(6))
                             .arg(seq.Next() % 4000);
            }
            s += QStringLiteral("</trkseg>\n");
        }
        if (!nameFirst)
            s += QStringLiteral("<name>Late &lt;%1&gt;</name>").arg(track);
        s += QStringLiteral("</trk>\n");
        ++track;
    }
    return s + QStringLiteral("</gpx>\n");
}

// A KML of about chars characters: styles and style maps (one defined after
// its first use), CDATA descriptions holding "]]", comments, a stray "]]>"
// in plain text, points, lines, polygons with holes, multi-geometries and a
// ground overlay.
QString UnchangedKml(qsizetype chars)
{
    TUnchangedSequence seq { 23 };
    const auto coords = [&seq](int count, const char* alt) {
        QString c;
        for (int p = 0; p < count; ++p)
            c += seq.Coord(6) + QLatin1Char(',') + seq.Coord(45) + QLatin1String(alt) + QLatin1Char(' ');
        return c;
    };
    QString s = QStringLiteral("<?xml version=\"1.0\"?><kml><Document><name>doc</name>\n"
                               "<Placemark><styleUrl>#late</styleUrl><LineString><coordinates>1,2 3,4"
                               "</coordinates></LineString></Placemark>\n");
    for (int i = 0; i < 12; ++i)
        s += QStringLiteral("<Style id=\"s%1\"><IconStyle><scale>1.%1</scale><Icon><href>icons/%1.png</href></Icon>"
                            "</IconStyle><LineStyle><color>ff00%1%1ff</color><width>%2</width></LineStyle>"
                            "<PolyStyle><color>7f%1%1%100</color></PolyStyle></Style>\n"
                            "<StyleMap id=\"m%1\"><Pair><key>normal</key><styleUrl>#s%1</styleUrl></Pair>"
                            "<Pair><key>highlight</key><styleUrl>#s%3</styleUrl></Pair></StyleMap>\n")
                 .arg(i % 10)
                 .arg(1 + i % 4)
                 .arg((i + 1) % 10);
    s += QStringLiteral("<!-- a comment ]]> inside --><GroundOverlay><name>Over</name><Icon><href>o.png</href>"
                        "</Icon><LatLonBox><north>46.1</north><south>45.9</south><east>6.2</east><west>6.0</west>"
                        "</LatLonBox></GroundOverlay>\n");
    int n = 0;
    while (s.size() < chars) {
        s += QStringLiteral("<Folder><name>F%1</name> loose ]]> text\n").arg(n);
        for (int k = 0; k < 8; ++k, ++n) {
            s += QStringLiteral("<Placemark><name>P%1 &amp; q</name><description><![CDATA[<b>a[b[0]]</b> %1]]>"
                                "</description><styleUrl>#%2%3</styleUrl>\n")
                     .arg(n)
                     .arg(k % 2 == 0 ? QLatin1Char('m') : QLatin1Char('s'))
                     .arg(n % 12);
            switch (k % 4) {
            case 0:
                s += QStringLiteral("<Point><coordinates>%1</coordinates></Point>").arg(coords(1, ",0"));
                break;
            case 1:
                s += QStringLiteral("<LineString><coordinates>\n%1\n</coordinates></LineString>").arg(coords(150, ""));
                break;
            case 2:
                s += QStringLiteral("<Polygon><outerBoundaryIs><LinearRing><coordinates>%1</coordinates></LinearRing>"
                                    "</outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>%2</coordinates>"
                                    "</LinearRing></innerBoundaryIs></Polygon>")
                         .arg(coords(120, ",0"), coords(30, ",0"));
                break;
            default:
                s += QStringLiteral("<MultiGeometry><Point><coordinates>%1</coordinates></Point><LineString>"
                                    "<coordinates>%2</coordinates></LineString></MultiGeometry>")
                         .arg(coords(1, ""), coords(40, ",5"));
                break;
            }
            s += QStringLiteral("</Placemark>\n");
        }
        s += QStringLiteral("</Folder>\n");
    }
    return s
        + QStringLiteral("<Style id=\"late\"><LineStyle><color>ff123456</color></LineStyle></Style>"
                         "</Document></kml>\n");
}

// Length and SHA-256 of a text's UTF-16, as the text's fingerprint.
QString UnchangedFingerprint(const QString& text)
{
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return QString::number(text.size()) + QLatin1Char(' ')
        + QString::fromLatin1(QCryptographicHash::hash(utf16, QCryptographicHash::Sha256).toHex());
}

QString UnchangedWriteFile(const QTemporaryDir& dir, const QString& name, const QString& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF" + text.toUtf8());
    return path;
}

} // namespace

// The fingerprints were taken from the importers before they wrote large
// documents into reserved buffers and read files in one pass.
TEST(ImportUnchanged, LargeDocumentsGiveTheSameTexts)
{
    // Over two million characters: past the size where buffers are reserved
    // and advised as large.
    const QString gpx = UnchangedGpx(3'000'000);
    const QString kml = UnchangedKml(3'000'000);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString gpxPath = UnchangedWriteFile(dir, QStringLiteral("big.gpx"), gpx);
    const QString kmlPath = UnchangedWriteFile(dir, QStringLiteral("big.kml"), kml);
    struct Case {
        const char* Name;
        QString Text;
        const char* Fingerprint;
    };
    const Case cases[] = {
        { "GPX text", GPXStrToQVMap(gpx), "1030012 66cd65082615fa9ce16e8173a61f8841b1a97734731cf24616d9446191ae217f" },
        { "GPX file", GPXFileToQVMap(gpxPath),
            "1030010 4410f00ca595d72e939eeab7e6f7e0bc038001dcc748e9f5d678109b0ab3dcb9" },
        { "KML text, both passes", TQVMapKMLParser().ConvertStr(kml, QStringLiteral("/base/")),
            "2832665 a685e4295ed2c4fc93526ff03f2d4dbf0898514abddf6441cc32498405737a7c" },
        // The file's folder differs from run to run: it is taken out.
        { "KML file, both passes", TQVMapKMLParser().ConvertFile(kmlPath).replace(dir.path(), QStringLiteral("<dir>")),
            "2832665 4db8031cccf361f2277cf2e7f01656f3214951371e1e4dbe377206273e0a565c" },
        { "KML text, writing pass only", TQVMapKMLParser().StrToQVMap(kml),
            "2828828 fa8faeee9c4eb6ad9e03a901d5df16c5f7b4c076392eed602ef22002679af0ec" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnchangedFingerprint(c.Text), QLatin1String(c.Fingerprint)) << c.Name;
}

TEST(ImportUnchanged, FixtureFilesGiveTheSameTexts)
{
    struct Case {
        const char* File;
        const char* Fingerprint;
    };
    const Case cases[] = {
        { "formats/hike.gpx", "591 75b21addb254713f3df2c0347f8844cf51f87032c502cc90494ac7aef5ab3c40" },
        { "formats/two_tracks.gpx", "761 e5e6feeedf38d5db0a24398869e14c13f2a7a4597af6c8a22880b57e47365e45" },
        { "formats/trails.kml", "1400 30e5834ab8e5f2dce219a23f44959e15732a84e3c198e1a4371c176c3bf7009b" },
        { "formats/etna_overlay.kml", "458 02cc76fae4f65e7f12212c7ada99396ff671bf1021a306bad3d4d38b7566e95f" },
    };
    for (const Case& c : cases) {
        const QString path = FixturePath(QString::fromLatin1(c.File));
        QString text;
        ASSERT_TRUE(ReadUtf8File(path, text)) << c.File;
        const QString converted = path.endsWith(QLatin1String(".gpx"))
            ? GPXStrToQVMap(text)
            : TQVMapKMLParser().ConvertStr(text, QStringLiteral("/fixtures/"));
        EXPECT_EQ(UnchangedFingerprint(converted), QLatin1String(c.Fingerprint)) << c.File;
    }
}

TEST(ImportUnchanged, OnePassDecodingGivesWhatFromUtf8Gives)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("plain ASCII <gpx/>"),
        QByteArray("\xEF\xBB\xBF"
                   "a mark at the start"),
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                   "two marks"),
        QByteArray("a mark \xEF\xBB\xBF"
                   "inside"),
        QByteArray("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x97\xBA"),
        QByteArray("cut at the end \xE2\x82"),
        QByteArray("cut in the middle \xE2\x82"
                   "x and \xF0\x9F\x97"
                   "y"),
        QByteArray("stray \x80\xBF continuation and \xFF\xFE bytes"),
        QByteArray("overlong \xC0\xAF and \xE0\x80\xAF, surrogate \xED\xA0\x80, past \xF4\x90\x80\x80"),
        QByteArray("\xC3"),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(Utf8ToText(bytes), QString::fromUtf8(bytes)) << bytes.toHex().constData();
    // Random bytes, most of them from the UTF-8 lead and continuation ranges,
    // past the size where the buffer is advised as large.
    TUnchangedSequence seq { 5 };
    QByteArray noise(5'000'000, Qt::Uninitialized);
    for (char& c : noise) {
        const uint32_t r = seq.Next();
        c = char(r % 4 == 0 ? 0x20 + r / 4 % 0x60 : 0x80 + r / 4 % 0x80);
    }
    EXPECT_EQ(Utf8ToText(noise), QString::fromUtf8(noise));
    for (qsizetype cut = 1; cut < 64; ++cut)
        EXPECT_EQ(Utf8ToText(noise.first(cut)), QString::fromUtf8(noise.first(cut))) << cut;
}
