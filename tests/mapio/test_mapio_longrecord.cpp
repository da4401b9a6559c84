// A text whose one record is a very long line: the record is taken apart
// while the main thread serves its events, and the line is delivered whole,
// its vertices, altitudes and other fields as a short record gives them.
#include "MapIoFixture.h"

#include "TestSupport.h"
#include "uqvNativeShape_polygon.h"

using namespace mapiotest;

namespace {

// A record of the kind's section with count vertices (about 20 characters
// each), every tenth with an altitude, its look and name at both ends.
QString LongRecordText(const QString& section, int count)
{
    QString text = QStringLiteral("[%1]\r\ncolor=#FF0000;weight=3;latlng=").arg(section);
    QString alts;
    text.reserve(qsizetype(count) * 24 + 64);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += QLatin1Char(',');
            alts += QLatin1Char(',');
        }
        text += QString::number(48.0 + 0.06 * (i % 1000) / 1000.0, 'f', 6) + QLatin1Char(',')
            + QString::number(2.0 + 0.06 * (i / 1000 % 1000) / 1000.0, 'f', 6);
        if (i % 10 == 0)
            alts += QString::number(100 + i % 50);
    }
    text += QStringLiteral(";alt=") + alts + QStringLiteral(";name=long;desc=a long one;\r\n");
    return text;
}

// Counts the turns of the main thread's events served while group loads
// with nothing yet in list: a call that posts itself again, a bounded
// number of times (the watchdog).
struct TLongRecordTurns {
    int Served = 0;
    int Runs = 0;
    std::function<void()> Watch;

    void Start(TQVShapes* group, TQVShapeList* list)
    {
        Watch = [this, group, list] {
            if (!group->isLoading() || ++Runs > 1000000)
                return;
            if (list->Count() == 0)
                ++Served;
            PostToMainThread(Watch);
        };
        // Posted from a turn of events: it first runs inside the load.
        PostToMainThread([this] { PostToMainThread(Watch); });
    }
};

} // namespace

class MapIoLongRecord : public MapIoTest { };

TEST_F(MapIoLongRecord, OneLongLineIsBuiltWhileEventsAreServedAndDeliveredWhole)
{
    const int count = 300000; // about 6 MB of text
    World.setZoom(15); // the strokes of the record some pixels apart
    TQVShapes* home = Copy->getShapes(QString());
    TLongRecordTurns turns;
    turns.Start(home, home->Lines());
    home->setToTxt(LongRecordText(QStringLiteral("polylines"), count));
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_GE(turns.Served, 1) << "no event was served while the record was built";
    ASSERT_EQ(home->Lines()->Count(), 1);
    TQVShapeLine* line = home->Lines()->getLine(0);
    EXPECT_EQ(line->Name(), QStringLiteral("long"));
    EXPECT_EQ(line->Description(), QStringLiteral("a long one"));
    EXPECT_EQ(int(line->Weight()), 3);
    const TQVPointLines& points = line->Points();
    ASSERT_EQ(int32_t(points.size()), count);
    EXPECT_DOUBLE_EQ(points[0]->Lat(), 48.0);
    EXPECT_DOUBLE_EQ(points[count - 1]->Lat(), 48.0 + 0.06 * ((count - 1) % 1000) / 1000.0);
    EXPECT_DOUBLE_EQ(points[count - 1]->Lng(), 2.0 + 0.06 * ((count - 1) / 1000 % 1000) / 1000.0);
    EXPECT_DOUBLE_EQ(points[10]->Alt(), 110);
    EXPECT_DOUBLE_EQ(points[11]->Alt(), QV_NO_ALTITUDE);
    EXPECT_FALSE(home->isLoading());
    // The world points made with the record are those the line makes itself.
    const int32_t made = line->MaxWorldPointsCount();
    EXPECT_GT(made, 2);
    EXPECT_LT(made, count);
    line->ComputeWorldPoints();
    EXPECT_EQ(line->MaxWorldPointsCount(), made);
}

TEST_F(MapIoLongRecord, OneLongPolygonKeepsItsFillAndVertices)
{
    const int count = 100000;
    TQVShapes* home = Copy->getShapes(QString());
    QString text = LongRecordText(QStringLiteral("polygones"), count);
    text.insert(text.size() - 2, QStringLiteral("fillcolor=#00FF00;fillopacity=40;"));
    home->setToTxt(text);
    ASSERT_TRUE(PumpQueuedCalls());
    ASSERT_EQ(home->Polygones()->Count(), 1);
    TQVShapePolygone* polygon = home->Polygones()->getPoly(0);
    EXPECT_EQ(int32_t(polygon->Points().size()), count);
    EXPECT_EQ(int(polygon->FillOpacity()), 40);
    EXPECT_EQ(polygon->Name(), QStringLiteral("long"));
}
