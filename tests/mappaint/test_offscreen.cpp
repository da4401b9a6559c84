// Off-screen renders: requests by centre, box and radius drawn by hidden
// maps, served in order, cancelled, timed out, and refused when they cannot
// be drawn; served by the owning map's every tick, also while it moves, and
// delivered to a handler that may free the map; the waiting line and the
// progress measure from tables.
#include "OffScreenTestSupport.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <stdexcept>

TEST_F(OffScreen, ThreeRequestsAreServedInTheOrderGiven)
{
    Shots->ScreenShot(48.85, 2.35, 4, QStringLiteral("centre"));
    Shots->ScreenShot(50.0, 10.0, 40.0, -5.0, QStringLiteral("bounds"));
    Shots->ScreenShot(40.0, -3.0, 900.0, QStringLiteral("radius"));
    EXPECT_EQ(Shots->Count(), 1);
    EXPECT_EQ(Shots->Waiting(), 2);
    ASSERT_TRUE(TickUntilDelivered(3));
    EXPECT_EQ(Delivered[0].Name, "centre");
    EXPECT_EQ(Delivered[1].Name, "bounds");
    EXPECT_EQ(Delivered[2].Name, "radius");
    // One hidden map served all three and is back in the pool.
    EXPECT_EQ(Shots->Pooled(), 1);
    EXPECT_EQ(Map->ViewCount(), 0);
    // The centre render shows the tile under its centre at its zoom.
    const QImage& centre = Delivered[0].Picture;
    ASSERT_EQ(centre.size(), QSize(400, 300));
    const TPoint tile = OffScreenTileOf(48.85, 2.35, 4);
    EXPECT_TRUE(SameColour(centre.pixelColor(200, 150), TileColour(tile.X, tile.Y, 4)))
        << centre.pixelColor(200, 150).name().toStdString();
    for (const OffScreenDelivery& d : Delivered) {
        EXPECT_EQ(d.Picture.size(), QSize(400, 300)) << d.Name.toStdString();
        EXPECT_TRUE(d.Picture.save(TestOutputDir() + "/offscreen_cache_" + d.Name + ".png"));
    }
}

TEST_F(OffScreen, ANameHoldingBarsComesBackUnchanged)
{
    Shots->ScreenShot(48.85, 2.35, 3, QStringLiteral("first"));
    Shots->ScreenShot(48.85, 2.35, 3, QStringLiteral("a|b||c|"));
    ASSERT_TRUE(TickUntilDelivered(2));
    EXPECT_EQ(Delivered[1].Name, "a|b||c|");
}

TEST_F(OffScreen, ACancelAdvancesTheQueueAndARenderThatNeverCompletesTimesOut)
{
    // Tiles of zoom 6 are neither cached nor served: these renders never complete.
    LoopbackServer::Route stall;
    stall.Stall = true;
    stall.Body = TilePng(Qt::red);
    Server.SetHandler([stall](const std::string&, const std::string&) { return stall; });
    Shots->ScreenShot(10.0, 10.0, 6, QStringLiteral("r1"));
    Shots->ScreenShot(20.0, 20.0, 6, QStringLiteral("r2"));
    Shots->ScreenShot(30.0, 30.0, 6, QStringLiteral("r3"));
    ASSERT_EQ(Shots->Count(), 1);
    EXPECT_EQ(Shots->ActiveMap(0)->objectName(), "r1");
    EXPECT_EQ(Map->ViewCount(), 1);
    // Cancelled: back to the pool; the next request starts at the next tick.
    Shots->Cancel(QStringLiteral("r1"));
    EXPECT_EQ(Shots->Count(), 0);
    EXPECT_EQ(Shots->Pooled(), 1);
    EXPECT_EQ(Map->ViewCount(), 0);
    Tick();
    ASSERT_EQ(Shots->Count(), 1);
    EXPECT_EQ(Shots->ActiveMap(0)->objectName(), "r2");
    EXPECT_EQ(Shots->Pooled(), 0);
    EXPECT_EQ(Shots->Waiting(), 1);
    // r2 never completes: still there just before its time-out, gone at it.
    Tick(Shots->TimeOut() - 1);
    EXPECT_EQ(Shots->ActiveMap(0)->objectName(), "r2");
    EXPECT_LT(Shots->Progress(0), 100);
    Tick(1);
    ASSERT_EQ(Shots->Count(), 1);
    EXPECT_EQ(Shots->ActiveMap(0)->objectName(), "r3");
    EXPECT_TRUE(Delivered.empty());
    // Cancels that find nothing do nothing.
    Shots->Cancel(QStringLiteral("unknown"));
    Shots->Cancel(5);
    Shots->Cancel(-1);
    EXPECT_EQ(Shots->Count(), 1);
    Shots->Cancel(0);
    Shots->Cancel(0);
    EXPECT_EQ(Shots->Count(), 0);
    EXPECT_EQ(Shots->Progress(0), 0);
    EXPECT_EQ(Shots->Progress(QStringLiteral("r3")), 0);
}

TEST_F(OffScreen, RequestsThatCannotBeDrawnAreRefused)
{
    const double nan = std::nan("");
    const double inf = INFINITY;
    struct TCase {
        const char* Name;
        std::function<void()> Ask;
    };
    const TCase cases[] = {
        { "centre NaN", [&] { Shots->ScreenShot(nan, 2.0, 4, QStringLiteral("x")); } },
        { "centre infinite", [&] { Shots->ScreenShot(48.0, inf, 4, QStringLiteral("x")); } },
        { "centre off the globe", [&] { Shots->ScreenShot(100.0, 2.0, 4, QStringLiteral("x")); } },
        { "zoom negative", [&] { Shots->ScreenShot(48.0, 2.0, -1, QStringLiteral("x")); } },
        { "zoom past a byte", [&] { Shots->ScreenShot(48.0, 2.0, 256, QStringLiteral("x")); } },
        { "box NaN", [&] { Shots->ScreenShot(50.0, nan, 40.0, -5.0, QStringLiteral("x")); } },
        { "box without extent", [&] { Shots->ScreenShot(50.0, 5.0, 50.0, 5.0, QStringLiteral("x")); } },
        { "radius zero", [&] { Shots->ScreenShot(40.0, -3.0, 0.0, QStringLiteral("x")); } },
        { "radius negative", [&] { Shots->ScreenShot(40.0, -3.0, -5.0, QStringLiteral("x")); } },
        { "radius NaN", [&] { Shots->ScreenShot(40.0, -3.0, nan, QStringLiteral("x")); } },
    };
    for (const TCase& c : cases) {
        c.Ask();
        EXPECT_EQ(Shots->Count(), 0) << c.Name;
        EXPECT_EQ(Shots->Waiting(), 0) << c.Name;
    }
    Tick();
    EXPECT_TRUE(Delivered.empty());
}

TEST_F(OffScreen, SidesAreKeptBetweenOneAnd8192)
{
    const struct {
        int32_t Asked;
        int32_t Stored;
    } cases[] = { { 10000, 8192 }, { 8192, 8192 }, { 640, 640 }, { 1, 1 }, { 0, 1 }, { -5, 1 } };
    for (const auto& c : cases) {
        Shots->setWidth(c.Asked);
        Shots->setHeight(c.Asked);
        EXPECT_EQ(Shots->Width(), c.Stored) << c.Asked;
        EXPECT_EQ(Shots->Height(), c.Stored) << c.Asked;
    }
    // The smallest render still completes with a picture of its size.
    Shots->setWidth(0);
    Shots->setHeight(-3);
    Shots->ScreenShot(48.85, 2.35, 3, QStringLiteral("tiny"));
    ASSERT_TRUE(TickUntilDelivered(1));
    EXPECT_EQ(Delivered[0].Picture.size(), QSize(1, 1));
}

TEST_F(OffScreen, FreeingTheOwningMapDuringARenderEndsIt)
{
    LoopbackServer::Route stall;
    stall.Stall = true;
    Server.SetHandler([stall](const std::string&, const std::string&) { return stall; });
    Shots->ScreenShot(10.0, 10.0, 6, QStringLiteral("r1"));
    Shots->ScreenShot(20.0, 20.0, 6, QStringLiteral("r2"));
    Tick();
    Watchdog watchdog(20000, "freeing a map with an off-screen render under way");
    Window.reset();
    Map = nullptr;
    EXPECT_TRUE(PumpQueuedCalls());
    EXPECT_TRUE(Delivered.empty());
}

TEST_F(OffScreen, TheDeliveryMayFreeTheOwningMapOrItsParent)
{
    // Driven by the owning map's ticks, which the test calls (its timers
    // have no handler): the tick that delivers must touch nothing of the map
    // once the application's handler returns.
    for (const bool parent : { false, true }) {
        SCOPED_TRACE(parent ? "parent" : "map");
        ShowOwner();
        Map->setuseExternControlIDLE(true);
        bool freed = false;
        Shots->OnScreenShot = [&](const QString&, QImage picture) {
            EXPECT_EQ(picture.size(), QSize(400, 300));
            freed = true;
            if (parent)
                Window.reset();
            else
                delete Map;
            Map = nullptr;
            Shots = nullptr;
        };
        Shots->ScreenShot(48.85, 2.35, 4, QStringLiteral("free"));
        ASSERT_TRUE(PumpUntil([&] {
            Clock->Step(50);
            Map->CallTimers();
            return freed;
        }));
        EXPECT_TRUE(PumpQueuedCalls());
        EXPECT_EQ(Window == nullptr, parent);
    }
}

TEST_F(OffScreen, AHandlerThatThrowsLeavesTheNextRendersServed)
{
    Map->setuseExternControlIDLE(true);
    int delivered = 0;
    Shots->OnScreenShot = [&](const QString& name, QImage) {
        ++delivered;
        if (name == QLatin1String("throws"))
            throw std::runtime_error("the application's handler failed");
    };
    Shots->ScreenShot(48.85, 2.35, 4, QStringLiteral("throws"));
    Shots->ScreenShot(48.85, 2.35, 4, QStringLiteral("next"));
    int thrown = 0;
    EXPECT_TRUE(PumpUntil([&] {
        Clock->Step(50);
        try {
            Map->CallTimers();
        } catch (const std::runtime_error&) {
            ++thrown; // the timer of the running program logs it and goes on
        }
        return delivered == 2;
    })) << delivered
        << " delivered";
    EXPECT_EQ(thrown, 1);
}

// A car drives on the owning map at 100 km/h: every 50 ms tick of the map
// moves it at least a metre, so every tick repaints the map.
void OffScreenDriveACar(TMapInternals& map)
{
    TQVShapes* shapes = map.Shapes();
    const TLatLng at = map.Center();
    TQVShapeMarker* car = shapes->Markers()->getMarker(shapes->Markers()->Add(at.Lat, at.Lng));
    auto drive = std::make_unique<TQVAnimationMoveToDirection>(100, 90);
    TQVAnimationMoveToDirection* started = drive.get();
    car->setAnimation(std::move(drive));
    started->Start();
    // The paint lists the groups the tick steps.
    map.Redraw();
}

TEST_F(OffScreen, RendersAreServedWhileTheOwningMapMoves)
{
    // Only the ticks the test calls run, 50 ms apart as the timer's.
    Map->setuseExternControlIDLE(true);
    // Zoom 8: the car stays in view for hours of the fake clock.
    Map->setZoom(8);
    OffScreenDriveACar(*Map);
    int paints = 0;
    TNativeMapObserver observer;
    observer.setOnMapPaint([&paints](TObject*) { ++paints; });
    Map->Attach(&observer);
    struct TDetach {
        TMapInternals* Map;
        TNativeMapObserver* Observer;
        ~TDetach() { Map->Detach(Observer); }
    } detach { Map, &observer };
    // A tick, then the paint it asked for.
    const auto tick = [this] {
        Clock->Step(50);
        Map->CallTimers();
        QCoreApplication::processEvents();
    };
    // From the disk cache: delivered, the map repainting all along.
    Shots->setTimeOut(3600000);
    Shots->ScreenShot(48.85, 2.35, 4, QStringLiteral("cached"));
    int ticks = 0;
    ASSERT_TRUE(PumpUntil([&] {
        tick();
        ++ticks;
        return !Delivered.empty();
    })) << paints
        << " paints in " << ticks << " ticks";
    EXPECT_EQ(Delivered[0].Name, "cached");
    EXPECT_GE(paints, ticks / 2);
    // Tiles that never come: cancelled at its time-out, though the map
    // moves in every tick.
    LoopbackServer::Route stall;
    stall.Stall = true;
    Server.SetHandler([stall](const std::string&, const std::string&) { return stall; });
    Shots->setTimeOut(30000);
    Shots->ScreenShot(10.0, 10.0, 6, QStringLiteral("stalled"));
    ASSERT_EQ(Shots->Count(), 1);
    for (uint32_t ms = 0; ms < 30000 - 50; ms += 50)
        tick();
    EXPECT_EQ(Shots->Count(), 1);
    paints = 0;
    for (uint32_t ms = 0; ms < 5000; ms += 50)
        tick();
    EXPECT_EQ(Shots->Count(), 0);
    EXPECT_EQ(Delivered.size(), 1u);
    EXPECT_GT(paints, 50);
}

// Renders against a loopback tile server on the real clock, driven by the
// owning map's own timer.
class OffScreenRoad : public PaintTest {
protected:
    OffScreenRoad() { UseFakeClock = false; }
};

TEST_F(OffScreenRoad, RendersByCentreBoundsAndRadiusIntoPictures)
{
    ServeColourTiles();
    ShowMap(320, 240);
    TQVOffScreenScreenShot* shots = Map->ScreenShots();
    shots->setWidth(512);
    shots->setHeight(384);
    std::vector<OffScreenDelivery> delivered;
    shots->OnScreenShot = [&](const QString& name, QImage picture) { delivered.push_back({ name, picture }); };
    shots->ScreenShot(48.85, 2.35, 5, QStringLiteral("centre"));
    shots->ScreenShot(52.0, 14.0, 46.0, 0.0, QStringLiteral("bounds"));
    shots->ScreenShot(41.9, 12.5, 150.0, QStringLiteral("radius"));
    ASSERT_TRUE(PumpUntil([&] { return delivered.size() == 3; }, 60000)) << delivered.size();
    const char* names[] = { "centre", "bounds", "radius" };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(delivered[i].Name, names[i]);
        const QImage& picture = delivered[i].Picture;
        ASSERT_EQ(picture.size(), QSize(512, 384)) << names[i];
        EXPECT_TRUE(picture.save(TestOutputDir() + "/offscreen_" + names[i] + ".png")) << names[i];
        // Every probed pixel shows a served tile, not the empty colour.
        const QColor middle = picture.pixelColor(256, 192);
        EXPECT_NE(middle.rgb(), QColor(0xFFD3D3D3).rgb()) << names[i];
    }
    const TPoint tile = OffScreenTileOf(48.85, 2.35, 5);
    EXPECT_TRUE(SameColour(delivered[0].Picture.pixelColor(256, 192), TileColour(tile.X, tile.Y, 5)));
    EXPECT_EQ(shots->Pooled(), 1);
}

// ---------------------------------------------------------------- tables

TEST(OffScreenRequests, WaitingLinesReadBackWhateverTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const TOffScreenRequest requests[] = {
        { TOffScreenKind::Center, 48.85, 2.35, 0, 0, 17, QStringLiteral("plain") },
        { TOffScreenKind::Bounds, 50.5, 10.25, -40.125, -5.5, 0, QStringLiteral("a|b|") },
        { TOffScreenKind::Radius, -33.9, 151.2, 12.5, 0, 0, QString() },
    };
    const char* lines[] = { "1|48.85|2.35|17|plain", "2|50.5|10.25|-40.125|-5.5|a|b|", "3|-33.9|151.2|12.5|" };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(OffScreenRequests::Line(requests[i]), lines[i]);
        const auto back = OffScreenRequests::Parse(QString::fromLatin1(lines[i]));
        ASSERT_TRUE(back.has_value()) << lines[i];
        EXPECT_EQ(back->Kind, requests[i].Kind);
        EXPECT_DOUBLE_EQ(back->A, requests[i].A);
        EXPECT_DOUBLE_EQ(back->B, requests[i].B);
        EXPECT_DOUBLE_EQ(back->C, requests[i].C);
        EXPECT_DOUBLE_EQ(back->D, requests[i].D);
        EXPECT_EQ(back->Zoom, requests[i].Zoom);
        EXPECT_EQ(back->Name, requests[i].Name);
    }
    QLocale::setDefault(saved);
    // Commas, bad and missing numbers, unknown kinds.
    const auto comma = OffScreenRequests::Parse(QStringLiteral("3|48,85|x||name"));
    ASSERT_TRUE(comma.has_value());
    EXPECT_DOUBLE_EQ(comma->A, 48.85);
    EXPECT_EQ(comma->B, -1);
    EXPECT_EQ(comma->C, -1);
    EXPECT_EQ(comma->Name, "name");
    EXPECT_FALSE(OffScreenRequests::Valid(*comma));
    const auto shortLine = OffScreenRequests::Parse(QStringLiteral("1|5"));
    ASSERT_TRUE(shortLine.has_value());
    EXPECT_EQ(shortLine->B, -1);
    EXPECT_EQ(shortLine->Name, "");
    for (const char* bad : { "", "0|1|2|3|n", "4|1|2|3|n", "x|1|2|3" })
        EXPECT_FALSE(OffScreenRequests::Parse(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(OffScreenRequests, ProgressIsDrawnOverRequested)
{
    const struct {
        int32_t Requested, Drawn, Percent;
    } cases[] = { { 0, 0, 0 }, { 0, 5, 0 }, { -3, 1, 0 }, { 10, 0, 0 }, { 10, 5, 50 }, { 3, 1, 33 }, { 3, 2, 67 },
        { 8, 1, 12 }, { 10, 10, 100 }, { 10, 12, 100 } };
    for (const auto& c : cases)
        EXPECT_EQ(OffScreenRequests::Progress(c.Requested, c.Drawn), c.Percent) << c.Requested << " " << c.Drawn;
}
