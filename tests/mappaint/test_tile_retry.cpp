// A failed tile is asked again when its delay ends, with nobody touching the
// map: the map's own tick paints once at the earliest end of a delay, and
// does not paint while the tiles wait.
#include "PaintTestSupport.h"

#include <atomic>
#include <cstdio>

class TileRetryTest : public PaintTest {
protected:
    // The 50 ms timer's round as the running program makes it: the tick,
    // the paint it asked for, and the 16 ms tick that takes a tile.
    void Round50()
    {
        Clock->Step(50);
        Map->MainTick();
        if (!Map->ValidMap())
            Map->Redraw();
        Map->PumpTick();
    }
};

TEST_F(TileRetryTest, AFailedTileIsAskedAgainWhenItsDelayEndsWithoutInput)
{
    std::atomic<bool> up { false };
    Server.SetHandler([&up](const std::string& path, const std::string&) {
        LoopbackServer::Route route;
        int z = 0, x = 0, y = 0;
        if (!up || std::sscanf(path.c_str(), "/%d/%d/%d.png", &z, &x, &y) != 3) {
            route.Status = 503;
            route.Body = "<html>down</html>";
            return route;
        }
        route.Body = TilePng(TileColour(x, y, z));
        return route;
    });
    ShowMap(256, 256);
    Map->setLowTileServer(tsNone);
    // Two paints ask for the slots and wake the threads; every answer fails.
    Map->Redraw();
    Map->Redraw();
    ASSERT_TRUE(PumpUntil([&] { return Server.RequestCount() > 0 && ServerIdle(Map->MapServer()); }));
    // The next paint finds them waiting out their delay.
    Map->Redraw();
    ASSERT_GT(Map->RequestTiles(), 0);
    ASSERT_EQ(Map->DrawTiles(), 0);
    ASSERT_GT(Map->MapServer()->Backoff().Count(), 0);
    up = true;
    const int asked = Server.RequestCount();
    // While they wait, the ticks neither paint nor ask.
    for (int i = 0; i < 18; ++i) {
        Round50();
        Map->MainTick();
        EXPECT_TRUE(Map->ValidMap()) << i;
    }
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(Server.RequestCount(), asked);
    // The delay ends: the ticks alone bring every tile.
    EXPECT_TRUE(PumpUntil([&] {
        Round50();
        return Map->RequestTiles() > 0 && Map->DrawTiles() == Map->RequestTiles();
    }));
    EXPECT_GT(Server.RequestCount(), asked);
}
