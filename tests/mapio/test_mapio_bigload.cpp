// Big loads and the main thread: records are read in slices with the main
// thread's events served between them, a file or URL is read while those
// events go on, and a group removed during its read is left safely.
#include "MapIoFixture.h"
#include "MapIoHeldAnswer.h"

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "uqvMapFile_records.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>

using namespace mapiotest;

namespace {

// Records of count points of interest named p0, p1, ...
QString BigLoadPois(int count)
{
    QString text = QStringLiteral("[pois]\r\n");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("name=p%1;lat=48;lng=2;\r\n").arg(i);
    return text;
}

} // namespace

class MapIoBigLoad : public MapIoTest { };

TEST_F(MapIoBigLoad, RecordsAreReadInSlicesWithEventsServedBetween)
{
    // A clock that moves 1 ms at every read: the reader serves the main
    // thread's events at least every LoadSliceMs of it, whatever the
    // longer interval of its messages.
    uint32_t now = 1000000;
    SetTickCountHook([&now] { return ++now; });
    const int count = 400;
    TQVShapes* home = Copy->getShapes(QString());
    // A call that posts itself again: each run is one turn of events served
    // while the load goes on, and sees how far it got.
    std::vector<int32_t> seen;
    std::function<void()> watch = [&] {
        if (!home->isLoading())
            return;
        seen.push_back(home->Pois()->Count());
        if (seen.size() < 10000)
            PostToMainThread(watch);
    };
    PostToMainThread([&] { PostToMainThread(watch); });
    home->setToTxt(BigLoadPois(count));
    SetTickCountHook({});
    // The last call posted runs while what it sees is still here.
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(home->Pois()->Count(), count);
    EXPECT_EQ(PoiNames(home).front(), QStringLiteral("p0"));
    EXPECT_EQ(PoiNames(home).back(), QStringLiteral("p399"));
    // Several batches, none larger than one slice of shapes (the reader
    // looks at the clock about once a record here, the slice's own checks a
    // few times more). The first count spans two slices: the first turn
    // served only posted the watch.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_LE(seen.front(), 2 * (int32_t(LoadSliceMs) + 5));
    int32_t largest = 0;
    for (size_t i = 1; i < seen.size(); ++i)
        largest = std::max(largest, seen[i] - seen[i - 1]);
    EXPECT_LE(largest, int32_t(LoadSliceMs) + 5);
    EXPECT_LT(seen.back(), count);
}

TEST_F(MapIoBigLoad, FileIsReadWhileTheMainThreadServesItsEvents)
{
    LoopbackServer server;
    MapIoHeldAnswer answer;
    answer.Serve(server, "/big.txt", BigLoadPois(3).toUtf8(), 5000);
    PostToMainThread([&] { answer.Served = true; });
    ASSERT_TRUE(Copy->LoadFromFile(server.Url(QStringLiteral("/big.txt"))));
    EXPECT_TRUE(answer.ServedFirst);
    EXPECT_EQ(PoiNames(Copy->getShapes(QString())), QStringList({ "p0", "p1", "p2" }));
}

TEST_F(MapIoBigLoad, GroupRemovedWhileItsFileIsReadIsRemovedAfterTheRead)
{
    LoopbackServer server;
    MapIoHeldAnswer answer;
    answer.Serve(server, "/group.txt", BigLoadPois(2).toUtf8(), 5000);
    TQVShapes* group = Copy->getShapes(QStringLiteral("reading"));
    bool loadingWhenRemoved = false;
    PostToMainThread([&] {
        loadingWhenRemoved = group->isLoading();
        group->Remove();
        answer.Served = true;
    });
    EXPECT_FALSE(group->LoadShapesFromFile(server.Url(QStringLiteral("/group.txt"))));
    EXPECT_TRUE(answer.ServedFirst);
    EXPECT_TRUE(loadingWhenRemoved);
    EXPECT_FALSE(Copy->isExistsShapes(QStringLiteral("reading")));
}
