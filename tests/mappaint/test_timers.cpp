// The timer handlers and the animations they drive, on the fake clock: every
// tick is called by the test.
#include "PaintTestSupport.h"

#include <gtest/gtest.h>

class TimerTest : public PaintTest {
protected:
    // Shows the map with every tile of the view in memory, so each frame is
    // complete and leaves no last action behind.
    void ShowRestingMap()
    {
        ShowMap();
        FillMemoryCache(Map->Zoom());
        Map->Redraw();
        ASSERT_EQ(Map->DrawTiles(), Map->RequestTiles());
        ASSERT_EQ(Map->LastAction(), laNone);
    }
    // One 50 ms round as the running program makes it: the tick, then the
    // paint it asked for.
    void Round50()
    {
        Clock->Step(50);
        Map->MainTick();
        if (!Map->ValidMap())
            Map->Redraw();
    }
};

namespace {

TEST_F(TimerTest, RepaintRequestsBecomeOneRepaint)
{
    ShowRestingMap();
    Map->RequestRepaint();
    Map->RequestRepaint();
    Map->RequestRepaint();
    ASSERT_TRUE(Map->ValidMap());
    Clock->Step(50);
    Map->MainTick();
    EXPECT_EQ(Map->DoRepaint(), 0);
    EXPECT_FALSE(Map->ValidMap());
    Map->Redraw();
    Clock->Step(50);
    Map->MainTick();
    EXPECT_TRUE(Map->ValidMap()); // nothing asked: no repaint
}

TEST_F(TimerTest, NoTickWorkWhileThePausedMapRests)
{
    ShowRestingMap();
    Map->setActive(false);
    Map->RequestRepaint();
    const int32_t asked = Map->DoRepaint();
    Clock->Step(50);
    Map->MainTick();
    EXPECT_EQ(Map->DoRepaint(), asked);
    Map->setActive(true);
    Clock->Step(50);
    Map->MainTick();
    EXPECT_EQ(Map->DoRepaint(), 0);
}

TEST_F(TimerTest, ZoomInEffectGrowsTheTilesThenTakesTheLevelAroundTheAnchor)
{
    ShowRestingMap();
    const TLatLng start = Map->Center();
    const TLatLng anchor = Map->FromXYToLatLng(500, 300);
    Map->CallZoomAround(anchor, Map->Zoom() + 1);
    ASSERT_EQ(Map->MapAnimation(), maZoom);
    EXPECT_EQ(Map->Zoom(), 14);
    // 256 -> 384 in 500 ms; each step adds the increment of the whole
    // elapsed time to the size reached so far.
    const int32_t sizes[] = { 269, 295, 333 };
    for (int32_t size : sizes) {
        Round50();
        EXPECT_EQ(Map->TileSize(), size);
        EXPECT_EQ(Map->Zoom(), 14);
    }
    Round50();
    EXPECT_EQ(Map->MapAnimation(), maNone);
    EXPECT_EQ(Map->Zoom(), 15);
    EXPECT_EQ(Map->TileSize(), 256);
    EXPECT_DOUBLE_EQ(Map->Latitude(), start.Lat + (anchor.Lat - start.Lat) / 2);
    EXPECT_DOUBLE_EQ(Map->Longitude(), start.Lng + (anchor.Lng - start.Lng) / 2);
}

TEST_F(TimerTest, ZoomOutEffectShrinksTheTilesThenTakesTheLevel)
{
    ShowRestingMap();
    const TLatLng start = Map->Center();
    const TLatLng anchor = Map->FromXYToLatLng(100, 100);
    Map->CallZoomAround(anchor, Map->Zoom() - 1);
    ASSERT_EQ(Map->MapAnimation(), maZoom);
    const int32_t sizes[] = { 243, 217, 179 };
    for (int32_t size : sizes) {
        Round50();
        EXPECT_EQ(Map->TileSize(), size);
    }
    Round50();
    EXPECT_EQ(Map->MapAnimation(), maNone);
    EXPECT_EQ(Map->Zoom(), 13);
    EXPECT_EQ(Map->TileSize(), 256);
    EXPECT_DOUBLE_EQ(Map->Latitude(), start.Lat - (anchor.Lat - start.Lat));
    EXPECT_DOUBLE_EQ(Map->Longitude(), start.Lng - (anchor.Lng - start.Lng));
}

TEST_F(TimerTest, PanWithinTheViewTakesItsTimeInStepsOfMoreThanFiftyMs)
{
    ShowRestingMap();
    const TLatLng start = Map->Center();
    const TLatLng target = Map->FromXYToLatLng(320 + 200, 240 + 100);
    Map->PanTo(target.Lat, target.Lng);
    ASSERT_EQ(Map->MapAnimation(), maPan);
    Clock->Step(30);
    Map->MainTick();
    EXPECT_DOUBLE_EQ(Map->Latitude(), start.Lat); // 30 ms: too soon
    Clock->Step(30);
    Map->MainTick();
    EXPECT_NEAR(Map->Latitude(), start.Lat + (target.Lat - start.Lat) * 60 / 250, 1e-12);
    int rounds = 0;
    while (Map->MapAnimation() == maPan && rounds++ < 20)
        Round50();
    EXPECT_EQ(Map->MapAnimation(), maNone);
    EXPECT_DOUBLE_EQ(Map->Latitude(), target.Lat);
    EXPECT_DOUBLE_EQ(Map->Longitude(), target.Lng);
    EXPECT_LE(rounds, 5);
}

TEST_F(TimerTest, PanFartherThanTheViewJumps)
{
    ShowRestingMap();
    const TLatLng target = Map->FromXYToLatLng(320 + 700, 240);
    Map->PanTo(target.Lat, target.Lng);
    EXPECT_EQ(Map->MapAnimation(), maNone);
    EXPECT_DOUBLE_EQ(Map->Longitude(), target.Lng);
}

TEST_F(TimerTest, PanDuringAZoomInFinishesTheZoomFirst)
{
    ShowRestingMap();
    const TLatLng start = Map->Center();
    const TLatLng anchor = Map->FromXYToLatLng(400, 200);
    Map->CallZoomAround(anchor, 15);
    Round50();
    ASSERT_EQ(Map->MapAnimation(), maZoom);
    const TLatLng target = Map->FromXYToLatLng(330, 250);
    Map->PanTo(target.Lat, target.Lng);
    EXPECT_EQ(Map->Zoom(), 15);
    EXPECT_EQ(Map->TileSize(), 256);
    EXPECT_EQ(Map->MapAnimation(), maPan);
    EXPECT_DOUBLE_EQ(Map->Latitude(), start.Lat + (anchor.Lat - start.Lat) / 2);
}

TEST_F(TimerTest, RotationAnimationAcceleratesAndEndsExactlyAtTheTarget)
{
    ShowRestingMap();
    Map->AnimRotationAngleTo(90);
    EXPECT_EQ(Map->IncAngle(), 23); // a quarter of 90 rounds half to even (22), plus 1
    double last = 0;
    int ticks = 0;
    while (Map->AnimAngle() && ticks++ < 200) {
        Clock->Step(17);
        Map->PumpTick();
        EXPECT_GE(Map->RotationAngle(), last);
        EXPECT_LE(Map->RotationAngle(), 90);
        last = Map->RotationAngle();
    }
    EXPECT_FALSE(Map->AnimAngle());
    EXPECT_EQ(Map->RotationAngle(), 90);
    Map->AnimRotationAngleTo(-45);
    EXPECT_EQ(Map->IncAngle(), -35); // a quarter of 135 rounds to 34, plus 1, turning back
    ticks = 0;
    while (Map->AnimAngle() && ticks++ < 200) {
        Clock->Step(17);
        Map->PumpTick();
        EXPECT_GE(Map->RotationAngle(), -45);
    }
    EXPECT_EQ(Map->RotationAngle(), -45);
}

TEST_F(TimerTest, CoastingSlowsDownAndEndsWithOneEndOfMove)
{
    ShowRestingMap();
    TNativeMapObserver observer;
    int moves = 0, ends = 0;
    observer.setOnMapMove([&](TObject*) { ++moves; });
    observer.setOnMapEndMove([&](TObject*) { ++ends; });
    Map->Attach(&observer);
    const int32_t x0 = Map->X();
    Map->StartCoasting(TPoint { 20, 0 }, 100);
    std::vector<int32_t> steps;
    int rounds = 0;
    while (Map->Speed() > 0 && rounds++ < 50) {
        const int32_t before = Map->X();
        Round50();
        steps.push_back(Map->X() - before);
    }
    ASSERT_EQ(Map->Speed(), 0);
    // 20 px per 100 ms, then slower each step, until a step rounds to 0.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], 10);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_LE(steps[i], steps[i - 1]);
    EXPECT_EQ(steps.back(), 0);
    EXPECT_GT(Map->X(), x0);
    EXPECT_GT(moves, 0);
    EXPECT_EQ(ends, 1);
    Round50();
    Map->RequestRepaint();
    Round50();
    EXPECT_EQ(ends, 1);
    Map->Detach(&observer);
}

TEST_F(TimerTest, PinchStepsScaleTheTilesAndTakeALevelOncePassed)
{
    ShowRestingMap();
    TLatLng start = Map->Center();
    const TLatLng first = start;
    const TLatLng anchor = Map->FromXYToLatLng(420, 300);
    EXPECT_FALSE(Map->CallPinchZoomStep(256, 300, start, anchor, 15, 384));
    EXPECT_EQ(Map->TileSize(), 300);
    EXPECT_EQ(Map->Zoom(), 14);
    EXPECT_TRUE(Map->CallPinchZoomStep(256, 390, start, anchor, 15, 384));
    EXPECT_EQ(Map->Zoom(), 15);
    EXPECT_DOUBLE_EQ(Map->Latitude(), (first.Lat + anchor.Lat) / 2);
    EXPECT_DOUBLE_EQ(start.Lat, Map->Latitude());

    Map->setTileSize(256);
    TLatLng back = Map->Center();
    const TLatLng from = back;
    EXPECT_FALSE(Map->CallPinchZoomStep(256, 200, back, anchor, 14, 128));
    EXPECT_EQ(Map->TileSize(), 200);
    EXPECT_TRUE(Map->CallPinchZoomStep(256, 128, back, anchor, 14, 128));
    EXPECT_EQ(Map->Zoom(), 14);
    EXPECT_DOUBLE_EQ(Map->Longitude(), from.Lng - (anchor.Lng - from.Lng));
    // Sizes that cannot scale anything change nothing.
    EXPECT_FALSE(Map->CallPinchZoomStep(0, 0, back, anchor, 15, 0));
}

TEST_F(TimerTest, PrechargingOncePerRestingViewAfterItsDelay)
{
    ShowRestingMap();
    ASSERT_GT(Map->Zoom(), Map->LowZoom());
    Clock->Step(50);
    Map->MainTick(); // takes any pending repaint
    Map->Redraw();
    auto lowRequests = [this] {
        int n = 0;
        for (const QString& r : Server.Requests())
            if (r.startsWith(QStringLiteral("GET /10/")))
                ++n;
        return n;
    };
    // The low-resolution pass of those paints asked for the same tiles on
    // the other threads. Forget its jobs, then what those already done left
    // behind (a tile held, or one failed and waiting out its delay: how
    // many depends on how fast the threads ran), so what follows is
    // precharging alone.
    Map->LowMapServer()->ClearThread();
    ASSERT_TRUE(PumpUntil([&] { return ServerIdle(Map->LowMapServer()); }));
    Map->LowMapServer()->ClearCache();
    Server.ClearRequests();
    ASSERT_EQ(Map->DoRepaint(), 0);
    Clock->Step(300);
    Map->MainTick();
    EXPECT_TRUE(Map->PrechargingScreen());
    // Every tile of the window at zoom 10 (all inside the world), one by one
    // on the precharging thread.
    EXPECT_TRUE(PumpUntil([&] { return lowRequests() == 16; }));
    ASSERT_TRUE(PumpUntil([&] { return ServerIdle(Map->LowMapServer()); }));
    EXPECT_EQ(lowRequests(), 16);
    Server.ClearRequests();

    // Resting on: no second precharging (it would queue its jobs at once).
    Clock->Step(300);
    Map->MainTick();
    EXPECT_TRUE(ServerIdle(Map->LowMapServer()));
    EXPECT_EQ(lowRequests(), 0);

    // A bounds notification (any move) allows the next one after the delay.
    // The move goes a few low-resolution tiles away: the tiles that failed
    // above wait behind the server's back-off.
    Map->setCenter(Map->Latitude(), Map->Longitude() + 2.0);
    for (int i = 0; i < 20 && Map->PrechargingScreen(); ++i)
        Map->PumpTick();
    EXPECT_FALSE(Map->PrechargingScreen());
    FillMemoryCache(Map->Zoom());
    Clock->Step(50);
    Map->MainTick();
    Map->Redraw();
    ASSERT_EQ(Map->DrawTiles(), Map->RequestTiles());
    ASSERT_EQ(Map->DoRepaint(), 0);
    Clock->Step(300);
    Map->MainTick();
    EXPECT_TRUE(Map->PrechargingScreen());
    EXPECT_TRUE(PumpUntil([&] { return lowRequests() > 0; }));
}

TEST_F(TimerTest, TileReportsMarkTheGridAndAskForARepaint)
{
    ShowRestingMap();
    const TPoint t = Map->TileAt(320, 240);
    TNativeMapServer* server = Map->MapServer();
    Clock->Step(50);
    Map->MainTick();
    ASSERT_EQ(Map->DoRepaint(), 0);
    server->OnLoadTile()(server, t.X, t.Y, Map->Zoom(), TTileArrival::Asked);
    EXPECT_EQ(Map->Grid()->getTile(t.X, t.Y), TILE_REQUESTED);
    server->OnLoadTile()(server, t.X, t.Y, Map->Zoom(), TTileArrival::Shown);
    EXPECT_EQ(Map->Grid()->getTile(t.X, t.Y), TILE_ARRIVED);
    EXPECT_EQ(Map->DoRepaint(), 2);
    server->OnLoadTile()(server, t.X, t.Y, Map->Zoom() + 1, TTileArrival::Asked); // another zoom
    EXPECT_EQ(Map->DoRepaint(), 2);
}

TEST_F(TimerTest, GroupLoadedWithoutAGroupDoesNothing)
{
    ShowRestingMap();
    ASSERT_TRUE(Map->ValidMap());
    Map->CallGroupLoaded(nullptr);
    EXPECT_TRUE(Map->ValidMap());
    QString name;
    bool finished = false;
    Map->OnLoad = [&](TObject*, const QString& n, bool f) {
        name = n;
        finished = f;
    };
    Map->CallGroupLoaded(Map->Shapes());
    EXPECT_FALSE(Map->ValidMap());
    EXPECT_EQ(name, QString());
    EXPECT_TRUE(finished);
}

} // namespace

// Storing a received tile is cheap (it comes decoded), so one tick takes
// every tile that waits, not one: a view read from the disk cache fills in a
// tick or two instead of a tick per tile.
TEST_F(TimerTest, OneTickTakesEveryWaitingTile)
{
    ServeColourTiles();
    ShowMap();
    Map->Redraw(); // asks for the tiles of the view
    TNativeMapServer* server = Map->MapServer();
    const int32_t asked = Map->RequestTiles();
    ASSERT_GT(asked, 4);
    // The fake clock holds the ticks: the download threads fill the list.
    ASSERT_TRUE(PumpUntil([&] { return server->ReceivedCount() >= asked; }, 20000))
        << server->ReceivedCount() << " of " << asked << ", " << Server.RequestCount() << " requests";
    ASSERT_EQ(server->CacheCount(), 0);
    Map->PumpTick();
    EXPECT_EQ(server->ReceivedCount(), 0);
    EXPECT_EQ(server->CacheCount(), asked);
}
