// The lines and polygons the GPX and KML importers write, read into shapes:
// every vertex holds exactly the numbers of its record as the general
// number routines read them, texts the importers' own; and the same for
// coordinate texts in every form a hand-written file may hold.
#include "../shapes/ShapesFixture.h"
#include "TestSupport.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvMapGPXParser.h"
#include "uqvMapKMLParser.h"
#include "uqvNativeShape.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using shapetest::ShapesTest;

struct TImportedVertex {
    double Lat;
    double Lng;
    double Alt;
};

// The vertices of a plain record as the general routines read them: the
// oracle the record reader must match value for value.
std::vector<TImportedVertex> ImportedVertices(const QString& record)
{
    TQVParamParser p(record, QLatin1Char(';'));
    const QStringList numbers = p.getParam(QStringLiteral("latlng")).split(QLatin1Char(','));
    const QString altText = p.getParam(QStringLiteral("alt"));
    const QStringList alts = altText.isEmpty() ? QStringList() : altText.split(QLatin1Char(','));
    std::vector<TImportedVertex> vertices;
    if (numbers.size() == 1 && numbers.front().isEmpty())
        return vertices;
    for (qsizetype i = 0; i < numbers.size(); i += 2) {
        const size_t index = vertices.size();
        const QString alt = qsizetype(index) < alts.size() ? alts[qsizetype(index)] : QString();
        vertices.push_back({ StrToFloatEx(numbers[i]), i + 1 < numbers.size() ? StrToFloatEx(numbers[i + 1]) : -1,
            alt.isEmpty() ? QV_NO_ALTITUDE : SafeStrToFloat(alt, QV_NO_ALTITUDE) });
    }
    return vertices;
}

QString ImportedFixture(const char* name)
{
    QFile file(FixturePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QString text = QString::fromUtf8(file.readAll());
    if (QString::fromLatin1(name).endsWith(QLatin1String(".gpx")))
        return GPXStrToQVMap(text);
    return TQVMapKMLParser().ConvertStr(text, QFileInfo(FixturePath(QString::fromLatin1(name))).absolutePath());
}

} // namespace

class ImportedRecordsTest : public ShapesTest {
protected:
    // Reads the section into the list of a fresh group; each shape checked
    // against its record. Returns the number of shapes.
    int ReadAndCompare(const QString& section, bool polygons, const QString& groupName)
    {
        TQVShapes* group = Set->getShapes(groupName);
        TQVShapeList* list = polygons ? static_cast<TQVShapeList*>(group->Polygones()) : group->Lines();
        const QStringList records = section.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        EXPECT_EQ(TextToShapeList(list, section), records.size());
        for (qsizetype r = 0; r < records.size() && r < list->Count(); ++r) {
            SCOPED_TRACE(records[r].left(120).toStdString());
            auto* line = static_cast<TQVShapeLine*>(list->getShape(int32_t(r)));
            const std::vector<TImportedVertex> expected = ImportedVertices(records[r]);
            EXPECT_EQ(line->Count(), int32_t(expected.size()));
            for (int32_t i = 0; i < line->Count() && size_t(i) < expected.size(); ++i) {
                // Exact: the same double, not a near one.
                EXPECT_EQ(line->VertexLatitude(i), expected[size_t(i)].Lat) << i;
                EXPECT_EQ(line->VertexLongitude(i), expected[size_t(i)].Lng) << i;
                EXPECT_EQ(line->getPoints(i)->Alt(), expected[size_t(i)].Alt) << i;
            }
        }
        return list->Count();
    }
};

TEST_F(ImportedRecordsTest, ImportedLinesAndPolygonsHoldTheNumbersOfTheirRecords)
{
    int total = 0;
    for (const char* name : { "formats/hike.gpx", "formats/two_tracks.gpx", "formats/trails.kml" }) {
        SCOPED_TRACE(name);
        const TQVMapDataFile file(ImportedFixture(name));
        int shapes = 0;
        for (const bool polygons : { false, true }) {
            const QString section
                = file.ReadSection(polygons ? QStringLiteral("polygones") : QStringLiteral("polylines"));
            shapes += ReadAndCompare(section, polygons, QString::fromLatin1(name) + QString::number(polygons));
        }
        EXPECT_GT(shapes, 0);
        total += shapes;
    }
    EXPECT_GE(total, 6);
}

TEST_F(ImportedRecordsTest, EveryFormOfCoordinateTextReadsAsTheGeneralRoutines)
{
    // Plain decimals as the importers write them, then the forms that take
    // the general way: signs, exponents, commas inside tokens, blanks,
    // words, empty tokens, long digit runs, out-of-range numbers.
    const char* records[] = {
        "latlng=45.832622,6.865175,-33.000001,-70.25,0,-0.0;alt=2431.5,-12,0",
        "latlng=1.,.5,-.5,+7,1e3,-2.5E-3;alt=+4,1e2,,",
        "latlng= 3 ,4 , 5,x,,;alt= 7,a,1e400",
        "latlng=123456789012345678901234567890123456789012,0.000000000000000000000000000000000000001234;alt=1,2",
        "latlng=1e-400,-1e400,--1,1-2,1.2.3,-;alt=-",
        "latlng=48.8566,2.3522,48.8566;alt=35,36,37,38",
        "latlng=;alt=1",
    };
    QString section;
    for (const char* record : records)
        section += QString::fromLatin1(record) + QStringLiteral("\r\n");
    EXPECT_EQ(ReadAndCompare(section, false, QStringLiteral("forms")), int(std::size(records)));
    EXPECT_EQ(ReadAndCompare(section, true, QStringLiteral("forms polygons")), int(std::size(records)));
}
