// The road of a tile through the server against a loopback tile host:
// download, memory cache, disk cache, failures, arrival rules, threads.
#include "TileTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>

namespace {

const QColor ServerRed(255, 0, 0);
const QColor ServerBlue(0, 0, 255);
const QColor ServerGreen(0, 255, 0);

// Every tile address the loopback server has no route for stalls, so a job a
// thread has taken stays in progress and can be seen.
void StallUnknownTiles(LoopbackServer& server)
{
    server.SetHandler([](const std::string&, const std::string&) {
        LoopbackServer::Route route;
        route.Stall = true;
        route.Body = "stalled";
        return route;
    });
}

// Jobs of a thread, queued or in progress.
QSet<QString> ServerPending(TThreadTilePool* pool)
{
    QSet<QString> urls;
    for (const QString& url : pool->QueuedUrls())
        urls.insert(url);
    const QString running = pool->InProgressUrl();
    if (!running.isEmpty())
        urls.insert(running);
    return urls;
}

// The job of an OpenStreetMap tile as the threads deliver it.
TTileJob OsmJob(const QString& url, int32_t x, int32_t y, int32_t z)
{
    TTileJob job;
    job.Service = tsOSM;
    job.X = x;
    job.Y = y;
    job.Z = z;
    job.Address = url;
    return job;
}

bool NearColour(const QColor& a, const QColor& b)
{
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8
        && std::abs(a.blue() - b.blue()) < 8;
}

} // namespace

TEST_F(TileServerTest, DownloadedTilesAreDecodedCachedDrawnAndWrittenToDisk)
{
    // A PNG and a JPEG, both under ".png" addresses: the format is read from
    // the bytes.
    ASSERT_TRUE(Download(
        { { { 12, 3, 5 }, MakeTilePicture("PNG", ServerRed) }, { { 12, 4, 5 }, MakeTilePicture("JPG", ServerBlue) } }));
    Reports.clear();
    EXPECT_EQ(Tiles->CheckForTiles(), 1);
    EXPECT_EQ(Tiles->CheckForTiles(), 0);
    EXPECT_EQ(Tiles->CheckForTiles(), 0);
    ASSERT_EQ(Reports.size(), 2u);
    for (const auto& r : Reports)
        EXPECT_EQ(r.T, 1); // current zoom while the server draws

    EXPECT_EQ(Tiles->CacheCount(), 2);
    EXPECT_TRUE(IsCached(3, 5, 12));
    EXPECT_TRUE(IsCached(4, 5, 12));
    // Written whole, the bytes as received.
    EXPECT_EQ(ReadFileBytes(CachedPath(3, 5, 12)), MakeTilePicture("PNG", ServerRed));
    EXPECT_EQ(ReadFileBytes(CachedPath(4, 5, 12)), MakeTilePicture("JPG", ServerBlue));

    // Found again in memory: drawn at once, no report, no request.
    const int requests = Server.RequestCount();
    Reports.clear();
    Draw(true, 3, 5, 12, TRectF { 0, 0, 256, 256 });
    EXPECT_TRUE(Tiles->TileOK());
    Draw(true, 4, 5, 12, TRectF { 256, 0, 512, 256 });
    EXPECT_TRUE(Tiles->TileOK());
    EXPECT_TRUE(Reports.empty());
    EXPECT_TRUE(NearColour(Surface->Image().pixelColor(128, 128), ServerRed));
    EXPECT_TRUE(NearColour(Surface->Image().pixelColor(384, 128), ServerBlue));

    // Read back from disk by a new server: no download.
    Tiles = MakeServer(&Parent);
    Draw(true, 3, 5, 12, TRectF { 0, 256, 256, 512 });
    EXPECT_TRUE(Tiles->TileOK());
    EXPECT_EQ(Reports.back(), (TLoadReport { 3, 5, 12, 1 }));
    EXPECT_TRUE(IsCached(3, 5, 12));
    EXPECT_TRUE(NearColour(Surface->Image().pixelColor(128, 384), ServerRed));
    // A tile it has to download reaches the host, and it alone.
    ASSERT_TRUE(Download({ { { 12, 9, 9 }, MakeTilePicture("PNG", ServerGreen) } }));
    EXPECT_EQ(Server.RequestCount(), requests + 1);
    EXPECT_EQ(Server.Requests().last(), QStringLiteral("GET ") + QString::fromStdString(OsmPath(9, 9, 12)));
}

TEST_F(TileServerTest, ReceiveWithoutParentArrivesOnTheMainThread)
{
    Tiles = MakeServer(nullptr);
    ServeTile(3, 5, 12, MakeTilePicture("PNG", ServerRed));
    Ask(3, 5, 12);
    ASSERT_TRUE(PumpUntil([&] { return IsCached(3, 5, 12); }));
    EXPECT_EQ(Tiles->ReceivedCount(), 0);
    EXPECT_EQ(Reports.back(), (TLoadReport { 3, 5, 12, 1 }));
    EXPECT_TRUE(QFile::exists(CachedPath(3, 5, 12)));
}

TEST_F(TileServerTest, BrokenAnswersAreNeitherCachedNorDrawnAndAskedAgain)
{
    const QByteArray jpeg = MakeTilePicture("JPG", ServerBlue);
    const QByteArray png = MakeTilePicture("PNG", ServerRed);
    struct Case {
        const char* Name;
        LoopbackServer::Route Route;
    };
    std::vector<Case> cases;
    cases.push_back({ "404", { 404, png } });
    cases.push_back({ "500", { 500, png } });
    cases.push_back({ "empty body", { 200, QByteArray() } });
    cases.push_back({ "not a picture", { 200, QByteArray("<html>no tile here</html>") } });
    cases.push_back({ "cut PNG", { 200, png.left(png.size() / 2) } });
    cases.push_back({ "cut JPEG", { 200, jpeg.left(jpeg.size() * 2 / 3) } });
    LoopbackServer::Route closed { 200, png };
    closed.CloseMidBody = true;
    cases.push_back({ "connection closed mid-body", closed });

    FakeClock clock;
    int32_t x = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        x += 2;
        ServeTile(x, 5, 12, c.Route);
        const int before = Server.RequestCount();
        Reports.clear();
        Ask(x, 5, 12);
        ASSERT_TRUE(WaitForDownloads(before + 1));
        TakeAll();
        EXPECT_FALSE(IsCached(x, 5, 12));
        EXPECT_FALSE(QFile::exists(CachedPath(x, 5, 12)));
        for (const auto& r : Reports)
            EXPECT_EQ(r.T, 0);
        Draw(true, x, 5, 12, TRectF { 0, 0, 256, 256 });
        EXPECT_FALSE(Tiles->TileOK());

        // Not asked again before its delay; then by a later paint.
        Ask(x, 5, 12);
        EXPECT_EQ(Tiles->LoadingTiles(), 0);
        clock.Step(TTileBackoff::FirstDelayMs);
        Ask(x, 5, 12);
        ASSERT_TRUE(WaitForDownloads(before + 2));
        TakeAll();
        EXPECT_FALSE(IsCached(x, 5, 12));
    }
    EXPECT_EQ(Tiles->CacheCount(), 0);
}

TEST_F(TileServerTest, TileOfAnotherZoomIsNotShownButKeptOnDisk)
{
    ASSERT_TRUE(Download({ { { 12, 3, 5 }, MakeTilePicture("PNG", ServerRed) } }));
    // The view moved to zoom 13 before the 16 ms tick took the tile: not
    // reported, not in memory, but its whole download is written to disk so
    // coming back to zoom 12 does not download it again.
    Draw(true, 6, 10, 13, TRectF { 0, 0, 256, 256 });
    Reports.clear();
    EXPECT_EQ(Tiles->CheckForTiles(), 0);
    EXPECT_TRUE(Reports.empty());
    EXPECT_FALSE(IsCached(3, 5, 12));
    EXPECT_EQ(ReadFileBytes(CachedPath(3, 5, 12)), MakeTilePicture("PNG", ServerRed));
}

TEST_F(TileServerTest, ArrivalRulesForSourcePauseCancelAndDraw)
{
    ASSERT_TRUE(Download({ { { 12, 3, 5 }, MakeTilePicture("PNG", ServerRed) },
        { { 12, 5, 5 }, MakeTilePicture("PNG", ServerGreen) } }));

    // Paused: taken and discarded without a report.
    Tiles->setPause(true);
    Reports.clear();
    Tiles->CheckForTiles(OsmUrl(3, 5, 12));
    EXPECT_TRUE(Reports.empty());
    EXPECT_FALSE(IsCached(3, 5, 12));
    EXPECT_EQ(Tiles->ReceivedCount(), 1);
    Tiles->setPause(false);

    // Not drawing: stored, reported with 2.
    Tiles->setDraw(false);
    Tiles->CheckForTiles(OsmUrl(5, 5, 12));
    EXPECT_TRUE(IsCached(5, 5, 12));
    EXPECT_EQ(Reports.back(), (TLoadReport { 5, 5, 12, 2 }));
    Tiles->CheckForTiles(QStringLiteral("http://nowhere/"));
    EXPECT_EQ(Reports.size(), 1u);
}

TEST_F(TileServerTest, TileOfAnotherServiceIsNotStored)
{
    // The service changed while the tile was on its way (a custom source
    // keeps the folder name); the tile is handed in as the threads of a
    // server without parent do.
    TTileInfo info(OsmJob(OsmUrl(3, 5, 12), 3, 5, 12), {});
    info.setBytes(MakeTilePicture("PNG", ServerRed));
    Tiles->SetTileServer(tsCustom);
    Reports.clear();
    Tiles->ReceiveTile(info);
    EXPECT_EQ(Reports.back(), (TLoadReport { 3, 5, 12, 0 }));
    EXPECT_EQ(Tiles->CacheCount(), 0);
    EXPECT_EQ(Reports.size(), 1u);
}

TEST_F(TileServerTest, AFailingReportHandlerHearsOfTheTileAsMissing)
{
    // A handler that fails on the good news is told the tile is missing,
    // and the failure goes no further.
    std::vector<int32_t> told;
    Tiles->setOnLoadTile([&](TObject*, int32_t, int32_t, int32_t, TTileArrival t) {
        told.push_back(int32_t(t));
        if (t != TTileArrival::Asked)
            throw std::runtime_error("handler failed");
    });
    TTileInfo info(OsmJob(OsmUrl(3, 5, 12), 3, 5, 12), {});
    info.setBytes(MakeTilePicture("PNG", ServerRed));
    EXPECT_NO_THROW(Tiles->ReceiveTile(info));
    EXPECT_EQ(told, (std::vector<int32_t> { 2, 0 }));
}

TEST_F(TileServerTest, ParityRuleChoosesTheThread)
{
    // The first request of a tile leaves the sleeping threads asleep, so the
    // queues can be read.
    const TRectF rect { 0, 0, 256, 256 };
    Draw(true, 3, 5, 12, rect); // x, y odd: A
    Draw(true, 3, 4, 12, rect); // x odd: B
    Draw(true, 2, 5, 12, rect); // x even: C
    Draw(true, 2, 4, 12, rect); // x even: C
    EXPECT_EQ(Tiles->ThreadTilePool(0)->QueuedUrls(), QStringList { OsmUrl(3, 5, 12) });
    EXPECT_EQ(Tiles->ThreadTilePool(1)->QueuedUrls(), QStringList { OsmUrl(3, 4, 12) });
    EXPECT_EQ(Tiles->ThreadTilePool(2)->QueuedUrls(), (QStringList { OsmUrl(2, 4, 12), OsmUrl(2, 5, 12) }));
    EXPECT_EQ(Tiles->ThreadTilePool(3)->Count(), 0);
    EXPECT_EQ(Tiles->LoadingTiles(), 4);
    for (const auto& r : Reports)
        EXPECT_EQ(r.T, 0);

    // One thread for every visible tile.
    Tiles->ClearThread();
    Tiles->setUseOnlyOnThreadTile(true);
    Draw(true, 2, 4, 12, rect);
    Draw(true, 3, 4, 12, rect);
    EXPECT_EQ(Tiles->ThreadTilePool(0)->Count(), 2);

    // Precharging goes to D; downloads to B (x odd) or D (x even). These
    // wake the threads, whose downloads stall.
    StallUnknownTiles(Server);
    Tiles->ClearThread();
    Tiles->PrechargingTile(3, 5, 12);
    Tiles->DownLoadTile(7, 5, 12);
    Tiles->DownLoadTile(8, 5, 12);
    EXPECT_EQ(ServerPending(Tiles->ThreadTilePool(3)), (QSet<QString> { OsmUrl(3, 5, 12), OsmUrl(8, 5, 12) }));
    EXPECT_EQ(ServerPending(Tiles->ThreadTilePool(1)), QSet<QString> { OsmUrl(7, 5, 12) });
}

TEST_F(TileServerTest, AThreadQueueIsCutBackToItsNewestJobs)
{
    StallUnknownTiles(Server);
    const TRectF rect { 0, 0, 256, 256 };
    for (int32_t i = 0; i < 100; ++i)
        Draw(true, 2 * i + 1, 1, 12, rect);
    EXPECT_EQ(Tiles->ThreadTilePool(0)->Count(), 100);
    // The 101st job cuts the queue back to the 51 newest and wakes the thread.
    Draw(true, 201, 1, 12, rect);
    QSet<QString> newest;
    for (int32_t i = 50; i <= 100; ++i)
        newest.insert(OsmUrl(2 * i + 1, 1, 12));
    EXPECT_EQ(ServerPending(Tiles->ThreadTilePool(0)), newest);
}

TEST_F(TileServerTest, ANewZoomEmptiesTheVisibleQueuesButNotPrecharging)
{
    StallUnknownTiles(Server);
    const TRectF rect { 0, 0, 256, 256 };
    Draw(true, 3, 5, 12, rect);
    Tiles->PrechargingTile(9, 9, 12);
    Draw(false, 3, 3, 13, rect); // not visible: no zoom change
    EXPECT_EQ(Tiles->ThreadTilePool(0)->Count(), 2);
    Draw(true, 7, 7, 13, rect);
    EXPECT_EQ(Tiles->ThreadTilePool(0)->QueuedUrls(), QStringList { OsmUrl(7, 7, 13) });
    EXPECT_EQ(ServerPending(Tiles->ThreadTilePool(3)), QSet<QString> { OsmUrl(9, 9, 12) });
    EXPECT_EQ(Tiles->LastZoom(), 13);
}

TEST_F(TileServerTest, WriteOnlyCacheDownloadsAndOverwrites)
{
    const QString path = CachedPath(3, 5, 12);
    WriteFileBytes(path, MakeTilePicture("PNG", ServerGreen));
    Tiles->setLocalCacheSetting(lcsWrite);
    ServeTile(3, 5, 12, MakeTilePicture("PNG", ServerRed));
    Draw(true, 3, 5, 12, TRectF { 0, 0, 256, 256 });
    EXPECT_FALSE(Tiles->TileOK()); // the file is not read
    EXPECT_EQ(Tiles->ThreadTilePool(0)->QueuedUrls(), QStringList { OsmUrl(3, 5, 12) });
    Ask(3, 5, 12);
    ASSERT_TRUE(WaitForDownloads(1));
    TakeAll();
    EXPECT_TRUE(IsCached(3, 5, 12));
    EXPECT_EQ(ReadFileBytes(path), MakeTilePicture("PNG", ServerRed));

    // Setting the folder again goes back to reading.
    Tiles->setLocalCache(CacheDir);
    EXPECT_EQ(Tiles->LocalCacheSetting(), lcsReadWrite);
}

TEST_F(TileServerTest, CachedFileOfAnInvisibleTileIsReadByAThread)
{
    // The view is at zoom 12 (tiles of other zooms are dropped on arrival).
    Tiles->AddToCache(tsOSM, 0, 0, 12, MakeTilePicture("PNG", ServerGreen, 8));
    Draw(true, 0, 0, 12, TRectF { 0, 0, 256, 256 });
    const QString path = CachedPath(3, 5, 12);
    WriteFileBytes(path, MakeTilePicture("PNG", ServerGreen));
    Draw(false, 3, 5, 12, TRectF { 0, 0, 256, 256 });
    EXPECT_FALSE(Tiles->TileOK());
    EXPECT_EQ(Tiles->ThreadTilePool(0)->QueuedUrls(), QStringList { path });
    Draw(false, 3, 5, 12, TRectF { 0, 0, 256, 256 });
    ASSERT_TRUE(PumpUntil([&] { return Tiles->ReceivedCount() == 1; }));
    TakeAll();
    EXPECT_TRUE(IsCached(3, 5, 12));
    EXPECT_EQ(Server.RequestCount(), 0);

    // A damaged file read directly falls back to the URL.
    Tiles->ClearCache();
    WriteFileBytes(path, "damaged");
    Draw(true, 3, 5, 12, TRectF { 0, 0, 256, 256 });
    EXPECT_FALSE(Tiles->TileOK());
    EXPECT_EQ(Tiles->ThreadTilePool(0)->QueuedUrls(), QStringList { OsmUrl(3, 5, 12) });
}

TEST_F(TileServerTest, ABuiltInServiceReadsItsTilesFromTheFolderOfItsOtherName)
{
    // The base layer keeps its tiles under the catalogue's name ("OSM"), an
    // overlay of the same service under the key word ("osm"): each reads
    // the other's files and writes its downloads into its own. A server of
    // another name reads only its own folder.
    struct Case {
        const char* name;
        const char* otherFolder;
        bool readsOther;
    };
    const Case cases[] = { { "OSM", "osm", true }, { "osm", "OSM", true }, { "mine", "OSM", false } };
    int32_t x = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tiles->ClearCache();
        Tiles->TileServerInfo().Name = QString::fromLatin1(c.name);
        const QString other = TileCachePath(CacheDir, QString::fromLatin1(c.otherFolder), QString(), false, 12, x, 5);
        const QString own = TileCachePath(CacheDir, QString::fromLatin1(c.name), QString(), false, 12, x, 5);
        WriteFileBytes(other, MakeTilePicture("PNG", ServerGreen));
        ServeTile(x, 5, 12, MakeTilePicture("PNG", ServerRed));
        const int before = Server.RequestCount();
        PaintAndSettle(x, 5, 12);
        EXPECT_TRUE(IsCached(x, 5, 12));
        EXPECT_EQ(Server.RequestCount() - before, c.readsOther ? 0 : 1);
        // Read from the other folder, the tile is not written again; a
        // download goes into the server's own folder.
        EXPECT_EQ(QFile::exists(own), !c.readsOther);
        EXPECT_EQ(ReadFileBytes(other), MakeTilePicture("PNG", ServerGreen));
        ++x;
    }
}

TEST_F(TileServerTest, SecondArrivalMovesToFrontWithoutWritingAgain)
{
    const QByteArray red = MakeTilePicture("PNG", ServerRed, 8);
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_TRUE(Tiles->AddToCache(tsOSM, x, 1, 12, red));
    EXPECT_EQ(Tiles->MemoryCache().IndexOf(TTileKey { 12, 5, 1 }), 5);
    QFile::remove(CachedPath(5, 1, 12));
    EXPECT_TRUE(Tiles->AddToCache(tsOSM, 5, 1, 12, red));
    EXPECT_EQ(Tiles->MemoryCache().IndexOf(TTileKey { 12, 5, 1 }), 0);
    EXPECT_EQ(Tiles->MemoryCache().IndexOf(TTileKey { 12, 0, 1 }), 5);
    EXPECT_FALSE(QFile::exists(CachedPath(5, 1, 12)));
}

TEST_F(TileServerTest, VisibleHitMovesToFrontInvisibleHitStays)
{
    const QByteArray red = MakeTilePicture("PNG", ServerRed, 8);
    for (int32_t x = 0; x < 6; ++x)
        Tiles->AddToCache(tsOSM, x, 1, 12, red);
    Draw(false, 5, 1, 12, TRectF { 0, 0, 256, 256 });
    EXPECT_TRUE(Tiles->TileOK());
    EXPECT_EQ(Tiles->MemoryCache().IndexOf(TTileKey { 12, 5, 1 }), 5);
    Tiles->PrechargingTile(5, 1, 12);
    EXPECT_EQ(Tiles->MemoryCache().IndexOf(TTileKey { 12, 5, 1 }), 5);
    EXPECT_EQ(Tiles->ThreadTilePool(3)->Count(), 0); // cached: nothing to precharge
    Draw(true, 5, 1, 12, TRectF { 0, 0, 256, 256 });
    EXPECT_EQ(Tiles->MemoryCache().IndexOf(TTileKey { 12, 5, 1 }), 0);
    EXPECT_EQ(Tiles->MemoryCache().IndexOf(TTileKey { 12, 0, 1 }), 5);
    EXPECT_TRUE(Tiles->TileVisible().contains(TTileKey { 12, 5, 1 }));
}

TEST_F(TileServerTest, CacheTrimEveryTwoSecondsSparingVisibleTiles)
{
    FakeClock clock;
    Tiles = MakeServer(&Parent); // its first trim check at the fake clock's start
    Tiles->setLocalCache(QString()); // memory only
    const QByteArray red = MakeTilePicture("PNG", ServerRed, 4);
    for (int32_t x = 0; x < 600; ++x)
        Tiles->AddToCache(tsOSM, x, 1, 12, red);
    // The first store checked; the others came within 2000 ms.
    EXPECT_EQ(Tiles->CacheCount(), 600);
    // The last 100 are visible.
    for (int32_t x = 500; x < 600; ++x)
        Draw(true, x, 1, 12, TRectF { 0, 0, 1, 1 });
    clock.Step(1999);
    Tiles->AddToCache(tsOSM, 600, 1, 12, red);
    EXPECT_EQ(Tiles->CacheCount(), 601);
    clock.Step(1);
    Tiles->AddToCache(tsOSM, 601, 1, 12, red);
    EXPECT_EQ(Tiles->CacheCount(), 513);
    for (int32_t x = 500; x < 600; ++x)
        EXPECT_TRUE(IsCached(x, 1, 12)) << x;

    // CacheSize trims at once (within the 2000 ms rule).
    clock.Step(2000);
    Tiles->ClearTileVisible();
    Tiles->setCacheSize(100);
    EXPECT_EQ(Tiles->CacheCount(), 101);
}

TEST_F(TileServerTest, WithoutMemoryCacheTilesStillGoToDiskButBrokenOnesDoNot)
{
    Tiles->setCacheSize(0);
    EXPECT_TRUE(Tiles->AddToCache(tsOSM, 3, 5, 12, MakeTilePicture("PNG", ServerRed)));
    EXPECT_EQ(Tiles->CacheCount(), 0);
    EXPECT_TRUE(QFile::exists(CachedPath(3, 5, 12)));
    EXPECT_FALSE(Tiles->AddToCache(tsOSM, 4, 5, 12, "garbage"));
    EXPECT_FALSE(QFile::exists(CachedPath(4, 5, 12)));
}

TEST_F(TileServerTest, LocalPathAndRefusedNamesKeepFilesAway)
{
    Tiles->TileServerInfo().LocalPath = true;
    Tiles->AddToCache(tsOSM, 3, 5, 12, MakeTilePicture("PNG", ServerRed));
    EXPECT_FALSE(QFile::exists(CachedPath(3, 5, 12)));
    Tiles->TileServerInfo().LocalPath = false;

    // A name that would leave the cache folder: no disk cache for it.
    Tiles->TileServerInfo().Name = QStringLiteral("../escape");
    Tiles->AddToCache(tsOSM, 4, 5, 12, MakeTilePicture("PNG", ServerRed));
    EXPECT_TRUE(IsCached(4, 5, 12));
    EXPECT_FALSE(QDir(CacheDir + "/../escape").exists());
    EXPECT_TRUE(QDir(CacheDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(TileServerTest, TilesOf512PixelsLiveInTheirOwnFolderForEveryOperation)
{
    Tiles->setTileSize(QStringLiteral("512"));
    Tiles->AddToCache(tsOSM, 3, 5, 12, MakeTilePicture("PNG", ServerRed));
    const QString path = TileCachePath(CacheDir, QStringLiteral("OSM"), QString(), true, 12, 3, 5);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(CachedPath(3, 5, 12)));
    // Read back through the same path.
    Tiles->ClearCache();
    TMemoryStream png;
    EXPECT_TRUE(Tiles->GetStreamTile(&png, 3, 5, 12));
    EXPECT_TRUE(NearColour(CentreColour(png.Bytes()), ServerRed));
    // And deleted through it.
    Tiles->DeleteTile(tsOSM, 3, 5, 12);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(IsCached(3, 5, 12));
}

TEST_F(TileServerTest, StreamTileIsThePictureAsPngOrAJob)
{
    Tiles->AddToCache(tsOSM, 3, 5, 12, MakeTilePicture("JPG", ServerBlue));
    TMemoryStream stream;
    EXPECT_TRUE(Tiles->GetStreamTile(&stream, 3, 5, 12));
    EXPECT_TRUE(stream.Bytes().startsWith("\x89PNG"));
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_TRUE(NearColour(CentreColour(stream.Bytes()), ServerBlue));
    EXPECT_FALSE(Tiles->GetStreamTile(nullptr, 3, 5, 12));

    StallUnknownTiles(Server);
    EXPECT_FALSE(Tiles->GetStreamTile(&stream, 7, 5, 12));
    EXPECT_EQ(ServerPending(Tiles->ThreadTilePool(0)), QSet<QString> { OsmUrl(7, 5, 12) });
}

TEST_F(TileServerTest, DeleteTileRemovesMemoryEntryAndFile)
{
    Tiles->AddToCache(tsOSM, 3, 5, 12, MakeTilePicture("PNG", ServerRed));
    ASSERT_TRUE(QFile::exists(CachedPath(3, 5, 12)));
    Tiles->DeleteTile(tsOSM, 3, 5, 12);
    EXPECT_FALSE(IsCached(3, 5, 12));
    EXPECT_FALSE(QFile::exists(CachedPath(3, 5, 12)));
}

TEST_F(TileServerTest, TextTileMode)
{
    Tiles->setStringGrid(true);
    const QString text = QStringLiteral("line one\r\nligne deux é\r\n");
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    WriteFileBytes(CachedPath(3, 5, 12), utf16);
    Reports.clear();
    EXPECT_EQ(Tiles->GetStringTile(3, 5, 12), text);
    EXPECT_EQ(Reports.back(), (TLoadReport { 3, 5, 12, 1 }));
    EXPECT_EQ(Tiles->StringTile().Count(), 2);
    EXPECT_TRUE(IsCached(3, 5, 12));
    // A hit serves the lines from memory.
    QFile::remove(CachedPath(3, 5, 12));
    EXPECT_EQ(Tiles->GetStringTile(3, 5, 12), text);
    // A miss asks a thread and gives no text.
    Reports.clear();
    EXPECT_EQ(Tiles->GetStringTile(4, 5, 12), QString());
    EXPECT_EQ(Reports, (std::vector<TLoadReport> { { 4, 5, 12, 0 }, { 4, 5, 12, 0 } }));
    EXPECT_EQ(Tiles->LoadingTiles(), 1);
}

TEST_F(TileServerTest, PropertyRules)
{
    struct Case {
        double In, Out;
    };
    for (const Case c : { Case { 0.5, 0.5 }, Case { 1.5, 1 }, Case { -0.2, 1 }, Case { 0, 0 }, Case { NAN, 1 } }) {
        Tiles->setOpacity(c.In);
        EXPECT_EQ(Tiles->Opacity(), c.Out);
    }
    Tiles->AddToCache(tsOSM, 3, 5, 12, MakeTilePicture("PNG", ServerRed, 8));
    Tiles->setLocalCacheSetting(lcsWrite); // clears the caches
    EXPECT_EQ(Tiles->CacheCount(), 0);
    Tiles->setLocalCache(CacheDir);
    EXPECT_EQ(Tiles->LocalCacheSetting(), lcsReadWrite);

    // Cancel: nothing drawn or asked, the caches cleared.
    Tiles->AddToCache(tsOSM, 3, 5, 12, MakeTilePicture("PNG", ServerRed, 8));
    Tiles->setCancel(true);
    EXPECT_EQ(Tiles->CacheCount(), 0);
    Reports.clear();
    Draw(true, 3, 5, 12, TRectF { 0, 0, 256, 256 });
    EXPECT_FALSE(Tiles->TileOK());
    EXPECT_EQ(Tiles->LoadingTiles(), 0);
    EXPECT_TRUE(Reports.empty());
    Tiles->setCancel(false);
}

TEST_F(TileServerTest, TilesOfABox)
{
    QStringList urls;
    // One tile at zoom 2 around (0.1, 0.1): column 2, row 1.
    EXPECT_EQ(Tiles->AddTilesToListFromBounds(&urls, 2, 0.2, 0.2, 0.1, 0.1), 1);
    EXPECT_EQ(urls, QStringList { OsmUrl(2, 1, 2) });
    // Column by column, north to south.
    urls.clear();
    EXPECT_EQ(Tiles->AddTilesToListFromBounds(&urls, 2, 50, 10, -50, -10), 4);
    EXPECT_EQ(urls, (QStringList { OsmUrl(1, 1, 2), OsmUrl(1, 2, 2), OsmUrl(2, 1, 2), OsmUrl(2, 2, 2) }));
    EXPECT_EQ(Tiles->AddTilesToListFromBounds(nullptr, 2, 50, 10, -50, -10), 0);
    // The whole world at zoom 12 holds 16 million tiles: the walk stops.
    urls.clear();
    EXPECT_EQ(Tiles->AddTilesToListFromBounds(&urls, 12, 85, 179.9, -85, -179.9), 500001);
    EXPECT_EQ(urls.size(), 500001);

    // Precharging a box queues on thread D.
    StallUnknownTiles(Server);
    Tiles->ChargingTileFromBounds(2, 50, 10, -50, -10);
    EXPECT_EQ(ServerPending(Tiles->ThreadTilePool(3)),
        (QSet<QString> { OsmUrl(1, 1, 2), OsmUrl(1, 2, 2), OsmUrl(2, 1, 2), OsmUrl(2, 2, 2) }));
    Tiles->PriorityTile(2, 1, 2);
    EXPECT_EQ(Tiles->ThreadTilePool(3)->QueuedUrls().first(), OsmUrl(2, 1, 2));

    // A box over the world at zoom 6 queues every tile that is not cached:
    // 4096 less the one in memory, west column first, north to south.
    Tiles->ClearThread();
    Tiles->setPause(true);
    Tiles->AddToCache(tsOSM, 10, 20, 6, MakeTilePicture("PNG", ServerRed, 8));
    ASSERT_TRUE(IsCached(10, 20, 6));
    Tiles->ChargingTileFromBounds(6, 85.05, 179.99, -85.05, -180);
    const QStringList queued = Tiles->ThreadTilePool(3)->QueuedUrls();
    EXPECT_EQ(queued.size(), 4095);
    EXPECT_EQ(QSet<QString>(queued.begin(), queued.end()).size(), 4095);
    EXPECT_EQ(queued.first(), OsmUrl(0, 0, 6));
    EXPECT_EQ(queued[1], OsmUrl(0, 1, 6));
    EXPECT_EQ(queued.last(), OsmUrl(63, 63, 6));
    EXPECT_FALSE(queued.contains(OsmUrl(10, 20, 6)));
    Tiles->ClearThread();
    Tiles->setPause(false);
}

TEST_F(TileServerTest, ShutdownWithStalledDownloadsEndsPromptly)
{
    LoopbackServer::Route stall { 200, MakeTilePicture("PNG", ServerRed) };
    stall.Stall = true;
    ServeTile(3, 5, 12, stall);
    ServeTile(3, 4, 12, stall);
    ServeTile(2, 5, 12, stall);
    Ask(3, 5, 12);
    Ask(3, 4, 12);
    Ask(2, 5, 12);
    ASSERT_TRUE(PumpUntil([&] { return Server.RequestCount() >= 3; }));
    {
        Watchdog watchdog(5000, "destroying a server with stalled downloads");
        Tiles.reset();
    }
    // Again through reLoad, which replaces the threads.
    Tiles = MakeServer(&Parent);
    Ask(3, 5, 12);
    ASSERT_TRUE(PumpUntil([&] { return Server.RequestCount() >= 4; }));
    {
        Watchdog watchdog(5000, "reloading a server with a stalled download");
        Tiles->reLoad();
    }
    EXPECT_FALSE(Tiles->Cancel());
    EXPECT_EQ(Tiles->LoadingTiles(), 0);
}

TEST_F(TileServerTest, VectorTilesFillShapeGroups)
{
    FakeVectorGroups groups;
    UseVectorServer(groups);
    const QByteArray geojson = R"({"type":"FeatureCollection","features":[]})";

    // Arrival: the group of the tile is prepared and given the text; the
    // memory entry holds no picture; the file is written.
    Tiles->HandVectorTile(8411, 5739, 14, geojson);
    EXPECT_TRUE(Tiles->AddToCache(tsVectorMapZen, 8411, 5739, 14, geojson));
    FakeVectorGroup* group = groups.Group(QStringLiteral("_JSON_14\\8411\\5739"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->PreparedZoom, 14);
    EXPECT_EQ(group->Streams, std::vector<QByteArray> { geojson });
    ASSERT_TRUE(IsCached(8411, 5739, 14));
    EXPECT_TRUE(Tiles->MemoryCache().Entry(0).Picture.isNull());
    // In the folder of the layers of its zoom band, whatever zoom the last
    // URL was built for.
    const QString path = TileCachePath(
        CacheDir, QStringLiteral("VECTOR_MAPZEN"), QStringLiteral("water,roads"), false, 14, 8411, 5739);
    EXPECT_EQ(ReadFileBytes(path), geojson);
    Tiles->GetTileUrl(1, 1, 18);
    EXPECT_TRUE(Tiles->AddToCache(tsVectorMapZen, 8413, 5739, 14, geojson));
    EXPECT_EQ(ReadFileBytes(TileCachePath(
                  CacheDir, QStringLiteral("VECTOR_MAPZEN"), QStringLiteral("water,roads"), false, 14, 8413, 5739)),
        geojson);

    // A group still loading: not drawn yet, asked for (a vector source
    // never hits the memory cache).
    group->IsReady = false;
    Draw(true, 8411, 5739, 14, TRectF { 0, 0, 256, 256 });
    EXPECT_FALSE(Tiles->TileOK());
    // Filled: counts as drawn without any lookup.
    group->IsReady = true;
    group->Shapes = 3;
    Tiles->ClearThread();
    Draw(true, 8411, 5739, 14, TRectF { 0, 0, 256, 256 });
    EXPECT_TRUE(Tiles->TileOK());
    EXPECT_EQ(Tiles->LoadingTiles(), 0);

    // A group with shapes is not given the text again.
    Tiles->HandVectorTile(8411, 5739, 14, geojson);
    Tiles->AddToCache(tsVectorMapZen, 8411, 5739, 14, geojson);
    EXPECT_EQ(group->Streams.size(), 1u);

    // A cached file of a visible vector tile is read by a download thread,
    // which checks it before its group sees it (thread C: x even).
    const QString file = TileCachePath(
        CacheDir, QStringLiteral("VECTOR_MAPZEN"), QStringLiteral("water,roads"), false, 14, 8412, 5739);
    WriteFileBytes(file, geojson);
    Draw(true, 8412, 5739, 14, TRectF { 0, 0, 256, 256 });
    EXPECT_EQ(Tiles->ThreadTilePool(2)->QueuedUrls(), QStringList { file });
    EXPECT_EQ(groups.Group(QStringLiteral("_JSON_14\\8412\\5739")), nullptr);
}

TEST_F(TileServerTest, DrawingUsesTheOpacityIntoTheGivenRectangle)
{
    Tiles->AddToCache(tsOSM, 3, 5, 12, MakeTilePicture("PNG", ServerRed, 16));
    Tiles->setOpacity(0.5);
    Draw(true, 3, 5, 12, TRectF { 100, 100, 200, 200 });
    ASSERT_TRUE(Tiles->TileOK());
    const QColor inside = Surface->Image().pixelColor(150, 150);
    EXPECT_EQ(inside.red(), 255);
    EXPECT_NEAR(inside.green(), 128, 2);
    EXPECT_EQ(Surface->Image().pixelColor(99, 150), QColor(Qt::white));
    EXPECT_EQ(Surface->Image().pixelColor(200, 150), QColor(Qt::white));
    // Not drawing: found, nothing painted.
    Tiles->setDraw(false);
    Tiles->setOpacity(1);
    Draw(true, 3, 5, 12, TRectF { 300, 300, 400, 400 });
    EXPECT_TRUE(Tiles->TileOK());
    EXPECT_EQ(Surface->Image().pixelColor(350, 350), QColor(Qt::white));
}

TEST_F(TileServerTest, OwnerDrawTilesComeFromTheProviderOnTheMainThread)
{
    Tiles->SetTileServer(tsOwnerDraw);
    std::vector<TLoadReport> asked;
    bool onMainThread = true;
    Tiles->TileServerInfo().setGetTileStream([&](TMemoryStream& stream, int32_t x, int32_t y, int32_t z) {
        onMainThread = onMainThread && IsMainThread();
        asked.push_back({ x, y, z, 0 });
        if (x == 3)
            stream.Write(MakeTilePicture("PNG", ServerGreen));
    });
    Ask(3, 5, 12);
    Ask(4, 5, 12); // the provider leaves this one empty: a failed job
    ASSERT_TRUE(PumpUntil([&] { return asked.size() == 2 && Tiles->ReceivedCount() == 1; }));
    TakeAll();
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(IsCached(3, 5, 12));
    EXPECT_FALSE(IsCached(4, 5, 12));
    // Owner-draw tiles keep the folder of the service before (OSM here).
    EXPECT_TRUE(QFile::exists(CachedPath(3, 5, 12)));
    EXPECT_EQ(Server.RequestCount(), 0);
}
