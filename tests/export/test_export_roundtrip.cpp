// Import, export, import again: positions and names survive each format.
// The component's text that the importers give is read here by a small
// loader of its own (points, lines and polygons with their names), so the
// test depends only on the importers and the writers.
#include "ExportFixture.h"
#include "uqvMapFile.h"
#include "uqvMapGPXParser.h"
#include "uqvMapGeoJSonParser.h"
#include "uqvMapKMLParser.h"
#include "uqvNativeShape.h"

#include <algorithm>

using namespace exporttest;

namespace {

// One imported shape: its kind, its positions as lat, lng pairs, its name.
struct TImported {
    QString Kind;
    std::vector<double> LatLngs;
    QString Name;
};

QString KindOfSection(const QString& section)
{
    if (section == QLatin1String("markers") || section == QLatin1String("labels"))
        return QStringLiteral("point");
    if (section == QLatin1String("polylines"))
        return QStringLiteral("line");
    if (section == QLatin1String("polygones"))
        return QStringLiteral("polygon");
    return {};
}

// The pairs "key=value;..." of an imported description.
std::vector<std::pair<QString, QString>> DescriptionPairs(const QString& desc)
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const QString& item : desc.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq > 0)
            pairs.emplace_back(item.left(eq), item.mid(eq + 1));
    }
    return pairs;
}

std::vector<TImported> ReadImported(const QString& text)
{
    std::vector<TImported> result;
    QString kind;
    QString section;
    for (const QString& raw : text.split(QStringLiteral("\r\n"))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            kind = KindOfSection(section);
            continue;
        }
        if (kind.isEmpty())
            continue;
        TQVParamParser parser(line);
        TImported shape { kind, {}, parser.ToStr(QStringLiteral("name")) };
        if (kind == QLatin1String("point")) {
            shape.LatLngs = { parser.ToDouble(QStringLiteral("lat"), 0), parser.ToDouble(QStringLiteral("lng"), 0) };
        } else {
            for (const QString& value : parser.getParam(QStringLiteral("latlng")).split(QLatin1Char(',')))
                shape.LatLngs.push_back(value.toDouble());
        }
        const QString desc = parser.ToStr(QStringLiteral("desc"));
        if (shape.Name.isEmpty() && section == QLatin1String("labels"))
            shape.Name = desc;
        for (const auto& [key, value] : DescriptionPairs(desc)) {
            if (shape.Name.isEmpty() && key == QLatin1String("name"))
                shape.Name = value;
        }
        result.push_back(shape);
    }
    return result;
}

class ExportRoundTrip : public ExportTest {
protected:
    // The imported shapes become shapes of the group: points as points of
    // interest, lines, and polygons without the repeated closing vertex.
    void Load(const std::vector<TImported>& shapes)
    {
        for (const TImported& s : shapes) {
            TQVShape* shape = nullptr;
            if (s.Kind == QLatin1String("point")) {
                shape = AddPoi(s.LatLngs[0], s.LatLngs[1]);
            } else if (s.Kind == QLatin1String("line")) {
                shape = AddLine(s.LatLngs);
            } else {
                std::vector<double> ring = s.LatLngs;
                const size_t n = ring.size();
                if (n >= 4 && ring[0] == ring[n - 2] && ring[1] == ring[n - 1])
                    ring.resize(n - 2);
                shape = AddPolygon(ring);
            }
            shape->setName(s.Name);
            // GeoJSON carries the name as a property.
            shape->setProperty(QStringLiteral("name"), s.Name);
        }
    }
    static void ExpectSame(const std::vector<TImported>& first, const std::vector<TImported>& second, bool names)
    {
        ASSERT_EQ(first.size(), second.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].Kind, second[i].Kind) << i;
            ASSERT_EQ(first[i].LatLngs.size(), second[i].LatLngs.size()) << i;
            for (size_t j = 0; j < first[i].LatLngs.size(); ++j)
                EXPECT_DOUBLE_EQ(first[i].LatLngs[j], second[i].LatLngs[j]) << i << "/" << j;
            if (names) {
                EXPECT_FALSE(first[i].Name.isEmpty()) << i;
                EXPECT_EQ(first[i].Name, second[i].Name) << i;
            }
        }
    }
};

// Waypoints and tracks carry their names out and back.
TEST_F(ExportRoundTrip, Gpx)
{
    const QString source = QStringLiteral(
        "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
        "<wpt lat=\"45.832622\" lon=\"6.865175\"><name>Summit</name></wpt>"
        "<wpt lat=\"-33.5\" lon=\"-70.25\"><name>Refuge</name></wpt>"
        "<trk><trkseg><trkpt lat=\"45.8785\" lon=\"6.8876\"/><trkpt lat=\"45.87\" lon=\"6.88\"/>"
        "<trkpt lat=\"45.861234567891\" lon=\"6.87\"/></trkseg></trk></gpx>");
    const std::vector<TImported> first = ReadImported(GPXStrToQVMap(source));
    ASSERT_EQ(first.size(), 3u);
    Load(first);
    const std::vector<TImported> second = ReadImported(GPXStrToQVMap(Set->ToGpx()));
    ExpectSame(first, second, false);
    EXPECT_EQ(second[0].Name, QStringLiteral("Summit"));
    EXPECT_EQ(second[1].Name, QStringLiteral("Refuge"));
}

// A file with named waypoints and two named tracks of two segments each,
// read into a group by its own text reader, written as GPX and read into a
// second group: each segment is a line (the first named after its track,
// each with the track's name as its hint), and names, segments and
// positions come back alike; the second group writes the same document.
TEST_F(ExportRoundTrip, GpxTracksOfSeveralSegments)
{
    Group->setToTxt(GPXFileToQVMap(FixturePath(QStringLiteral("formats/two_tracks.gpx"))));
    ASSERT_EQ(Group->Markers()->Count(), 3);
    ASSERT_EQ(Group->Lines()->Count(), 4);
    const char* waypoints[] = { "Col de la Croix Perrin", "Refuge & source; eau=oui", "Cabaña <sur>" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Group->Markers()->getMarker(i)->Name(), QString::fromUtf8(waypoints[i])) << i;
    const struct {
        const char* Name;
        const char* Hint;
        int32_t Points;
    } lines[]
        = { { "Saturday", "Saturday", 3 }, { "", "Saturday", 2 }, { "Sunday", "Sunday", 2 }, { "", "Sunday", 3 } };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Group->Lines()->getLine(i)->Name(), QString::fromUtf8(lines[i].Name)) << i;
        EXPECT_EQ(Group->Lines()->getLine(i)->Hint(), QString::fromUtf8(lines[i].Hint)) << i;
        EXPECT_EQ(Group->Lines()->getLine(i)->Count(), lines[i].Points) << i;
    }
    EXPECT_DOUBLE_EQ(Group->Lines()->getLine(3)->getPoints(1)->Lat(), 44.8871234567891);

    const QString gpx = Set->ToGpx();
    EXPECT_EQ(XmlError(gpx), QString());
    // Two tracks of two segments each, as in the file.
    EXPECT_EQ(gpx.count(QStringLiteral("<trk>")), 2);
    EXPECT_EQ(gpx.count(QStringLiteral("<trkseg>")), 4);
    EXPECT_TRUE(gpx.contains(QStringLiteral("<trk><name><![CDATA[Saturday]]></name><trkseg>")));
    EXPECT_TRUE(gpx.contains(QStringLiteral("<name><![CDATA[Refuge & source; eau=oui]]></name>")));

    TQVShapes* again = Set->getShapes(QStringLiteral("again"));
    again->setToTxt(GPXStrToQVMap(gpx));
    ASSERT_EQ(again->Markers()->Count(), 3);
    ASSERT_EQ(again->Lines()->Count(), 4);
    for (int i = 0; i < 3; ++i) {
        TQVShapeMarker* a = Group->Markers()->getMarker(i);
        TQVShapeMarker* b = again->Markers()->getMarker(i);
        EXPECT_EQ(b->Name(), a->Name()) << i;
        EXPECT_DOUBLE_EQ(b->Latitude(), a->Latitude()) << i;
        EXPECT_DOUBLE_EQ(b->Longitude(), a->Longitude()) << i;
    }
    for (int i = 0; i < 4; ++i) {
        TQVShapeLine* a = Group->Lines()->getLine(i);
        TQVShapeLine* b = again->Lines()->getLine(i);
        EXPECT_EQ(b->Name(), a->Name()) << i;
        EXPECT_EQ(b->Hint(), a->Hint()) << i;
        ASSERT_EQ(b->Count(), a->Count()) << i;
        for (int32_t k = 0; k < a->Count(); ++k) {
            EXPECT_DOUBLE_EQ(b->getPoints(k)->Lat(), a->getPoints(k)->Lat()) << i << "/" << k;
            EXPECT_DOUBLE_EQ(b->getPoints(k)->Lng(), a->getPoints(k)->Lng()) << i << "/" << k;
        }
    }
    EXPECT_EQ(again->ToGpx(), Group->ToGpx());
}

// A named line and the unnamed lines right after it whose hint is its name
// join one track; anything else starts a track of its own.
TEST_F(ExportRoundTrip, GpxLinesJoinATrackOnlyAsTheImporterMadeThem)
{
    const std::vector<double> a = { 45.0, 6.0, 45.1, 6.1 };
    const std::vector<double> b = { 46.0, 7.0, 46.1, 7.1 };
    const struct {
        const char* Name;
        const char* Hint;
        bool Visible;
    } shapes[] = { { "A", "A", true }, { "", "A", true }, { "", "A", true }, // one track of three segments
        { "", "B", true }, // a hint alone names no track
        { "B", "", true }, { "", "B", true }, // joined to B
        { "C", "", true }, { "", "", true }, // an unnamed line without hint stays apart
        { "D", "", true }, { "", "D", false }, { "", "D", true } }; // the hidden line ends the run
    for (const auto& shape : shapes) {
        TQVShapeLine* line = AddLine(shape.Hint == std::string("D") && !shape.Visible ? b : a);
        line->setName(QString::fromLatin1(shape.Name));
        line->setHint(QString::fromLatin1(shape.Hint));
        line->setVisible(shape.Visible);
    }
    const QString seg = QStringLiteral("<trkseg><trkpt lat=\"45\" lon=\"6\"></trkpt>"
                                       "<trkpt lat=\"45.1\" lon=\"6.1\"></trkpt></trkseg>");
    const QString crlf = QStringLiteral("\r\n");
    const auto named = [&](const char* name, int segments) {
        return QStringLiteral("<trk><name><![CDATA[%1]]></name>").arg(QLatin1String(name)) + seg.repeated(segments)
            + QStringLiteral("</trk>") + crlf;
    };
    const QString unnamed = QStringLiteral("<trk>") + seg + QStringLiteral("</trk>") + crlf;
    EXPECT_EQ(Group->Lines()->ToGpx(),
        named("A", 3) + unnamed + named("B", 2) + named("C", 1) + unnamed + named("D", 1) + crlf + unnamed);
}

} // namespace
