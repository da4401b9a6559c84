// A list of lines or polygons with many vertices has them read ahead on
// threads of their own while the shapes are made in order: the shapes are
// those the one-thread read makes, vertex for vertex, on every kind of
// record (a long one among them, read apart), and the load handler's
// cancel, a group deleted meanwhile and a throwing handler end the read as
// they do on one thread.
#include "MapIoFixture.h"
#include "TestSupport.h"
#include "uqvMapFile_records.h"
#include "uqvMapFile_records_ahead.h"
#include "uqvNativeShape_polygon.h"

#include <gtest/gtest.h>
#include <vector>

namespace mapiotest {

using qvrecords::DecodeAheadLineChars;
using qvrecords::LongRecordChars;

enum class LinesRoad { Text, Utf8 };

// The vertices of the long record: some 14 characters each, just past
// LongRecordChars in all.
constexpr int LongVertices = int(LongRecordChars / 13);

// Vertices "lat,lng" from a seed, count of them.
QString LatLngText(int seed, int count)
{
    QString text;
    for (int k = 0; k < count; ++k) {
        if (k > 0)
            text += QLatin1Char(',');
        text += QStringLiteral("%1,%2").arg(48 + (seed * 7 + k) % 100 / 100.0).arg(2 + (seed + k * 3) % 100 / 100.0);
    }
    return text;
}

// The record of shape number i: most are what the component writes (with
// altitudes), the others an encoded polyline, missing or broken vertices,
// vertex texts beyond ASCII, without any field, or, at longAt, one record
// past LongRecordChars. Only the lines with texts and those without any
// field show their labels: every line that does makes a group of its own.
QString LinesRecord(int i, bool polygon, int longAt)
{
    const QString n = QString::number(i);
    const QString tail = polygon ? QStringLiteral("fillcolor=#00FF00;fillopacity=40;style=0;level=0;") : QString();
    if (i == longAt) {
        // A straight run, quick to reduce for the view.
        QString latlng;
        latlng.reserve(LongRecordChars + 64);
        for (int k = 0; k < LongVertices; ++k)
            latlng += (k > 0 ? QStringLiteral(",") : QString()) + QString::number(48 + k * 1e-6, 'f', 6)
                + QStringLiteral(",2.5");
        return QStringLiteral("name=long %1;color=#0000FF;showtxt=false;latlng=").arg(n) + latlng + QStringLiteral(";")
            + tail;
    }
    switch (i % 8) {
    case 1:
        return QStringLiteral("name=enc %1;showtxt=false;latlng=_p~iF~ps|U_ulLnnqC_mqNvxq`@;").arg(n) + tail;
    case 2:
        return QStringLiteral("name=broken %1;showtxt=false;latlng=48.1,2.1,abc,2.2,48.3;alt=1,,x;").arg(n) + tail;
    case 3:
        return QStringLiteral("name=none %1;weight=7;showtxt=false;").arg(n) + tail;
    case 4:
        return QStringLiteral("name=Zürich 東京 😀 %1;title=<b>b</b>;latlng=").arg(n) + LatLngText(i, 40)
            + QStringLiteral(";txt=ä^b#94#c^^d;") + tail;
    case 5:
        return QStringLiteral("no field here %1").arg(n);
    default:
        return QStringLiteral("name=l%1;color=#FF0000;weight=3;bsize=1;tag=%1;zindex=2;showtxt=false;latlng=").arg(n)
            + LatLngText(i, 60 + i % 50) + QStringLiteral(";alt=") + QStringLiteral("10,20,,30;") + tail;
    }
}

QStringList LinesRecords(int count, bool polygon, int longAt = -1)
{
    QStringList records;
    for (int i = 0; i < count; ++i)
        records << LinesRecord(i, polygon, longAt);
    return records;
}

// The characters of the records that are not long.
qsizetype LinesChars(const QStringList& records)
{
    qsizetype chars = 0;
    for (const QString& record : records)
        if (record.size() <= LongRecordChars)
            chars += record.size();
    return chars;
}

class MapIoReadAheadLines : public MapIoTest {
protected:
    static TQVShapeList* ListOf(TQVShapes* group, bool polygon)
    {
        return polygon ? static_cast<TQVShapeList*>(group->Polygones()) : static_cast<TQVShapeList*>(group->Lines());
    }
    static int32_t ReadInto(TQVShapeList* list, const QStringList& records, LinesRoad road, bool* cancelled = nullptr)
    {
        const QString text = records.join(QStringLiteral("\r\n"));
        if (road == LinesRoad::Text)
            return TextToShapeList(list, text, cancelled);
        return Utf8TextToShapeList(list, QByteArray("\xEF\xBB\xBF") + text.toUtf8(), cancelled);
    }
    // The same records read a part at a time, each part too short to be
    // read ahead: every record on one thread, into the same list.
    static void ReadOneThread(TQVShapeList* list, const QStringList& records, LinesRoad road)
    {
        QStringList part;
        qsizetype chars = 0;
        for (const QString& record : records) {
            if (!part.isEmpty() && chars + record.size() >= DecodeAheadLineChars) {
                ReadInto(list, part, road);
                part.clear();
                chars = 0;
            }
            part << record;
            if (record.size() <= LongRecordChars)
                chars += record.size();
        }
        if (!part.isEmpty())
            ReadInto(list, part, road);
    }
    // Every field of each line: its record (vertices, altitudes and texts
    // included), its vertex count and box, whether it is ready, and whether
    // the list finds it by its name.
    static QStringList Prints(TQVShapeList* list, int32_t count)
    {
        QStringList prints;
        for (int32_t i = 0; i < count && i < list->Count(); ++i) {
            auto* line = static_cast<TQVShapeLine*>(list->getShape(i));
            prints << ShapeToRecord(line)
                    + QStringLiteral("|%1|%2|%3|%4|%5")
                          .arg(line->Count())
                          .arg(line->Ready())
                          .arg(list->ShapeByName(line->Name()) == line)
                          .arg(line->Parent() == list)
                          .arg(line->Count() > 0 ? line->Points().Lat(line->Count() - 1) : 0.0, 0, 'f', 6);
        }
        return prints;
    }
    QStringList OneThreadPrints(const QStringList& records, bool polygon, LinesRoad road)
    {
        return ScratchReadPrints([polygon](TQVShapes* group) { return ListOf(group, polygon); },
            [&](TQVShapeList* list) { ReadOneThread(list, records, road); }, Prints);
    }
};

TEST_F(MapIoReadAheadLines, ShapesAreThoseOfTheOneThreadRead)
{
    // Below the threshold, just past it and several batches' worth, for
    // both kinds and both roads; a long record (read apart) first, in the
    // middle and last, on one kind and road each.
    struct TCase {
        int Count;
        int LongAt;
        bool Polygon;
        LinesRoad Road;
    };
    std::vector<TCase> cases;
    for (const bool polygon : { false, true })
        for (const LinesRoad road : { LinesRoad::Text, LinesRoad::Utf8 })
            for (const int count : { 0, 1, 150, 700 })
                cases.push_back({ count, -1, polygon, road });
    cases.push_back({ 1500, -1, false, LinesRoad::Text });
    cases.push_back({ 1500, -1, true, LinesRoad::Utf8 });
    cases.push_back({ 700, 0, false, LinesRoad::Utf8 });
    cases.push_back({ 700, 350, true, LinesRoad::Text });
    cases.push_back({ 700, 699, false, LinesRoad::Text });
    for (const TCase& c : cases) {
        const std::string what = std::string(c.Polygon ? "polygons" : "lines") + ", "
            + (c.Road == LinesRoad::Text ? "text" : "bytes") + ", " + std::to_string(c.Count) + " records, long at "
            + std::to_string(c.LongAt);
        Watchdog watchdog(120000, what.c_str());
        const QStringList records = LinesRecords(c.Count, c.Polygon, c.LongAt);
        if (c.Count >= 700) {
            ASSERT_GE(LinesChars(records), DecodeAheadLineChars) << what;
        }
        if (c.Count == 150) {
            ASSERT_LT(LinesChars(records), DecodeAheadLineChars) << what;
        }
        if (c.LongAt >= 0) {
            ASSERT_GT(records[c.LongAt].size(), LongRecordChars) << what;
        }
        TQVShapes* group = Copy->getShapes(QStringLiteral("ahead"));
        bool cancelled = true;
        EXPECT_EQ(ReadInto(ListOf(group, c.Polygon), records, c.Road, &cancelled), c.Count) << what;
        EXPECT_FALSE(cancelled) << what;
        const QStringList prints = Prints(ListOf(group, c.Polygon), c.Count);
        EXPECT_EQ(prints, OneThreadPrints(records, c.Polygon, c.Road)) << what;
        if (c.LongAt >= 0) {
            EXPECT_EQ(static_cast<TQVShapeLine*>(ListOf(group, c.Polygon)->getShape(c.LongAt))->Count(), LongVertices)
                << what;
        }
        Copy->RemoveShapes(group);
    }
}

TEST_F(MapIoReadAheadLines, HandlerEndsTheReadAtItsRecord)
{
    const int count = 1500;
    const QStringList records = LinesRecords(count, false);
    ASSERT_GE(LinesChars(records), 2 * DecodeAheadLineChars);
    CheckHandlerEndsRead(
        records, OneThreadPrints(records, false, LinesRoad::Utf8), { 1, 700, count - 1 },
        [](TQVShapes* group) { return group->Lines(); },
        [](TQVShapeList* list, const QStringList& part, bool* cancelled) {
            return ReadInto(list, part, LinesRoad::Utf8, cancelled);
        },
        Prints);
}

} // namespace mapiotest
