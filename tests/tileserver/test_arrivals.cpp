// Tiles that arrive whole are kept, whatever the view does between their
// download and the tick that takes them.
#include "TileTestSupport.h"

#include <QDir>
#include <QFile>
#include <functional>

namespace {

const QColor ArrivalBlue(40, 90, 210);

} // namespace

class TileArrivalTest : public TileServerTest {
protected:
    FakeClock Clock;
};

// A zoom change empties the threads' queues (their tiles are no longer on
// screen), but a tile already downloaded and waiting in the received list
// cost a request: it reaches the disk cache (and the memory cache when it
// is still of the zoom shown).
TEST_F(TileArrivalTest, ATileWaitingInTheReceivedListOutlivesAClearingOfTheThreads)
{
    struct Case {
        const char* Name;
        int32_t X;
        // What happens after the tile is delivered and before it is taken.
        std::function<void()> Between;
        // The tile is of the zoom shown when it is taken.
        bool Shown;
    };
    const std::vector<Case> cases = {
        { "zoom change", 3,
            [&] {
                // The first tile of the new zoom (on thread C, which sleeps).
                Tiles->DrawTile(true, 2, 2, 13, 256, Tiles->DirectLoadLocalTile());
                Tiles->ClearThread(); // as the map does when its zoom changes
            },
            false },
        { "threads cleared", 5, [&] { Tiles->ClearThread(); }, true },
        { "active threads cancelled", 7, [&] { Tiles->CancelActiveThread(); }, true },
        // A paused map's server keeps no tile in memory, and says nothing.
        { "paused", 9,
            [&] {
                Tiles->setPause(true);
                Tiles->CancelActiveThread();
                const size_t reports = Reports.size();
                TakeAll();
                EXPECT_EQ(Reports.size(), reports);
                Tiles->setPause(false);
            },
            false },
    };
    const QByteArray picture = MakeTilePicture("PNG", ArrivalBlue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = Server.RequestCount();
        // Asked as a paint of zoom 12 does.
        ASSERT_TRUE(Download({ { TTileKey { 12, c.X, 5 }, picture } }));
        c.Between();
        TakeAll();
        EXPECT_EQ(Server.RequestCount(), before + 1);
        EXPECT_EQ(ReadFileBytes(CachedPath(c.X, 5, 12)), picture);
        EXPECT_EQ(IsCached(c.X, 5, 12), c.Shown);
        // Asked again, the tile is not downloaded a second time.
        Tiles->ClearThread();
        Ask(c.X, 5, 12);
        EXPECT_TRUE(Tiles->TileOK());
        EXPECT_EQ(Server.RequestCount(), before + 1);
    }
}

// A failure the threads recorded is not forgotten with their queues: the
// tile still waits out its delay instead of being asked again at once.
TEST_F(TileArrivalTest, AFailureRecordedBeforeTheThreadsAreClearedStillWaitsItsDelay)
{
    ServeTile(3, 5, 12, MakeTilePicture("PNG", ArrivalBlue), 404);
    const int before = Server.RequestCount();
    Ask(3, 5, 12);
    ASSERT_TRUE(WaitForDownloads(before + 1));
    Tiles->ClearThread();
    Tiles->CheckForTiles();
    EXPECT_EQ(Tiles->Backoff().Failures(TTileKey { 12, 3, 5 }), 1);
    Ask(3, 5, 12);
    EXPECT_EQ(Tiles->DrawTile(true, 3, 5, 12, 256, Tiles->DirectLoadLocalTile()).State, TTileState::Waiting);
    EXPECT_EQ(Server.RequestCount(), before + 1);
}

// A service's disk folder carries no other service's style: after the
// vector service (whose builder keeps the layer list of each zoom in the
// style) or CloudMade, OpenStreetMap tiles go to "OSM", so a tile cached once
// is read from disk however often the services are switched.
TEST_F(TileArrivalTest, AServiceSwitchedToCachesInItsOwnFolderWhateverCameBefore)
{
    struct Case {
        const char* Name;
        // Shows the service that comes before OpenStreetMap.
        std::function<void()> Before;
    };
    const std::vector<Case> cases = {
        { "vector service, a tile of zoom 18 asked",
            [&] {
                Tiles->SetTileServer(tsVectorMapZen);
                Tiles->GetTileUrl(3, 5, 18);
            } },
        { "vector service, nothing asked", [&] { Tiles->SetTileServer(tsVectorMapZen); } },
        { "CloudMade", [&] { Tiles->SetTileServer(tsCloudMade); } },
    };
    const QByteArray picture = MakeTilePicture("PNG", ArrivalBlue);
    ServeTile(3, 5, 18, picture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Before();
        Tiles->SetTileServer(tsOSM);
        EXPECT_EQ(TileCacheFolderName(Tiles->TileServerInfo().Name, Tiles->TileServerInfo().Style, false), "OSM");
        PaintAndSettle(3, 5, 18);
        EXPECT_TRUE(Draw(true, 3, 5, 18, TRectF { 0, 0, 256, 256 }).Drawn());
    }
    // Downloaded once, then read from the disk each time.
    EXPECT_EQ(Server.RequestCount(), 1);
    EXPECT_EQ(ReadFileBytes(CachedPath(3, 5, 18)), picture);
    EXPECT_EQ(QDir(CacheDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList { QStringLiteral("OSM") });
}
