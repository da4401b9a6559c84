// The tile download thread: queue rules, sources of data, delivery, shutdown.
#include "LoopbackServer.h"
#include "Pictures.h"
#include "TestSupport.h"
#include "uqvThreadGraphics.h"

#include <QDir>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

namespace {
// Each index gives its own address under the .invalid domain, which never resolves. The tests that
// use these keep the worker unstarted, so the addresses only tell queued jobs apart.
QString TileUrl(int i) { return QStringLiteral("http://tiles.invalid/%1.png").arg(i); }

// A job of an OpenStreetMap tile (x, y, z) fetched from address.
TTileJob Job(
    const QString& address, int x = 1, int y = 2, int z = 3, TTileServer service = tsOSM, bool localFile = false)
{
    // A job's identity comes from its service and tile coordinates, not its address. The tests
    // build ids with an empty address (Job(QString(), x).Id()) and still find jobs that were
    // queued as "7" or "listed".
    TTileJob job;
    job.Service = service;
    job.X = x;
    job.Y = y;
    job.Z = z;
    job.Address = address;
    job.IsLocalFile = localFile;
    // The path goes into both fields so a test passes one string. The pool reads a file only when
    // IsLocalFile is set, as the local-file test shows.
    if (localFile)
        job.LocalFilename = address;
    return job;
}

// Asks for a tile with no owner-draw provider.
bool Get(TThreadTilePool& pool, const QString& url, int x = 1, int y = 2, int z = 3)
{
    // True means the ask made no new job: the job was queued already, is waiting in the received
    // list, or the pool has stopped. False means a new job went to the front of the queue.
    return pool.get(Job(url, x, y, z));
}

// A letter's tile: its own column, so letters are different tiles.
TTileJob Letter(const char* letter) { return Job(QString::fromLatin1(letter), letter[0] - 'A', 0, 5); }
// Letter("C") is column 2, row 0, zoom 5 with address "C". Each letter is its own tile, and its
// address names it in QueuedUrls.
TTileJobId LetterId(const char* letter) { return Letter(letter).Id(); }

// The worker has nothing queued and nothing in progress.
bool Idle(TThreadTilePool& pool) { return pool.Count() == 0 && pool.InProgressUrl().isEmpty(); }

// Received tiles of a received list, front first.
struct Received {
    // Tiles the worker hands over land here. Take returns null when nothing is waiting, and the
    // busy loop of the in-progress test relies on that.
    TTileReceivedList List;
    int32_t Count() { return List.Count(); }
    // Takes the front tile.
    std::unique_ptr<TTileInfo> Take() { return List.TakeFront(); }
};
} // namespace

TEST(TThreadTilePool, FirstGetQueuesWithoutWakingSecondGetStartsTheWorker)
{
    LoopbackServer server;
    server.SetRoute("/1/2/3.png", { 200, EncodedPicture(Qt::red) });
    Received received;
    TThreadTilePool pool(false, 0, {}, &received.List);
    const QString url = server.Url("/1/2/3.png");
    // For a new tile, get queues it and returns false but leaves the worker asleep. Only the
    // repeated ask below wakes it.
    EXPECT_FALSE(Get(pool, url));
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_TRUE(pool.WaitForJob()); // still asleep
    // The same tile from another sub-host is the same job.
    EXPECT_TRUE(Get(pool, QStringLiteral("http://b.tiles.invalid/1/2/3.png")));
    ASSERT_TRUE(PumpUntil([&] { return received.Count() == 1; }));
    // One tile has been fetched over the network so far; reading a local file leaves this count at
    // zero.
    EXPECT_EQ(pool.GetCount(), 1);
    // Delivered and waiting in the received list: no new job.
    EXPECT_TRUE(Get(pool, url));
    EXPECT_EQ(pool.Count(), 0);
    std::unique_ptr<TTileInfo> tile = received.Take();
    // The delivered tile keeps the first job's address, not the b. sub-host of the ask that woke
    // the worker.
    EXPECT_EQ(tile->Url(), url);
    EXPECT_EQ(tile->TileServer(), tsOSM);
    EXPECT_EQ(tile->X(), 1);
    EXPECT_EQ(tile->Y(), 2);
    EXPECT_EQ(tile->Z(), 3);
    EXPECT_FALSE(tile->Error());
    EXPECT_FALSE(tile->Save());
    EXPECT_EQ(tile->Bytes(), EncodedPicture(Qt::red));
    // Not a picture job: nothing decoded.
    EXPECT_TRUE(tile->Picture().isNull());
    EXPECT_FALSE(tile->Undecodable());
}

TEST(TThreadTilePool, PictureJobsAreDecodedOnTheWorkerBeforeDelivery)
{
    LoopbackServer server;
    QByteArray cut = EncodedPicture(Qt::green, "PNG", 64, 64);
    // Dropping the second half of the PNG leaves its start without the full image data, so the
    // decode fails.
    cut.chop(cut.size() / 2);
    server.SetRoute("/good.png", { 200, EncodedPicture(Qt::red, "PNG", 64, 64) });
    // These are JPEG bytes behind a .png path. The decoder goes by content, so the picture still
    // decodes.
    server.SetRoute("/jpeg.png", { 200, EncodedPicture(Qt::blue, "JPG", 64, 64) });
    server.SetRoute("/cut.png", { 200, cut });
    server.SetRoute("/html.png", { 200, "<html>not a tile</html>" });
    struct Case {
        const char* Path;
        bool Decodes;
        QColor Colour;
    };
    const Case cases[] = {
        { "/good.png", true, Qt::red },
        { "/jpeg.png", true, Qt::blue },
        { "/cut.png", false, {} },
        { "/html.png", false, {} },
    };
    Received received;
    TThreadTilePool pool(false, 0, {}, &received.List);
    int x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // A new column for each case keeps the four jobs distinct tiles, so none is taken for a
        // repeat of one already delivered.
        TTileJob job = Job(server.Url(c.Path), x++, 0, 4);
        job.DecodePicture = true;
        // The process-wide decode counter is read before the add; the worker must raise it before
        // the tile shows up in the list.
        const int64_t decodedBefore = TileDecodeCount();
        pool.add(job);
        ASSERT_TRUE(PumpUntil([&] { return received.Count() == 1; }));
        std::unique_ptr<TTileInfo> tile = received.Take();
        // Decoded before it reached the received list (the main thread only
        // pumped events meanwhile).
        EXPECT_GT(TileDecodeCount(), decodedBefore) << "the worker decodes";
        EXPECT_EQ(tile->Undecodable(), !c.Decodes);
        // A picture that fails to decode is still delivered with its bytes. It is flagged
        // Undecodable, not Error.
        EXPECT_FALSE(tile->Error());
        if (c.Decodes) {
            ASSERT_FALSE(tile->Picture().isNull());
            EXPECT_EQ(tile->Picture().size(), QSize(64, 64));
            EXPECT_TRUE(tile->Picture().format() == QImage::Format_RGB32
                || tile->Picture().format() == QImage::Format_ARGB32_Premultiplied);
            const QColor centre = tile->Picture().pixelColor(32, 32);
            // The centre pixel must sit near the encoded colour. A summed red and blue difference
            // below 24 lets the small drift of lossy JPEG pass.
            EXPECT_LT(std::abs(centre.red() - c.Colour.red()) + std::abs(centre.blue() - c.Colour.blue()), 24);
        } else {
            EXPECT_TRUE(tile->Picture().isNull());
        }
    }
}

TEST(TThreadTilePool, QueueOrderRules)
{
    TThreadTilePool pool(true, 0, {}, nullptr); // never started: the queue stands still
    EXPECT_FALSE(pool.get(Letter("A")));
    EXPECT_FALSE(pool.get(Letter("B")));
    EXPECT_FALSE(pool.get(Letter("C")));
    // A new job goes to the front, so after asking for A, B, C the queue reads C, B, A from the
    // front.
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "C", "B", "A" }));
    EXPECT_TRUE(pool.get(Letter("A"))); // A and C exchange places
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "A", "B", "C" }));
    // Another service's tile of the same place is another job.
    TTileJob other = Letter("A");
    // Same column, row and zoom as A but another service, so it has a separate id.
    other.Service = tsOpenCycleMap;
    other.Address = "A-ocm";
    EXPECT_FALSE(pool.get(other));
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "A-ocm", "A", "B", "C" }));
    // Asking for A again swaps it with A-ocm at the front and leaves B and C where they are.
    EXPECT_TRUE(pool.get(Letter("A")));
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "A", "A-ocm", "B", "C" }));

    // add appends at the back instead of the front. A job already queued is left where it is.
    pool.add(Letter("D"));
    pool.add(Letter("B")); // queued already
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "A", "A-ocm", "B", "C", "D" }));
    // isPending answers true for a queued job and also exchanges it with the front one. C, fourth
    // in the queue, trades places with A.
    EXPECT_TRUE(pool.isPending(LetterId("C")));
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "C", "A-ocm", "B", "A", "D" }));
    EXPECT_FALSE(pool.isPending(LetterId("E")));
    // PriorityTile exchanges D, at the back, with C at the front. An unknown id (E) changes
    // nothing.
    pool.PriorityTile(LetterId("D"));
    EXPECT_EQ(pool.QueuedUrls(), QStringList({ "D", "A-ocm", "B", "A", "C" }));
    pool.PriorityTile(LetterId("E"));
    EXPECT_EQ(pool.Count(), 5);
    pool.Clear();
    EXPECT_EQ(pool.Count(), 0);

    // After doTermine the pool takes no work: get reports no new job and add queues nothing.
    pool.doTermine();
    EXPECT_TRUE(pool.get(Letter("F"))); // stopped: never a new job
    pool.add(Letter("F"));
    EXPECT_FALSE(pool.isPending(LetterId("F")));
    EXPECT_EQ(pool.Count(), 0);
}

TEST(TThreadTilePool, The101stJobCutsTheQueueToThe51Newest)
{
    TThreadTilePool pool(true, 0, {}, nullptr);
    // Each index is its own column, so all 100 are new jobs, each pushed to the front without
    // waking the worker.
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(Get(pool, TileUrl(i), i));
    EXPECT_EQ(pool.Count(), 100);
    EXPECT_TRUE(pool.WaitForJob());
    // After the 101st job the queue holds only the 51 newest, from TileUrl(100) at the front down
    // to TileUrl(50).
    EXPECT_FALSE(Get(pool, TileUrl(100), 100));
    const QStringList queued = pool.QueuedUrls();
    ASSERT_EQ(queued.size(), 51);
    for (int i = 0; i < 51; ++i)
        EXPECT_EQ(queued[i], TileUrl(100 - i));
    EXPECT_FALSE(pool.WaitForJob()); // the overflow wakes the worker
}

TEST(TThreadTilePool, OnlyA200AnswerOrAFilledProviderStreamIsDeliveredTheRestAreFailures)
{
    LoopbackServer server;
    server.SetRoute("/404.png", { 404, "no such tile" });
    server.SetRoute("/empty.png", { 200, "" });
    server.SetRoute("/big.png", { 200, QByteArray(9 * 1024 * 1024, 'x') });
    Received received;
    TTileReceivedList failures;
    TThreadTilePool pool(false, 0, {}, &received.List, &failures);
    // This owner-draw provider writes nothing into the stream, so its job ends without bytes.
    const TOnMapServerTileStream leavesEmpty = [](TMemoryStream&, int32_t, int32_t, int32_t) {};
    pool.add(Job(server.Url("/404.png"), 0));
    pool.add(Job(server.Url("/empty.png"), 1));
    // Nothing listens on this port, so the connection is refused before any request reaches the
    // loopback server.
    pool.add(Job(QStringLiteral("http://127.0.0.1:%1/x").arg(RefusedPort()), 2));
    pool.add(Job("owner-draw/3/0/1", 3, 0, 1, tsOwnerDraw), leavesEmpty);
    pool.add(Job("ftp://127.0.0.1/x.png", 4));
    pool.add(Job(server.Url("/big.png"), 5)); // a tile body above 8 MiB
    ASSERT_TRUE(PumpUntil([&] { return Idle(pool); }));
    // Only the 404, the empty answer and the oversized body reach the server; the refused port and
    // the ftp address never do.
    EXPECT_EQ(server.RequestCount(), 3);
    EXPECT_EQ(received.Count(), 1); // the empty 200 answer is the owner's to judge
    EXPECT_EQ(received.Take()->Url(), server.Url("/empty.png"));
    // Three requests were answered, but only the one delivered tile counts here.
    EXPECT_EQ(pool.GetCount(), 1);
    ASSERT_TRUE(failures.HasFailures());
    QSet<int> failed;
    // Failures come back as the jobs themselves, and their columns (X) tell which address failed.
    // TakeFailures empties the list, as the last check shows.
    for (const TTileJob& job : failures.TakeFailures())
        failed.insert(job.X);
    EXPECT_EQ(failed, (QSet<int> { 0, 2, 3, 4, 5 }));
    EXPECT_FALSE(failures.HasFailures());
}

TEST(TThreadTilePool, APictureAnnouncingMoreThanTheLargestSideIsRefusedUndecoded)
{
    LoopbackServer server;
    // These PNGs are 1025 and 1024 pixels wide and 4 high, so the limit falls between them.
    server.SetRoute("/huge.png", { 200, EncodedPicture(Qt::red, "PNG", 1025, 4) });
    server.SetRoute("/wide-ok.png", { 200, EncodedPicture(Qt::red, "PNG", 1024, 4) });
    server.SetRoute("/json", { 200, R"({"type":"FeatureCollection"})" });
    Received received;
    TTileReceivedList failures;
    TThreadTilePool pool(false, 0, {}, &received.List, &failures);
    // None of these jobs asks for decoding, yet the 1025-wide picture goes to the failures while
    // the 1024-wide one is delivered.
    pool.add(Job(server.Url("/huge.png"), 0));
    pool.add(Job(server.Url("/wide-ok.png"), 1));
    pool.add(Job(server.Url("/json"), 2)); // text tiles have no picture header
    ASSERT_TRUE(PumpUntil([&] { return Idle(pool); }));
    // The two delivered tiles are the 1024-wide PNG and the JSON text.
    EXPECT_EQ(received.Count(), 2);
    const std::vector<TTileJob> failed = failures.TakeFailures();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].X, 0);
}

TEST(TThreadTilePool, OnlyATextOpeningAJsonObjectOrArrayIsTakenForNoPicture)
{
    const struct {
        QByteArray Bytes;
        bool Json;
    } cases[] = {
        { R"({"type":"FeatureCollection"})", true },
        { "[1,2]", true },
        { " \r\n\t{}", true },
        { "\xEF\xBB\xBF{}", true },
        { "", false },
        { "   ", false },
        { "\xEF\xBB\xBF", false },
        { "<svg/>", false },
        { "#define x_width 1", false },
        { EncodedPicture(Qt::red, "PNG", 4, 4), false },
        { EncodedPicture(Qt::red, "JPEG", 4, 4), false },
    };
    // Whitespace (including CR, LF and tab) and a leading UTF-8 byte-order mark are skipped, and
    // then a { or [ must follow. Empty text, whitespace alone or the mark alone is not JSON.
    // Failures print the first 16 bytes in hex because some cases are binary.
    for (const auto& c : cases)
        EXPECT_EQ(StartsAsJsonText(c.Bytes), c.Json) << c.Bytes.left(16).toHex().constData();
    // A text tile is never refused as an oversized picture.
    EXPECT_FALSE(TilePictureTooLarge(R"({"type":"FeatureCollection","features":[]})"));
}

TEST(TThreadTilePool, LocalFilesAreReadOnlyWhenTheServerMadeTheJobOne)
{
    const QString file = QDir(MakeTempDir()).filePath("7.png");
    WriteFileBytes(file, EncodedPicture(Qt::blue));
    Received received;
    TThreadTilePool pool(false, 0, {}, &received.List);
    // IsLocalFile is left false, so the path is never read and nothing is delivered.
    pool.add(Job(file, 7, 0, 3)); // an address that happens to be a path
    ASSERT_TRUE(PumpUntil([&] { return Idle(pool); }));
    EXPECT_EQ(received.Count(), 0);
    // This is the same path with IsLocalFile set, and the file's bytes come back unchanged.
    pool.add(Job(file, 7, 0, 3, tsOSM, true));
    ASSERT_TRUE(PumpUntil([&] { return received.Count() == 1; }));
    std::unique_ptr<TTileInfo> tile = received.Take();
    EXPECT_TRUE(tile->IsLocalFile());
    EXPECT_EQ(tile->Bytes(), EncodedPicture(Qt::blue));
    EXPECT_EQ(pool.GetCount(), 0); // not a download
}

TEST(TThreadTilePool, DiskFilesFollowEachOtherWithoutThePauseThatSpacesDownloads)
{
    const QString folder = MakeTempDir();
    std::vector<TTileJob> jobs;
    for (int x = 0; x < 3; ++x) {
        const QString file = QDir(folder).filePath(QStringLiteral("%1.png").arg(x));
        WriteFileBytes(file, EncodedPicture(Qt::blue));
        jobs.push_back(Job(file, x, 0, 3, tsOSM, true));
    }
    Received received;
    // A pause far beyond the wait's limit: only reads that skip it arrive.
    TThreadTilePool pool(false, 3600 * 1000, {}, &received.List);
    // The three jobs go in as one batch.
    pool.add(std::move(jobs));
    ASSERT_TRUE(PumpUntil([&] { return received.Count() == 3; }));
    // Disk reads are not counted as downloads, and they skip the hour-long pause (3600 * 1000 ms)
    // between them.
    EXPECT_EQ(pool.GetCount(), 0);
}

TEST(TThreadTilePool, ATileTakenFromTheListIsNoLongerInProgress)
{
    // The owner takes each tile the moment it arrives and asks for it again
    // at once (a tile that arrived at another zoom is asked again when the
    // zoom comes back): the thread has let go of the job by then, or the ask
    // would ask nothing and the tile would stay missing.
    const QString file = QDir(MakeTempDir()).filePath("4.png");
    WriteFileBytes(file, EncodedPicture(Qt::blue));
    Received received;
    TThreadTilePool pool(false, 0, {}, &received.List);
    const TTileJob job = Job(file, 4, 0, 3, tsOSM, true);
    // The first ask queues the job without waking the worker, as in the first test.
    ASSERT_FALSE(pool.get(job));
    int lost = 0;
    for (int round = 0; round < 1000; ++round) {
        EXPECT_TRUE(pool.get(job)); // queued: this ask wakes the thread
        // Taken as soon as it is there, and asked again at once.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::unique_ptr<TTileInfo> tile;
        // No events are pumped in this loop, so the worker itself puts the tile into the list.
        // Take returns null until the tile is there, for up to 10 s.
        while (!(tile = received.Take()))
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "round " << round << ": the tile never came";
        // By the time the tile can be taken, the job must have left in-progress, so this ask makes
        // a new job and returns false. A true result is counted as lost.
        if (pool.get(job)) {
            ++lost; // the ask made no job: nothing would come
            // To go on after a lost ask, the test waits for the worker to finish and then queues
            // the job afresh, so the next round's ask finds it queued.
            ASSERT_TRUE(PumpUntil([&] { return Idle(pool); }));
            ASSERT_FALSE(pool.get(job));
        }
        EXPECT_FALSE(tile->Bytes().isEmpty());
    }
    EXPECT_EQ(lost, 0) << "asks that found the job of a tile already taken still in progress";
}

TEST(TThreadTilePool, AddStillQueuesADeliveredTileWhichTheWorkerThenDrops)
{
    LoopbackServer server;
    server.SetRoute("/t.png", { 200, "fresh" });
    Received received;
    const QString url = server.Url("/t.png");
    // InsertFront returns null when it accepts the tile. The list now holds a delivered tile for
    // the job added below.
    ASSERT_EQ(
        received.List.InsertFront(std::make_unique<TTileInfo>(Job(url, 0, 0, 0), TOnMapServerTileStream())), nullptr);
    TThreadTilePool pool(false, 0, {}, &received.List);
    pool.add(Job(url, 0, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return Idle(pool); }));
    // The worker finds the tile already delivered and drops the job without a request, so the list
    // still holds only the first tile.
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_EQ(received.Count(), 1);
}

TEST(TThreadTilePool, OwnerDrawProviderRunsOnTheMainThread)
{
    Received received;
    TThreadTilePool pool(false, 0, {}, &received.List);
    bool onMain = false;
    // The provider writes z/x/y, so the job of column 5, row 6, zoom 7 yields "7/5/6".
    const TOnMapServerTileStream provider = [&](TMemoryStream& stream, int32_t x, int32_t y, int32_t z) {
        onMain = IsMainThread();
        stream.Write(QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y).toUtf8());
    };
    pool.add(Job("owner/5/6/7", 5, 6, 7, tsOwnerDraw), provider);
    ASSERT_TRUE(PumpUntil([&] { return received.Count() == 1; }));
    EXPECT_TRUE(onMain);
    std::unique_ptr<TTileInfo> tile = received.Take();
    EXPECT_EQ(tile->Bytes(), "7/5/6");
    EXPECT_EQ(tile->TileServer(), tsOwnerDraw);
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
    // No received list is given (nullptr), so each tile goes to the notify event. The pool is
    // created unstarted so both jobs are queued before Start.
    TThreadTilePool pool(true, 0, {}, nullptr);
    pool.setNotifyEvent([&](TTileInfo& tile) {
        seen.push_back({ tile.Url(), tile.Bytes(), tile.Last(), IsMainThread() });
    });
    // add appends at the back, so a is fetched before b.
    pool.add(Job(server.Url("/a.png"), 0));
    pool.add(Job(server.Url("/b.png"), 1));
    pool.Start();
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].Url, server.Url("/a.png"));
    EXPECT_EQ(seen[0].Bytes, "A");
    // Last is false for a, which had b queued behind it, and true for b, the final job.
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
    // Paused before any job arrives, the worker keeps its job queued.
    pool.setPause(true);
    pool.add(Job(server.Url("/p.png")));
    // A second thread's download from the same host comes and goes meanwhile.
    server.SetRoute("/other.png", { 200, "O" });
    Received other;
    TThreadTilePool otherPool(false, 0, {}, &other.List);
    otherPool.add(Job(server.Url("/other.png")));
    ASSERT_TRUE(PumpUntil([&] { return other.Count() == 1; }));
    // The server saw only the other pool's request, so the paused pool sent nothing.
    EXPECT_EQ(server.Requests(), QStringList({ "GET /other.png" }));
    EXPECT_EQ(pool.Count(), 1);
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
    auto pool = std::make_unique<TThreadTilePool>(false, 0, TOnTileDelivered(), &received.List);
    pool->add(Job(server.Url("/stall.png")));
    // The stalled answer never finishes; the test waits until its request has reached the server
    // before destroying the pool.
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
    auto pool = std::make_unique<TThreadTilePool>(false, 0, TOnTileDelivered(), &received.List);
    pool->add(Job("owner/1/1/1", 1, 1, 1, tsOwnerDraw), provider);
    // No pumping: the worker now waits for the main thread to run the provider.
    for (int i = 0; i < 2000 && pool->InProgressUrl().isEmpty(); ++i)
        SleepMs(1);
    ASSERT_FALSE(pool->InProgressUrl().isEmpty());
    {
        Watchdog watchdog(4000, "destroying a tile thread waiting for a hand-over");
        // The pool is destroyed while the worker waits for the main thread, which pumps no events
        // to run the provider.
        pool.reset();
    }
    EXPECT_EQ(received.Count(), 0); // stopped meanwhile: the result is dropped
    ASSERT_TRUE(PumpQueuedCalls()); // whatever the thread handed over before it ended
    EXPECT_EQ(received.Count(), 0);
}

TEST(TThreadTilePool, EachThreadKeepsOneConnectionForItsDownloads)
{
    LoopbackServer server(true);
    server.SetHandler([](const std::string&, const std::string&) {
        return LoopbackServer::Route { 200, EncodedPicture(Qt::green) };
    });
    Received received;
    std::vector<std::unique_ptr<TThreadTilePool>> pools;
    for (int i = 0; i < 4; ++i)
        pools.push_back(std::make_unique<TThreadTilePool>(false, 0, TOnTileDelivered(), &received.List));
    // The 100 jobs go round-robin, 25 to each of the four pools.
    for (int i = 0; i < 100; ++i)
        pools[static_cast<size_t>(i % 4)]->add(Job(server.Url(QStringLiteral("/%1.png").arg(i)), i));
    ASSERT_TRUE(PumpUntil([&] { return received.Count() == 100; }, 20000));
    EXPECT_EQ(server.RequestCount(), 100);
    // Four threads opened at most four connections for 100 requests, so each thread reused its
    // own.
    EXPECT_LE(server.ConnectionCount(), 4);
    pools.clear();
}

TEST(TTileJobQueue, AgreesWithAPlainListUnderRandomOperations)
{
    // The hash-indexed queue against the linear list it replaces.
    TTileJobQueue queue;
    std::vector<int> model; // columns, front first
    auto make = [](int x) { return std::make_unique<TTileInfo>(Job(QString::number(x), x), TOnMapServerTileStream()); };
    auto id = [](int x) { return Job(QString(), x).Id(); };
    // A fixed-seed linear congruential generator repeats the same 4000 steps on every run; next
    // returns the upper bits modulo n.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 4000; ++step) {
        // Columns 0 to 59 keep the queue small, so pushes often meet a job already present.
        const int x = static_cast<int>(next(60));
        const auto at = std::find(model.begin(), model.end(), x);
        const bool present = at != model.end();
        // The six cases are front push, back push, exchange with front, take by id, take front,
        // and take back (the default, 5).
        switch (next(6)) {
        case 0:
            // PushFront accepts only an absent job. A duplicate returns false and leaves the queue
            // unchanged.
            EXPECT_EQ(queue.PushFront(make(x)), !present);
            if (!present)
                model.insert(model.begin(), x);
            break;
        case 1:
            EXPECT_EQ(queue.PushBack(make(x)), !present);
            if (!present)
                model.push_back(x);
            break;
        case 2:
            // ExchangeWithFront swaps the job with the front one, leaves the rest in place, and
            // fails on an absent id.
            EXPECT_EQ(queue.ExchangeWithFront(id(x)), present);
            if (present)
                std::iter_swap(at, model.begin());
            break;
        case 3: {
            auto taken = queue.Take(id(x));
            EXPECT_EQ(taken != nullptr, present);
            if (present)
                model.erase(at);
            break;
        }
        case 4: {
            auto front = queue.TakeFront();
            // An empty queue must hand back null; without that, the model checks below would
            // compare against nothing.
            ASSERT_EQ(front != nullptr, !model.empty());
            if (front) {
                EXPECT_EQ(front->X(), model.front());
                model.erase(model.begin());
            }
            break;
        }
        default: {
            auto back = queue.TakeBack();
            ASSERT_EQ(back != nullptr, !model.empty());
            if (back) {
                EXPECT_EQ(back->X(), model.back());
                model.pop_back();
            }
        }
        }
        // After every step, the count and the membership of three probes (both ends and the middle
        // of the column range) must match the model.
        ASSERT_EQ(queue.Count(), static_cast<int32_t>(model.size()));
        for (int probe : { 0, 17, 59 })
            EXPECT_EQ(queue.Contains(id(probe)), std::find(model.begin(), model.end(), probe) != model.end());
    }
    QStringList expected;
    for (int x : model)
        expected << QString::number(x);
    // Addresses lists the queue front first, the model's order.
    EXPECT_EQ(queue.Addresses(), expected);
}

TEST(TTileJobQueue, AppendsABatchInOrderSkippingListedAndInProgressJobs)
{
    TTileJobQueue queue;
    // Job 7 is queued before the batch under the address "listed".
    ASSERT_TRUE(queue.PushBack(std::make_unique<TTileInfo>(Job("listed", 7), TOnMapServerTileStream())));
    std::vector<TTileJob> jobs;
    QStringList expected { "listed" };
    for (int x = 0; x < 3000; ++x) {
        jobs.push_back(Job(QString::number(x), x));
        if (x != 7 && x != 11)
            expected << QString::number(x);
    }
    // A second job for column 5 in the same batch: the first one, "5", stays and this one is
    // skipped.
    jobs.push_back(Job("again", 5)); // a repeat within the batch
    // Of the 3001 jobs, 2998 are appended, leaving out column 7 (queued already), column 11 (the
    // id passed as in progress) and the repeat of 5. With "listed" the queue holds 2999.
    EXPECT_EQ(queue.AppendAll(std::move(jobs), {}, Job(QString(), 11).Id()), 2998);
    EXPECT_EQ(queue.Count(), 2999);
    EXPECT_EQ(queue.Addresses(), expected);

    // Taking every other job leaves the rest findable (entries shift back
    // into the freed places of the index) and the order intact.
    for (int x = 0; x < 3000; x += 2)
        EXPECT_NE(queue.Take(Job(QString(), x).Id()), nullptr) << x;
    // The 1500 even columns are gone and the odd ones remain, except 11, which was never added.
    for (int x = 0; x < 3000; ++x)
        EXPECT_EQ(queue.Contains(Job(QString(), x).Id()), x % 2 == 1 && x != 11) << x;
    // Freed slots are reused by new jobs without disturbing the order.
    ASSERT_TRUE(queue.PushFront(std::make_unique<TTileInfo>(Job("front", 4000), TOnMapServerTileStream())));
    // After the takes, "front" comes first, then "listed", then 1, the first odd column; 2999 is
    // at the back.
    EXPECT_EQ(queue.TakeFront()->Url(), "front");
    EXPECT_EQ(queue.TakeFront()->Url(), "listed");
    EXPECT_EQ(queue.TakeFront()->Url(), "1");
    EXPECT_EQ(queue.TakeBack()->Url(), "2999");
}

TEST(TTileJobQueue, KeepsADeliveredTilesBytesWhileListed)
{
    TTileJobQueue queue;
    auto tile = std::make_unique<TTileInfo>(Job("u", 1), TOnMapServerTileStream());
    tile->setBytes(QByteArray("tile bytes"));
    ASSERT_TRUE(queue.PushFront(std::move(tile)));
    ASSERT_TRUE(queue.PushFront(std::make_unique<TTileInfo>(Job("v", 2), TOnMapServerTileStream())));
    // The exchange moves job 1 from the second slot to the front, and its bytes must move with it.
    ASSERT_TRUE(queue.ExchangeWithFront(Job(QString(), 1).Id())); // the jobs move between slots
    std::unique_ptr<TTileInfo> taken = queue.Take(Job(QString(), 1).Id());
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->Bytes(), QByteArray("tile bytes"));
}

TEST(TTileReceivedList, FindsTilesByIdentityAndByAddress)
{
    TTileReceivedList list;
    // Null means accepted; after the second insert, u2 stands in front of u1.
    EXPECT_EQ(list.InsertFront(std::make_unique<TTileInfo>(Job("u1", 1), TOnMapServerTileStream())), nullptr);
    EXPECT_EQ(list.InsertFront(std::make_unique<TTileInfo>(Job("u2", 2), TOnMapServerTileStream())), nullptr);
    // One of that identity waits already: the newcomer is handed back.
    const std::unique_ptr<TTileInfo> refused
        = list.InsertFront(std::make_unique<TTileInfo>(Job("u1-again", 1), TOnMapServerTileStream()));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->Url(), "u1-again");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Addresses(), QStringList({ "u2", "u1" }));
    // Lookup goes by the stored tile's address: the refused "u1-again" is not there, while "u1"
    // is.
    EXPECT_EQ(list.TakeByAddress("u1-again"), nullptr);
    std::unique_ptr<TTileInfo> u1 = list.TakeByAddress("u1");
    ASSERT_NE(u1, nullptr);
    EXPECT_EQ(u1->X(), 1);
    // Taking u1 by address also removes it by identity.
    EXPECT_FALSE(list.Contains(Job("", 1).Id()));
    EXPECT_EQ(list.TakeByAddress("u1"), nullptr);
    // A failure is added just before Clear, so the checks below show that Clear empties both the
    // tiles and the failures.
    list.AddFailure(Job("f", 9));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.HasFailures());
}
