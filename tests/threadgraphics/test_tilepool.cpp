// The tile download thread: queue rules, sources of data, delivery, shutdown.
#include "LoopbackServer.h"
#include "Pictures.h"
#include "TestSupport.h"
#include "uqvThreadGraphics.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QString TileUrl(int i) { return QStringLiteral("http://tiles.invalid/%1.png").arg(i); }

// Asks for a tile with no owner-draw provider.
bool Get(TThreadTilePool& pool, const QString& url, int x = 1, int y = 2, int z = 3)
{
    return pool.get(url, tsOSM, x, y, z, QString(), {});
}

// The worker has nothing queued and nothing in progress.
bool Idle(TThreadTilePool& pool) { return pool.Count() == 0 && pool.InProgressUrl().isEmpty(); }

// Received tiles of a send list: URL -> bytes, with the objects freed.
struct Received {
    TThreadStringList List;
    ~Received()
    {
        TListLock inner(List);
        for (int32_t i = 0; i < inner->Count(); ++i)
            delete inner->Objects(i);
        inner->Clear();
    }
    int32_t Count() { return List.Count(); }
    TTileInfo* At(int32_t i) { return static_cast<TTileInfo*>(List.GetObjects(i)); }
};
} // namespace

TEST(TThreadTilePool, FirstGetQueuesWithoutWakingSecondGetStartsTheWorker)
{
    LoopbackServer server;
    server.SetRoute("/1/2/3.png", { 200, EncodedPicture(Qt::red) });
    Received received;
    TThreadTilePool pool(false, 0, {}, &received.List);
    const QString url = server.Url("/1/2/3.png");
    EXPECT_FALSE(Get(pool, url));
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_TRUE(pool.WaitForJob()); // still asleep
    QString otherCase = url;
    otherCase.replace("/3.png", "/3.PNG");
    EXPECT_TRUE(Get(pool, otherCase)); // URLs are compared ignoring case
    ASSERT_TRUE(PumpUntil([&] { return received.Count() == 1; }));
    TTileInfo* tile = received.At(0);
    EXPECT_EQ(received.List.GetStrings(0), url);
    EXPECT_EQ(tile->Url(), url);
    EXPECT_EQ(tile->TileServer(), tsOSM);
    EXPECT_EQ(tile->X(), 1);
    EXPECT_EQ(tile->Y(), 2);
    EXPECT_EQ(tile->Z(), 3);
    EXPECT_FALSE(tile->Error());
    EXPECT_FALSE(tile->Save());
    ASSERT_NE(tile->Stream(), nullptr);
    EXPECT_EQ(tile->Stream()->Bytes(), EncodedPicture(Qt::red));
    EXPECT_EQ(tile->Stream()->Position(), 0);
    EXPECT_EQ(pool.GetCount(), 1);
    // Delivered and waiting in the send list: no new job.
    EXPECT_TRUE(Get(pool, url));
    EXPECT_EQ(pool.Count(), 0);
}

TEST(TThreadTilePool, QueueOrderRules)
{
    TThreadTilePool pool(true, 0, {}, nullptr); // never started: the queue stands still
    EXPECT_FALSE(Get(pool, "A"));
    EXPECT_FALSE(Get(pool, "B"));
    EXPECT_FALSE(Get(pool, "C"));
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "C", "B", "A" }));
    EXPECT_TRUE(Get(pool, "a")); // A and C exchange places
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "A", "B", "C" }));

    pool.add("D", tsOSM, 0, 0, 0, QString(), {});
    pool.add("b", tsOSM, 0, 0, 0, QString(), {}); // queued already
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "A", "B", "C", "D" }));
    EXPECT_TRUE(pool.isPending("C"));
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "C", "B", "A", "D" }));
    EXPECT_FALSE(pool.isPending("E"));
    pool.PriorityTile("D");
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "D", "B", "A", "C" }));
    pool.PriorityTile("E");
    EXPECT_EQ(pool.Count(), 4);
    pool.Clear();
    EXPECT_EQ(pool.Count(), 0);

    pool.doTermine();
    EXPECT_TRUE(Get(pool, "F")); // stopped: never a new job
    pool.add("F", tsOSM, 0, 0, 0, QString(), {});
    EXPECT_FALSE(pool.isPending("F"));
    EXPECT_EQ(pool.Count(), 0);
}

TEST(TThreadTilePool, The101stJobCutsTheQueueToThe51Newest)
{
    TThreadTilePool pool(true, 0, {}, nullptr);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(Get(pool, TileUrl(i)));
    EXPECT_EQ(pool.Count(), 100);
    EXPECT_TRUE(pool.WaitForJob());
    EXPECT_FALSE(Get(pool, TileUrl(100)));
    const QStringList queued = pool.QueuedUrls();
    ASSERT_EQ(queued.size(), 51);
    for (int i = 0; i < 51; ++i)
        EXPECT_EQ(queued[i], TileUrl(100 - i));
    EXPECT_FALSE(pool.WaitForJob()); // the overflow wakes the worker
}

TEST(TThreadTilePool, OnlyA200AnswerOrAFilledProviderStreamIsDelivered)
{
    LoopbackServer server;
    server.SetRoute("/404.png", { 404, "no such tile" });
    server.SetRoute("/empty.png", { 200, "" });
    Received received;
    TThreadTilePool pool(false, 0, {}, &received.List);
    const TOnMapServerTileStream leavesEmpty = [](TMemoryStream&, int32_t, int32_t, int32_t) {};
    pool.add(server.Url("/404.png"), tsOSM, 0, 0, 1, QString(), {});
    pool.add(server.Url("/empty.png"), tsOSM, 0, 0, 1, QString(), {});
    pool.add(QStringLiteral("http://127.0.0.1:%1/x").arg(RefusedPort()), tsOSM, 0, 0, 1, QString(), {});
    pool.add("owner-draw/0/0/1", tsOwnerDraw, 0, 0, 1, QString(), leavesEmpty);
    pool.add("ftp://127.0.0.1/x.png", tsOSM, 0, 0, 1, QString(), {});
    ASSERT_TRUE(PumpUntil([&] { return Idle(pool); }));
    EXPECT_EQ(server.RequestCount(), 2);
    EXPECT_EQ(received.Count(), 1); // the empty 200 answer is the owner's to judge
    EXPECT_EQ(received.List.GetStrings(0), server.Url("/empty.png"));
    EXPECT_EQ(pool.GetCount(), 1);
}

TEST(TThreadTilePool, LocalFilesAreReadOnlyWhenTheServerMadeTheJobOne)
{
    const QString file = QDir(MakeTempDir()).filePath("7.png");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodedPicture(Qt::blue));
    }
    Received received;
    TThreadTilePool pool(false, 0, {}, &received.List);
    pool.add(file, tsOSM, 7, 0, 3, file, {}, false); // an address that happens to be a path
    ASSERT_TRUE(PumpUntil([&] { return Idle(pool); }));
    EXPECT_EQ(received.Count(), 0);
    pool.add(file, tsOSM, 7, 0, 3, file, {}, true);
    ASSERT_TRUE(PumpUntil([&] { return received.Count() == 1; }));
    EXPECT_EQ(received.At(0)->Stream()->Bytes(), EncodedPicture(Qt::blue));
    EXPECT_EQ(pool.GetCount(), 0); // not a download
}

TEST(TThreadTilePool, AddStillQueuesADeliveredTileWhichTheWorkerThenDrops)
{
    LoopbackServer server;
    server.SetRoute("/t.png", { 200, "fresh" });
    Received received;
    const QString url = server.Url("/t.png");
    received.List.AddObject(url, new TTileInfo(url, tsOSM, 0, 0, 0, QString(), {}, false));
    TThreadTilePool pool(false, 0, {}, &received.List);
    pool.add(url, tsOSM, 0, 0, 0, QString(), {});
    ASSERT_TRUE(PumpUntil([&] { return Idle(pool); }));
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_EQ(received.Count(), 1);
}

TEST(TThreadTilePool, OwnerDrawProviderRunsOnTheMainThread)
{
    Received received;
    TThreadTilePool pool(false, 0, {}, &received.List);
    bool onMain = false;
    const TOnMapServerTileStream provider = [&](TMemoryStream& stream, int32_t x, int32_t y, int32_t z) {
        onMain = IsMainThread();
        stream.Write(QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y).toUtf8());
    };
    pool.add("owner/5/6/7", tsOwnerDraw, 5, 6, 7, QString(), provider);
    ASSERT_TRUE(PumpUntil([&] { return received.Count() == 1; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(received.At(0)->Stream()->Bytes(), "7/5/6");
    EXPECT_EQ(received.At(0)->TileServer(), tsOwnerDraw);
}

TEST(TThreadTilePool, WithoutSendListTheJobGoesToNotifyEventOnTheMainThread)
{
    LoopbackServer server;
    server.SetRoute("/a.png", { 200, "A" });
    server.SetRoute("/b.png", { 200, "B" });
    struct Seen {
        QString Url;
        QByteArray Bytes;
        bool Last;
        bool OnMain;
    };
    std::vector<Seen> seen;
    TThreadTilePool pool(true, 0, {}, nullptr);
    pool.setNotifyEvent([&](TObject* sender) {
        auto* tile = dynamic_cast<TTileInfo*>(sender);
        ASSERT_NE(tile, nullptr);
        seen.push_back({ tile->Url(), tile->Stream()->Bytes(), tile->Last(), IsMainThread() });
    });
    pool.add(server.Url("/a.png"), tsOSM, 0, 0, 0, QString(), {});
    pool.add(server.Url("/b.png"), tsOSM, 0, 0, 0, QString(), {});
    pool.Start();
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].Url, server.Url("/a.png"));
    EXPECT_EQ(seen[0].Bytes, "A");
    EXPECT_FALSE(seen[0].Last);
    EXPECT_TRUE(seen[0].OnMain);
    EXPECT_EQ(seen[1].Bytes, "B");
    EXPECT_TRUE(seen[1].Last);
}

TEST(TThreadTilePool, PauseHoldsTheWorker)
{
    LoopbackServer server;
    server.SetRoute("/p.png", { 200, "P" });
    Received received;
    TThreadTilePool pool(false, 0, {}, &received.List);
    pool.setPause(true);
    pool.add(server.Url("/p.png"), tsOSM, 0, 0, 0, QString(), {});
    PumpFor(50);
    EXPECT_EQ(server.RequestCount(), 0);
    pool.setPause(false);
    EXPECT_TRUE(PumpUntil([&] { return received.Count() == 1; }));
}

TEST(TThreadTilePool, StoppingDuringAStalledDownloadIsPromptAndDeliversNothing)
{
    LoopbackServer server;
    LoopbackServer::Route stall;
    stall.Body = "xx";
    stall.Stall = true;
    server.SetRoute("/stall.png", stall);
    Received received;
    auto pool = std::make_unique<TThreadTilePool>(false, 0, TNotifyEvent(), &received.List);
    pool->add(server.Url("/stall.png"), tsOSM, 0, 0, 0, QString(), {});
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    {
        // Default time-outs are 10 s and more: only the abort ends this in time.
        Watchdog watchdog(4000, "destroying a tile thread with a stalled download");
        pool.reset();
    }
    EXPECT_EQ(received.Count(), 0);
}

TEST(TThreadTilePool, StoppingWhileAHandOverWaitsForTheMainThread)
{
    Received received;
    const TOnMapServerTileStream provider
        = [](TMemoryStream& stream, int32_t, int32_t, int32_t) { stream.Write(QByteArray("late")); };
    auto pool = std::make_unique<TThreadTilePool>(false, 0, TNotifyEvent(), &received.List);
    pool->add("owner/1/1/1", tsOwnerDraw, 1, 1, 1, QString(), provider);
    // No pumping: the worker now waits for the main thread to run the provider.
    for (int i = 0; i < 2000 && pool->InProgressUrl().isEmpty(); ++i)
        SleepMs(1);
    ASSERT_FALSE(pool->InProgressUrl().isEmpty());
    {
        Watchdog watchdog(4000, "destroying a tile thread waiting for a hand-over");
        pool.reset();
    }
    EXPECT_EQ(received.Count(), 0); // stopped meanwhile: the result is dropped
    PumpFor(20);
    EXPECT_EQ(received.Count(), 0);
}
