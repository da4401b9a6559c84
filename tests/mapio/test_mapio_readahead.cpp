// A long list of points of interest or markers is decoded ahead on a thread
// of its own while the shapes are made in order: the shapes are those the
// one-thread read makes, field for field, on every kind of record, markers
// sit where that read puts them, and the load handler's cancel, a group
// deleted meanwhile and a throwing handler end the read as they do on one
// thread.
#include "MapIoFixture.h"
#include "TestSupport.h"
#include "uqvMapFile_records.h"
#include "uqvMapFile_records_ahead.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace mapiotest {

using qvrecords::DecodeAheadRecords;

enum class ReadAheadRoad { Text, Utf8 };

// The record of shape number i: most are what the component writes, the
// others missing, repeated, reordered, garbled, beyond ASCII, escaped,
// without any field, or long (a run of them past a megabyte, so a batch is
// cut by its bytes).
QString ReadAheadRecord(int i, bool poi)
{
    const QString n = QString::number(i);
    const QString tail = poi
        ? QStringLiteral("bsize=2;color=#FF0000;hcolor=#00FF00;shape=star;unit=meter;cl=false;ff=Arial;ffs=12;ffb=true;"
                         "ffi=false;")
        : QStringLiteral("xa=8;ya=30;icon-id=-1;icon=;color=#FF0000;hcolor=#00FF00;fit=false;scale=1.5;cl=true;"
                         "no=-1;so=-1;ea=-1;we=-1;");
    if (i >= 8 && i < 12)
        return QStringLiteral("name=long %1 %2;lat=48.5;lng=2.5;").arg(n, QString(300000, QLatin1Char('x'))) + tail;
    switch (i % 9) {
    case 1:
        return QStringLiteral("lat=48.%1;lng=2.%1;").arg(n);
    case 2:
        return QStringLiteral("lng=2.%1;name=first %1;lat=48.1;name=second;title=t;title=u;").arg(n) + tail;
    case 3:
        return QStringLiteral("lat=abc;lng=1,5;w=-7;h=99999;opacity=250;color=#GG0000;hcolor=#12;scale=x;zindex=-4;"
                              "tag=$1F;bsize=#0000GG;ffs=-3;alt=;clickable=TRUE;");
    case 4:
        return QStringLiteral(
                   "name=Zürich 東京 😀 %1;title=<b>bold</b> &amp; x;desc=a#59#b#61#c#35#;lat=-33.9;lng=151.2;")
                   .arg(n)
            + tail;
    case 5:
        return QStringLiteral("no field here %1").arg(n);
    case 6:
        return QStringLiteral("name=part %1;color=#12GG56;hcolor=4294901760;bsize=#0000GG;lat=48;lng=2;").arg(n);
    case 7:
        return QStringLiteral("name=m0;lat=48.7;lng=2.7;") + tail;
    default:
        return QStringLiteral("name=m%1;desc=d;prop=;adress=;clickable=true;alt=12.5;w=40;h=20;tag=%1;zindex=3;"
                              "drag=false;visible=true;lat=48.%1;lng=2.%1;title=Stop %1;opacity=80;rot=false;")
                   .arg(n)
            + tail;
    }
}

QStringList ReadAheadRecords(int count, bool poi)
{
    QStringList records;
    for (int i = 0; i < count; ++i)
        records << ReadAheadRecord(i, poi);
    return records;
}

class MapIoReadAhead : public MapIoTest {
protected:
    static TQVShapeList* ListOf(TQVShapes* group, bool poi)
    {
        return poi ? static_cast<TQVShapeList*>(group->Pois()) : static_cast<TQVShapeList*>(group->Markers());
    }
    // Reads the records into the list by the road (a blank line between
    // the first two, a byte-order mark before the bytes).
    static int32_t ReadAheadInto(
        TQVShapeList* list, const QStringList& records, ReadAheadRoad road, bool* cancelled = nullptr)
    {
        QString text = records.join(QStringLiteral("\r\n"));
        if (records.size() > 1)
            text.insert(records.front().size(), QStringLiteral("\r\n   "));
        if (road == ReadAheadRoad::Text)
            return TextToShapeList(list, text, cancelled);
        return Utf8TextToShapeList(list, QByteArray("\xEF\xBB\xBF") + text.toUtf8(), cancelled);
    }
    // The same records read a part at a time, each shorter than a list
    // decoded ahead: every record on one thread, into the same list.
    static void ReadOneThread(TQVShapeList* list, const QStringList& records, ReadAheadRoad road)
    {
        for (qsizetype from = 0; from < records.size(); from += DecodeAheadRecords - 1)
            ReadAheadInto(list, records.mid(from, DecodeAheadRecords - 1), road);
    }
    // Every field of each shape: its record, the looks made from it, its
    // sizes, whether it is ready, and whether the list finds it by its name.
    static QStringList ReadAheadPrints(TQVShapeList* list, int32_t count)
    {
        QStringList prints;
        for (int32_t i = 0; i < count && i < list->Count(); ++i) {
            TQVShape* shape = list->getShape(i);
            prints << ShapeToRecord(shape)
                    + QStringLiteral("|%1|%2|%3x%4|%5|%6|%7")
                          .arg(shape->BorderColor())
                          .arg(shape->HoverBorderColor())
                          .arg(shape->Width())
                          .arg(shape->Height())
                          .arg(shape->Ready())
                          .arg(list->ShapeByName(shape->Name()) == shape)
                          .arg(shape->Parent() == list);
        }
        return prints;
    }
    QStringList OneThreadPrints(const QStringList& records, bool poi, ReadAheadRoad road)
    {
        return ScratchReadPrints([poi](TQVShapes* group) { return ListOf(group, poi); },
            [&](TQVShapeList* list) { ReadOneThread(list, records, road); }, ReadAheadPrints);
    }
};

TEST_F(MapIoReadAhead, ShapesAreThoseOfTheOneThreadRead)
{
    const int counts[]
        = { 0, 1, DecodeAheadRecords - 1, DecodeAheadRecords, DecodeAheadRecords + 1, 3 * DecodeAheadRecords + 17 };
    for (const bool poi : { false, true })
        for (const ReadAheadRoad road : { ReadAheadRoad::Text, ReadAheadRoad::Utf8 })
            for (const int count : counts) {
                const std::string what = std::string(poi ? "points" : "markers") + ", "
                    + (road == ReadAheadRoad::Text ? "text" : "bytes") + ", " + std::to_string(count) + " records";
                Watchdog watchdog(120000, what.c_str());
                const QStringList records = ReadAheadRecords(count, poi);
                TQVShapes* group = Copy->getShapes(QStringLiteral("ahead"));
                bool cancelled = true;
                EXPECT_EQ(ReadAheadInto(ListOf(group, poi), records, road, &cancelled), count) << what;
                EXPECT_FALSE(cancelled) << what;
                const QStringList prints = ReadAheadPrints(ListOf(group, poi), count);
                EXPECT_EQ(prints, OneThreadPrints(records, poi, road)) << what;
                Copy->RemoveShapes(group);
            }
}

// Markers decoded ahead get their world pixel there, at the zoom the map
// had when the read began. Each marker sits where the one-thread read puts
// it: with the zoom kept, with the zoom changed by the load handler in the
// middle of the read (what was worked out for the old zoom is not taken),
// and with a projection handler (which only the main thread may call).
enum class PlaceCase { SameZoom, ZoomChangedMidway, ProjectionHandler };

TEST_F(MapIoReadAhead, MarkersSitWhereTheOneThreadReadPutsThem)
{
    const int count = 2 * DecodeAheadRecords + 5;
    QStringList records;
    for (int i = 0; i < count; ++i)
        records << QStringLiteral("name=p%1;lat=%2;lng=%3;w=20;h=30;xa=4;ya=28;")
                       .arg(i)
                       .arg(-80 + 160.0 * (i % 997) / 997.0, 0, 'f', 6)
                       .arg(-179 + 358.0 * (i % 1009) / 1009.0, 0, 'f', 6);
    records[7] = QStringLiteral("name=outside;lat=89.9;lng=200;");
    records[8] = QStringLiteral("name=nan;lat=nan;lng=2;");
    const auto screen = [](TQVShapeList* list) {
        QStringList where;
        for (int32_t i = 0; i < list->Count(); ++i) {
            TQVShape* shape = list->getShape(i);
            shape->ShowOnMap(false);
            where << QStringLiteral("%1 %2 %3 %4").arg(shape->X()).arg(shape->Y()).arg(shape->Left()).arg(shape->Top());
        }
        return where;
    };
    for (const PlaceCase c : { PlaceCase::SameZoom, PlaceCase::ZoomChangedMidway, PlaceCase::ProjectionHandler }) {
        const std::string what = "case " + std::to_string(int(c));
        Watchdog watchdog(120000, what.c_str());
        World.setZoom(10);
        World.setleft(1000);
        World.settop(2000);
        if (c == PlaceCase::ProjectionHandler)
            World.setOnProjectionLatLngToXY([](double lat, double lng, double& x, double& y) {
                x = lng * 1000;
                y = lat * -1000;
            });
        int calls = 0;
        Copy->setOnLoadShapes([&](TObject*, const QString&, int32_t index, int32_t, bool&) {
            ++calls;
            if (c == PlaceCase::ZoomChangedMidway && index == 300)
                World.setZoom(13);
        });
        TQVShapes* group = Copy->getShapes(QStringLiteral("ahead"));
        EXPECT_EQ(ReadAheadInto(group->Markers(), records, ReadAheadRoad::Utf8), count) << what;
        EXPECT_EQ(calls, count) << what;
        Copy->setOnLoadShapes(nullptr);
        // The reference: the same records read on one thread, both lists
        // then placed in the map as it is now.
        TQVShapes* plain = Copy->getShapes(QStringLiteral("one thread"));
        ReadOneThread(plain->Markers(), records, ReadAheadRoad::Utf8);
        ASSERT_EQ(plain->Markers()->Count(), count) << what;
        EXPECT_EQ(screen(group->Markers()), screen(plain->Markers())) << what;
        Copy->RemoveShapes(group);
        Copy->RemoveShapes(plain);
        World.setOnProjectionLatLngToXY(nullptr);
    }
}

TEST_F(MapIoReadAhead, HandlerEndsTheReadAtItsRecord)
{
    const int count = 2 * DecodeAheadRecords;
    const QStringList records = ReadAheadRecords(count, false);
    CheckHandlerEndsRead(
        records, OneThreadPrints(records, false, ReadAheadRoad::Utf8), { 1, 300, count - 1 },
        [](TQVShapes* group) { return group->Markers(); },
        [](TQVShapeList* list, const QStringList& part, bool* cancelled) {
            return ReadAheadInto(list, part, ReadAheadRoad::Utf8, cancelled);
        },
        ReadAheadPrints);
}

} // namespace mapiotest
