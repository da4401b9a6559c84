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

// GPX waypoints carry no name on the way out (only the hint as a
// description): positions only.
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
}

TEST_F(ExportRoundTrip, Kml)
{
    const QString source = QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
        "<Placemark><name>Summit</name><Point><coordinates>6.865175,45.832622,4808</coordinates></Point></Placemark>"
        "<Placemark><name>Refuge du Goûter &amp; co</name><Point><coordinates>-70.25,-33.5</coordinates></Point>"
        "</Placemark>"
        "<Placemark><name>Ridge</name><LineString><coordinates>6.8876,45.8785,0 6.88,45.87,0 6.87,45.86,0"
        "</coordinates></LineString></Placemark>"
        "<Placemark><name>Glacier</name><Polygon><outerBoundaryIs><LinearRing><coordinates>6.8,45.8 6.9,45.8 "
        "6.9,45.9 6.8,45.8</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"
        "</Document></kml>");
    const std::vector<TImported> first = ReadImported(KMLStrToQVMap(source, QString()));
    ASSERT_EQ(first.size(), 4u);
    EXPECT_TRUE(std::any_of(first.begin(), first.end(),
        [](const TImported& s) { return s.Name == QString::fromUtf8("Refuge du Goûter & co"); }));
    Load(first);
    const std::vector<TImported> second = ReadImported(KMLStrToQVMap(Set->ToKml(), QString()));
    ExpectSame(first, second, true);
}

TEST_F(ExportRoundTrip, GeoJSon)
{
    const QString source = QString::fromUtf8(
        "{\"type\":\"FeatureCollection\",\"features\":["
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[6.865175,45.832622]},"
        "\"properties\":{\"name\":\"Summit 漢字\"}},"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[6.8876,45.8785],[6.88,45.87]]},"
        "\"properties\":{\"name\":\"Ridge\"}},"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[6.8,45.8],[6.9,45.8],[6.9,45.9],"
        "[6.8,45.8]]]},\"properties\":{\"name\":\"Glacier\"}}]}");
    const std::vector<TImported> first = ReadImported(GeoJSONStrToQVMap(source));
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].Name, QString::fromUtf8("Summit 漢字"));
    Load(first);
    const std::vector<TImported> second = ReadImported(GeoJSONStrToQVMap(Set->ToGeoJSon()));
    ExpectSame(first, second, true);
}

} // namespace
