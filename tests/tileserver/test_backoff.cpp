// A tile road that is a good network citizen: failed tiles wait out a
// growing delay, damaged disk files are replaced, oversized answers are
// refused before anyone decodes them.
#include "TileTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

const QColor BackoffRed(220, 30, 30);
const QColor BackoffGreen(30, 200, 60);

} // namespace

class TileBackoffTest : public TileServerTest {
protected:
    void Paint(int32_t x, int32_t y, int32_t z) { PaintAndSettle(x, y, z); }
    bool Drawn(int32_t x, int32_t y, int32_t z)
    {
        Draw(true, x, y, z, TRectF { 0, 0, 256, 256 });
        return Tiles->TileOK();
    }

    FakeClock Clock;
};

TEST(TTileBackoff, DelayDoublesFromOneSecondUpToFiveMinutes)
{
    const std::vector<std::pair<int32_t, uint32_t>> table = { { 0, 0 }, { 1, 1000 }, { 2, 2000 }, { 3, 4000 },
        { 4, 8000 }, { 8, 128000 }, { 9, 256000 }, { 10, 300000 }, { 40, 300000 }, { 1000, 300000 } };
    for (const auto& [failures, delay] : table)
        EXPECT_EQ(TTileBackoff::DelayMs(failures), delay) << failures;
}

TEST(TTileBackoff, WaitingUntilTheDelayHasPassedAcrossTheClockWrap)
{
    const TTileKey tile { 12, 3, 5 };
    const TTileKey other { 12, 4, 5 };
    for (const uint32_t start : { 5000u, 0xFFFFFF00u }) {
        SCOPED_TRACE(start);
        TTileBackoff backoff;
        EXPECT_FALSE(backoff.Waiting(tile, start));
        backoff.Failed(tile, start);
        EXPECT_TRUE(backoff.Waiting(tile, start));
        EXPECT_TRUE(backoff.Waiting(tile, start + 999));
        EXPECT_FALSE(backoff.Waiting(tile, start + 1000));
        EXPECT_FALSE(backoff.Waiting(other, start));
        backoff.Failed(tile, start + 1000);
        EXPECT_TRUE(backoff.Waiting(tile, start + 2999));
        EXPECT_FALSE(backoff.Waiting(tile, start + 3000));
        EXPECT_EQ(backoff.Failures(tile), 2);
        backoff.Succeeded(tile);
        EXPECT_FALSE(backoff.Waiting(tile, start + 1001));
        EXPECT_EQ(backoff.Failures(tile), 0);
    }
}

TEST(TTileBackoff, ADeadHostDoesNotGrowTheTableWithoutBound)
{
    TTileBackoff backoff;
    uint32_t now = 1000;
    for (int32_t i = 0; i < 3 * TTileBackoff::MaxEntries; ++i) {
        backoff.Failed(TTileKey { 18, i, 0 }, now);
        now += 10;
    }
    EXPECT_LE(backoff.Count(), TTileBackoff::MaxEntries + 1);
    // The newest failures are still waiting.
    EXPECT_TRUE(backoff.Waiting(TTileKey { 18, 3 * TTileBackoff::MaxEntries - 1, 0 }, now));
}

TEST_F(TileBackoffTest, AMissingTileIsAskedAtGrowingIntervalsThenDrawnWhenItComes)
{
    ServeTile(3, 5, 12, MakeTilePicture("PNG", BackoffRed), 404);
    const uint32_t start = Clock.Now();
    std::vector<uint32_t> asked;
    // Paints four times a second for 10 s.
    for (uint32_t t = 0; t <= 10000; t += 250) {
        Clock.Set(start + t);
        const int before = Server.RequestCount();
        Paint(3, 5, 12);
        if (Server.RequestCount() > before)
            asked.push_back(t);
        EXPECT_LE(Server.RequestCount() - before, 1);
        EXPECT_FALSE(Drawn(3, 5, 12)); // waiting or failed: the slot is not drawn
    }
    EXPECT_EQ(asked, (std::vector<uint32_t> { 0, 1000, 3000, 7000 }));
    EXPECT_EQ(Tiles->Backoff().Failures(TTileKey { 12, 3, 5 }), 4);

    // The server has the tile now; the next ask after the delay draws it.
    ServeTile(3, 5, 12, MakeTilePicture("PNG", BackoffGreen));
    Clock.Set(start + 14999);
    Paint(3, 5, 12);
    EXPECT_FALSE(Drawn(3, 5, 12));
    Clock.Set(start + 15000);
    Paint(3, 5, 12);
    EXPECT_TRUE(Drawn(3, 5, 12));
    EXPECT_EQ(Tiles->Backoff().Count(), 0);
    EXPECT_TRUE(QFile::exists(CachedPath(3, 5, 12)));
}

TEST_F(TileBackoffTest, AChangeOfServiceHostOrCacheAsksAgainAtOnce)
{
    ServeTile(3, 5, 12, MakeTilePicture("PNG", BackoffRed), 404);
    struct Case {
        const char* Name;
        std::function<void()> Reset;
    };
    const std::vector<Case> cases = {
        { "service",
            [&] {
                Tiles->SetTileServer(tsOpenCycleMap);
                Tiles->SetTileServer(tsOSM);
            } },
        { "host", [&] { setTileHostSetting(TTileHost::OSM, TileHostSetting(TTileHost::OSM)); } },
        { "cache", [&] { Tiles->ClearCache(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Paint(3, 5, 12);
        Clock.Step(1000);
        Paint(3, 5, 12); // two failures: 2 s to wait
        const int before = Server.RequestCount();
        Paint(3, 5, 12);
        EXPECT_EQ(Server.RequestCount(), before);
        c.Reset();
        Paint(3, 5, 12);
        EXPECT_EQ(Server.RequestCount(), before + 1);
        EXPECT_EQ(Tiles->Backoff().Failures(TTileKey { 12, 3, 5 }), 1);
        Tiles->ClearCache();
    }
}

TEST_F(TileBackoffTest, ADamagedDiskFileIsDeletedAndReplacedByTheDownload)
{
    const QByteArray good = MakeTilePicture("PNG", BackoffGreen);
    ServeTile(3, 5, 12, good);
    ServeTile(5, 5, 12, good);
    // Read at once (a visible tile) and by a thread (an invisible one).
    for (const bool visible : { true, false }) {
        SCOPED_TRACE(visible);
        const int32_t x = visible ? 3 : 5;
        const QString path = CachedPath(x, 5, 12);
        WriteFileBytes(path, good.left(good.size() / 2));
        const int before = Server.RequestCount();
        for (int paint = 0; paint < 3 && Server.RequestCount() == before; ++paint) {
            Ask(x, 5, 12, visible);
            ASSERT_TRUE(WaitForDownloads(before));
            TakeAll();
        }
        EXPECT_EQ(Server.RequestCount(), before + 1); // no back-off for a damaged file
        EXPECT_TRUE(IsCached(x, 5, 12));
        EXPECT_EQ(ReadFileBytes(path), good);
    }
}

TEST_F(TileBackoffTest, AStaleTemporaryFileGoesAtTheNextTrimOfItsFolder)
{
    const QString folder = QFileInfo(CachedPath(3, 5, 12)).path();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString stale = folder + QStringLiteral("/5.4242.part");
    const QString fresh = folder + QStringLiteral("/6.4243.part");
    WriteFileBytes(stale, "half a tile");
    WriteFileBytes(fresh, "a write in progress");
    {
        QFile file(stale);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    ServeTile(3, 5, 12, MakeTilePicture("PNG", BackoffRed));
    Paint(3, 5, 12);
    ASSERT_TRUE(IsCached(3, 5, 12));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(QDir(folder).entryList({ QStringLiteral("*.part") }), QStringList { QStringLiteral("6.4243.part") });
}

TEST_F(TileBackoffTest, OversizedPicturesAndBodiesAreRefusedUndecodedAndWaitTheirDelay)
{
    const QByteArray huge = HugeBlankPng(5700, 5700);
    ASSERT_LT(huge.size(), 64 * 1024);
    ServeTile(3, 5, 12, huge);
    ServeTile(5, 5, 12, QByteArray(9 * 1024 * 1024, 'x'));
    for (const int32_t x : { 3, 5 }) {
        SCOPED_TRACE(x);
        const int64_t decoded = TileDecodeCount();
        const int before = Server.RequestCount();
        Paint(x, 5, 12);
        EXPECT_EQ(Server.RequestCount(), before + 1);
        EXPECT_EQ(TileDecodeCount(), decoded);
        EXPECT_FALSE(IsCached(x, 5, 12));
        EXPECT_FALSE(QFile::exists(CachedPath(x, 5, 12)));
        EXPECT_FALSE(Drawn(x, 5, 12));
        Paint(x, 5, 12);
        EXPECT_EQ(Server.RequestCount(), before + 1);
        Clock.Step(1000);
        Paint(x, 5, 12);
        EXPECT_EQ(Server.RequestCount(), before + 2);
        EXPECT_EQ(TileDecodeCount(), decoded);
    }

    // The same picture in the disk cache is refused unread too, and deleted.
    WriteFileBytes(CachedPath(7, 5, 12), huge);
    const int64_t decoded = TileDecodeCount();
    EXPECT_FALSE(Drawn(7, 5, 12));
    EXPECT_EQ(TileDecodeCount(), decoded);
    EXPECT_FALSE(QFile::exists(CachedPath(7, 5, 12)));
}

TEST_F(TileBackoffTest, ATileWaitingOutItsDelayIsNotReportedSoAnOfflineMapStopsRepainting)
{
    ServeTile(3, 5, 12, MakeTilePicture("PNG", BackoffRed), 404);
    std::vector<int32_t> reports;
    Tiles->setOnLoadTile([&](TObject*, int32_t, int32_t, int32_t, TTileArrival t) { reports.push_back(int32_t(t)); });
    Paint(3, 5, 12); // asked and failed: the tile now waits 1 s
    reports.clear();
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(Drawn(3, 5, 12));
    // Every report asks the map for another frame: none while the tile waits.
    EXPECT_TRUE(reports.empty());
    Clock.Step(1000);
    EXPECT_FALSE(Drawn(3, 5, 12));
    EXPECT_FALSE(reports.empty()); // asked again once the delay has passed
}

TEST(TTileBackoff, AHostBackFromAnOutageEndsEveryDelayButKeepsTheCounts)
{
    const TTileKey a { 12, 3, 5 };
    const TTileKey b { 12, 5, 5 };
    struct Case {
        const char* Name;
        // When b fails and when the host's next whole answer comes, after a's
        // first failure.
        uint32_t BFails;
        uint32_t Answer;
        bool Back;
    };
    const Case cases[] = {
        // Failing for a second or more with no whole answer: the host was down.
        { "an outage", 500, 40000, true },
        { "an outage of exactly the threshold", 0, TTileBackoff::HostDownMs, true },
        // Answers come in between: a tile the host has not got, not an outage.
        { "one missing tile among served ones", 100, 300, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTileBackoff backoff;
        const uint32_t start = 0xFFFFF000u; // across the clock's wrap
        backoff.Failed(a, start);
        backoff.Failed(b, start + c.BFails);
        const uint32_t now = start + c.Answer;
        EXPECT_EQ(backoff.HostAnswered(now), c.Back);
        EXPECT_EQ(backoff.Waiting(a, now), !c.Back && c.Answer < 1000);
        EXPECT_EQ(backoff.Waiting(b, now), !c.Back);
        EXPECT_EQ(backoff.Failures(a), 1);
        // The host has answered: it is not back a second time.
        EXPECT_FALSE(backoff.HostAnswered(now + 5000));
        // A tile that fails again waits longer than before.
        backoff.Failed(a, now);
        EXPECT_EQ(backoff.NotBefore(a), now + 2000);
    }
}

// After an outage the first whole answer of the host fills the rest of the
// view at the next paint, instead of each failed tile waiting out its own
// delay (up to half a minute after a 40 s outage).
TEST_F(TileBackoffTest, TheFirstWholeAnswerOfAHostBackFromAnOutageFillsTheView)
{
    struct Tile {
        int32_t X, Y;
        // When the view first asks for it, after the outage began.
        uint32_t From;
    };
    // Tiles that came into view at different times of a 40 s outage (one on
    // each of threads A, B and C); the last one's 1 s delay ends first after
    // the host is back.
    const std::vector<Tile> tiles = { { 3, 5, 0 }, { 3, 4, 20000 }, { 2, 5, 38000 } };
    const QByteArray good = MakeTilePicture("PNG", BackoffGreen);
    for (const int status : { 404, 503 }) {
        SCOPED_TRACE(status);
        Tiles->ClearCache();
        QDir(CacheDir).removeRecursively();
        for (const Tile& tile : tiles)
            ServeTile(tile.X, tile.Y, 12, good, status);
        const uint32_t start = Clock.Now();
        bool back = false;
        for (uint32_t t = 0; !back && t <= 45000; t += 250) {
            Clock.Set(start + t);
            if (t == 40000)
                for (const Tile& tile : tiles)
                    ServeTile(tile.X, tile.Y, 12, good);
            for (const Tile& tile : tiles)
                if (t >= tile.From)
                    Paint(tile.X, tile.Y, 12);
            back = IsCached(2, 5, 12);
        }
        ASSERT_TRUE(back);
        EXPECT_EQ(Clock.Now() - start, 41000u);
        // The map is told to paint again without waiting for input.
        EXPECT_TRUE(Tiles->RetryDue(Clock.Now()));
        Clock.Step(50);
        for (const Tile& tile : tiles)
            Paint(tile.X, tile.Y, 12);
        for (const Tile& tile : tiles)
            EXPECT_TRUE(Drawn(tile.X, tile.Y, 12)) << tile.X << "," << tile.Y;
        EXPECT_EQ(Tiles->Backoff().Count(), 0);
    }
}
