// Construction defaults, destruction, pausing, observers, keys and scale of
// the map control.
#include "MapTestSupport.h"

#include <QWidget>
#include <gtest/gtest.h>

// Every map built in these tests fetches tiles from the loopback server that answers 404; the
// hosts are restored when the fixture goes.
class MapLifecycle : public ::testing::Test {
protected:
    TLoopbackTileHosts Hosts;
};

namespace {

TEST_F(MapLifecycle, ConstructionDefaults)
{
    TMapInternals map;
    EXPECT_EQ(map.Zoom(), 14);
    EXPECT_EQ(map.MinZoom(), 2);
    EXPECT_EQ(map.MaxZoom(), 18);
    EXPECT_EQ(map.ZoomScaleFactor(), 0);
    EXPECT_EQ(map.TileSize(), 256);
    EXPECT_EQ(map.TilePPI(), 72);
    // Latitude and longitude start at this point, the latter with the binary rounding error it is
    // stored with.
    EXPECT_DOUBLE_EQ(map.Latitude(), 43.232951);
    EXPECT_DOUBLE_EQ(map.Longitude(), 0.0780819999999949);
    // The address gives zoom, then latitude and longitude rounded to six decimals:
    // 0.0780819999999949 becomes 0.078082.
    EXPECT_EQ(map.Url(), QStringLiteral("#14/43.232951/0.078082"));
    EXPECT_EQ(map.TileServer(), tsOSM);
    EXPECT_EQ(map.LowTileServer(), tsOSM);
    EXPECT_EQ(map.MaxLowZoom(), 10);
    EXPECT_EQ(map.MedLowZoom(), 10);
    EXPECT_EQ(map.MinLowZoom(), 5);
    EXPECT_EQ(map.LowZoom(), 10);
    // The low tile size is sixteen tiles of 256 pixels, 4096.
    EXPECT_EQ(map.LowTileSize(), 16 * 256);
    EXPECT_TRUE(map.Active());
    EXPECT_TRUE(map.Draggable());
    EXPECT_TRUE(map.DblClickZoom());
    EXPECT_TRUE(map.MouseWheelZoom());
    EXPECT_FALSE(map.HideShapesWhenZoom());
    EXPECT_FALSE(map.HideShapesWhenWaitingTile());
    EXPECT_TRUE(map.ZoomEffect());
    EXPECT_EQ(map.ZoomEffectDelay(), 500);
    EXPECT_EQ(map.DragRect(), drNone);
    EXPECT_TRUE(map.PrechargingTiles());
    EXPECT_EQ(map.PrechargingTilesDelay(), 250u);
    EXPECT_EQ(map.PrechargingTilesDepth(), 1);
    EXPECT_TRUE(map.InertiaScroll());
    EXPECT_EQ(map.InertiaThreshold(), 16u);
    EXPECT_EQ(map.MaxInertiaSpeed(), 50);
    EXPECT_EQ(map.MaxShapeShowOnMoveMap(), 4000);
    EXPECT_EQ(map.ShapesGroup()->MAxShapesToDraw(), 4000);
    EXPECT_EQ(map.MaxShapesForDirectCenter(), 800000);
    EXPECT_EQ(map.WheelZoomScaleFactorIncrement(), 1);
    EXPECT_EQ(map.ScaleGestureZoom(), 4);
    EXPECT_EQ(map.MouseButtonDragZoom(), mbRight);
    EXPECT_TRUE(map.EnableTouchRotation());
    EXPECT_FALSE(map.OverSizeForRotation());
    EXPECT_TRUE(map.AntiFreezeOnLoad());
    EXPECT_TRUE(map.ShowCopyrightTile());
    EXPECT_EQ(map.CopyrightColor(), 0xFF808080u);
    EXPECT_EQ(map.EmptyTileColor(), 0xFFC0C0C0u);
    EXPECT_EQ(map.TileCacheSize(), 512);
    EXPECT_EQ(map.LowMapServer()->CacheSize(), 512);
    EXPECT_EQ(map.MaxThreadTile(), 16);
    EXPECT_FLOAT_EQ(map.ScaleFactor(), 1.0f);
    EXPECT_FALSE(map.HiRes());
    EXPECT_EQ(map.ViewCount(), 0);
    ASSERT_NE(map.GeoLocalise(), nullptr);
    ASSERT_NE(map.Shapes(), nullptr);
    EXPECT_TRUE(map.Shapes()->Name().isEmpty());
    // The drag-zoom group exists from construction.
    EXPECT_TRUE(map.ShapesGroup()->isExistsShapes(QStringLiteral("_DRAGZOOM_")));
    EXPECT_EQ(map.ShapesCount(), 1); // the hint group's info window
    EXPECT_EQ(map.TopGroupZIndex(), 10001); // the hint group sits at 10000
    EXPECT_NE(map.MainTimer(), nullptr);
    EXPECT_NE(map.PumpTimer(), nullptr);
    EXPECT_EQ(map.MainTimer()->Interval(), 50u);
    EXPECT_EQ(map.PumpTimer()->Interval(), 16u);
    // The tile server and the set of groups share one notify object.
    EXPECT_EQ(map.MapServer()->Notify(), map.ShapesGroup()->Notify());
    // Drawing stays locked until the first paint.
    EXPECT_FALSE(map.CanDraw());
    // A fresh map, never painted, already reports it can close.
    EXPECT_TRUE(map.ReadyToClose());
}

TEST_F(MapLifecycle, FirstPaintAllowsDrawingAndKeepsTheCentre)
{
    TMapInternals map;
    // ShowAndPaint returns whether a paint took place; drawing is unlocked only by it.
    ASSERT_TRUE(map.ShowAndPaint());
    EXPECT_TRUE(map.CanDraw());
    EXPECT_DOUBLE_EQ(map.Latitude(), 43.232951);
    // At zoom 14 the visible corner stays within 0.05 degree of the centre, and the bounds are
    // ordered north-east over south-west.
    EXPECT_NEAR(map.NorthEastLatitude(), 43.232951, 0.05);
    EXPECT_GT(map.NorthEastLatitude(), map.SouthWestLatitude());
    EXPECT_GT(map.NorthEastLongitude(), map.SouthWestLongitude());
    map.LockDraw();
    EXPECT_FALSE(map.CanDraw());
    map.UnlockDraw();
    // One LockDraw against two UnlockDraw calls: the extra one leaves the count at zero instead of
    // going negative, so drawing stays allowed.
    map.UnlockDraw(); // never below 0
    EXPECT_TRUE(map.CanDraw());
}

TEST_F(MapLifecycle, DestructionEndsEveryThreadEvenWithStalledDownloads)
{
    LoopbackServer::Route stall;
    stall.Stall = true;
    // Every request the loopback server receives stalls, so downloads are still in flight when the
    // map goes.
    Hosts.Server().SetHandler([stall](const std::string&, const std::string&) { return stall; });
    // Taken after the fixture's server has started its threads, so only the map's own threads are
    // counted above it.
    int before = ThreadCount();
    {
        TMapInternals map;
        map.setLocalCache(MakeTempDir());
        // Four timers' and servers' threads at least: 2 timers + 2 x 4 downloads.
        EXPECT_GE(ThreadCount(), before + 10);
        // Four neighbouring tiles, x 8000 to 8003, at row 5000 and zoom 14.
        for (int x = 0; x < 4; ++x)
            map.MapServer()->DownLoadTile(8000 + x, 5000, 14);
        // Waiting for two requests makes sure at least two downloads are stuck on the server
        // before the scope ends.
        ASSERT_TRUE(PumpUntil([&] { return Hosts.Server().RequestCount() >= 2; }));
    }
    // Threads may end after the destructor returns, so the count is polled until it is back to
    // what it was.
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= before; }));
}

TEST_F(MapLifecycle, DestroyingAPaintedMapWithItsParent)
{
    int before = ThreadCount();
    {
        QWidget window;
        window.resize(320, 240);
        auto* map = new TMapInternals(&window);
        map->setAlign(alClient);
        window.show();
        ASSERT_TRUE(PumpUntil([map] { return map->CanDraw(); }));
        // With client alignment the map takes the whole width of its 320-pixel window.
        EXPECT_EQ(map->Width(), 320);
    }
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= before; }));
}

TEST_F(MapLifecycle, PauseAndResumeNest)
{
    TMapInternals map;
    int changes = 0;
    TNativeMapObserver o;
    o.setOnMapActiveChange([&](TObject*) { ++changes; });
    map.Attach(&o);

    // Each setActive(false) adds one pause: two calls make MapActive 2, while Active() still
    // reports true.
    map.setActive(false);
    map.setActive(false);
    EXPECT_TRUE(map.Active());
    EXPECT_EQ(map.MapActive(), 2);
    EXPECT_TRUE(map.MapServer()->Pause());
    EXPECT_TRUE(map.LowMapServer()->Pause());
    EXPECT_TRUE(map.ShapesGroup()->Pause());
    EXPECT_TRUE(map.MainTimer()->Pause());
    // A paused main timer has no tick handler.
    EXPECT_FALSE(map.MainTimer()->OnTimer());

    // One resume against two pauses leaves the count at 1, and everything stays paused.
    map.setActive(true);
    EXPECT_EQ(map.MapActive(), 1);
    EXPECT_TRUE(map.MapServer()->Pause());
    EXPECT_TRUE(map.PumpTimer()->Pause());

    map.setActive(true);
    EXPECT_EQ(map.MapActive(), 0);
    EXPECT_FALSE(map.MapServer()->Pause());
    EXPECT_FALSE(map.ShapesGroup()->Pause());
    EXPECT_FALSE(map.MainTimer()->Pause());
    // At zero the timers run again with their tick handlers back.
    EXPECT_TRUE(bool(map.MainTimer()->OnTimer()));
    EXPECT_TRUE(bool(map.PumpTimer()->OnTimer()));

    map.setActive(true); // unmatched: stays running
    EXPECT_EQ(map.MapActive(), 0);
    // Five setActive calls, five notifications: the unmatched resume notifies too.
    EXPECT_EQ(changes, 5);
    map.Detach(&o);
}

TEST_F(MapLifecycle, HostDrivenMapKeepsItsTimersPausedWhenResumed)
{
    TMapInternals map;
    // With the host driving idle work, the main timer is paused from the start.
    map.setuseExternControlIDLE(true);
    EXPECT_TRUE(map.MainTimer()->Pause());
    map.setActive(false);
    map.setActive(true);
    // A resume does not restart it, yet its tick handler is there for the host to call.
    EXPECT_TRUE(map.MainTimer()->Pause());
    EXPECT_TRUE(bool(map.MainTimer()->OnTimer()));
    map.setuseExternControlIDLE(false);
    // Handing idle work back to the control unpauses the timer.
    EXPECT_FALSE(map.MainTimer()->Pause());
}

TEST_F(MapLifecycle, ApplicationEventsPauseAndResume)
{
    TMapInternals map;
    int active = 0;
    map.OnChangeMapActive = [&](TObject*) { ++active; };
    // Going to the background pauses once and becoming active resumes once; each calls
    // OnChangeMapActive.
    EXPECT_TRUE(map.ApplicationEvent(aeEnteredBackground));
    EXPECT_EQ(map.MapActive(), 1);
    EXPECT_TRUE(map.ApplicationEvent(aeBecameActive));
    EXPECT_EQ(map.MapActive(), 0);
    EXPECT_EQ(active, 2);
    map.ApplicationEvent(aeLowMemory);
    // Low memory lowers the tile cache size from 512 to 504.
    EXPECT_EQ(map.TileCacheSize(), 504);
    map.setUseExternControlEvents(true);
    // Once the host takes over application events, the background event no longer pauses the map.
    map.ApplicationEvent(aeEnteredBackground);
    EXPECT_EQ(map.MapActive(), 0);
}

// Observers: last attached first, once each, only within their zoom range.
TEST_F(MapLifecycle, ObserversServedLastAttachedFirstWithinTheirZoomRange)
{
    TMapInternals map;
    QStringList log;
    TNativeMapObserver a, b, c, outOfRange;
    a.setOnMapBounds([&](TObject*) { log << QStringLiteral("a"); });
    b.setOnMapBounds([&](TObject*) { log << QStringLiteral("b"); });
    c.setOnMapBounds([&](TObject*) { log << QStringLiteral("c"); });
    outOfRange.setOnMapBounds([&](TObject*) { log << QStringLiteral("x"); });
    // With the map at zoom 14, this observer's maximum of 10 keeps it out.
    outOfRange.setMaxZoom(10); // the map is at 14
    map.Attach(&a);
    map.Attach(&outOfRange);
    map.Attach(&b);
    // Attaching a second time does not move a: it is still served last.
    map.Attach(&a); // attached twice: served once
    map.Attach(&c);
    map.NotifyObservers(QV_MAP_BOUNDS, nullptr);
    // Attached a, b, c (after skipping x): served in reverse order, each once.
    EXPECT_EQ(log, (QStringList { "c", "b", "a" }));

    log.clear();
    map.Detach(&b);
    map.setZoom(10);
    map.NotifyObservers(QV_MAP_BOUNDS, nullptr);
    // At zoom 10 the bounded observer is inside its range and is served in its attach position.
    EXPECT_EQ(log, (QStringList { "c", "x", "a" }));

    // A handler that detaches another observer: that one is not called.
    log.clear();
    c.setOnMapBounds([&](TObject*) {
        log << QStringLiteral("c");
        map.Detach(&a);
    });
    map.NotifyObservers(QV_MAP_BOUNDS, nullptr);
    // c detaches a during the round, so a is skipped in that same round.
    EXPECT_EQ(log, (QStringList { "c", "x" }));
    map.Detach(&c);
    map.Detach(&outOfRange);
}

TEST_F(MapLifecycle, DestructionSendsOnlyTheMapFreeMessage)
{
    // The observer is declared before the map, so it outlives it and sees its destruction.
    TNativeMapObserver o;
    QList<uint32_t> got;
    TObject* freed = nullptr;
    o.setOnMapFree([&](TObject* s) {
        got << 3030;
        freed = s;
    });
    o.setOnMapActiveChange([&](TObject*) { got << 3059; });
    TObject* asObject = nullptr;
    {
        TMapInternals map;
        asObject = &map;
        map.Attach(&o);
    }
    // 3030 and 3059 only tag the handlers: destruction calls the free handler alone, never the
    // activity one.
    EXPECT_EQ(got, (QList<uint32_t> { 3030 }));
    // The free handler receives the map itself as its sender.
    EXPECT_EQ(freed, asObject);
    EXPECT_TRUE(o.MapFree());
}

TEST_F(MapLifecycle, ServiceKeys)
{
    TMapInternals map;
    const QString bing = DefaultBingKey.StartValue();
    map.setBingKey(QStringLiteral("my-key"));
    EXPECT_EQ(map.BingKey(), QStringLiteral("my-key"));
    map.setBingKey(QString());
    // An empty key brings back the global default's start value, and the global stays at it.
    EXPECT_EQ(map.BingKey(), bing);
    EXPECT_EQ(DefaultBingKey.get(), bing);

    map.setCloudMadKey(QStringLiteral("cm"));
    EXPECT_EQ(map.CloudMadKey(), QStringLiteral("cm"));
    map.setCloudMadKey(QString());
    EXPECT_EQ(map.CloudMadKey(), DefaultCloudMadeKey.StartValue());
    map.setMapQuestKey(QString());
    EXPECT_EQ(map.MapQuestKey(), DefaultMapQuestKey.StartValue());

    map.setHereID(QStringLiteral("id1"));
    map.setHereCode(QStringLiteral("code1"));
    EXPECT_EQ(map.HereID(), QStringLiteral("id1"));
    EXPECT_EQ(map.MapServer()->HereApp_id(), QStringLiteral("id1"));
    // The service's identifier and code reach both tile servers.
    EXPECT_EQ(map.LowMapServer()->HereApp_code(), QStringLiteral("code1"));
    map.setHereID(QString());
    // Empty values fall back to built-in defaults.
    map.setHereCode(QString());
    EXPECT_EQ(map.MapServer()->HereApp_id(), QStringLiteral("FieldKeyNo7728164KPX"));
    EXPECT_EQ(map.HereCode(), QStringLiteral("Xm4PqW9rTm2XsLc7VbN1Hy"));

    map.setVectorMapZenKey(QStringLiteral("vk"));
    map.setHereParam(QStringLiteral("hp"));
    EXPECT_EQ(map.VectorMapZenKey(), QStringLiteral("vk"));
    EXPECT_EQ(map.LowMapServer()->VectorMapZenKey(), QStringLiteral("vk"));
    EXPECT_EQ(map.MapServer()->HereParam(), QStringLiteral("hp"));
    // Puts the global defaults back so later tests start from them.
    AssignStartDefaults();
}

TEST_F(MapLifecycle, ScaleFactor)
{
    TMapInternals map;
    map.setScaleFactor(3.5f);
    // 3.5 is not accepted: the factor stays 1.0 and the resolution 72.
    EXPECT_FLOAT_EQ(map.ScaleFactor(), 1.0f);
    EXPECT_EQ(map.TilePPI(), 72);
    map.setScaleFactor(2.0f);
    EXPECT_FLOAT_EQ(map.ScaleFactor(), 2.0f);
    EXPECT_EQ(map.TilePPI(), 320);
    EXPECT_EQ(map.MapServer()->PPI(), QStringLiteral("320"));
    EXPECT_EQ(map.CopyrightFontSize(), 20);
    map.setScaleFactor(1.0f);
    EXPECT_EQ(map.TilePPI(), 72);
    EXPECT_EQ(map.CopyrightFontSize(), 10);
    // Zero is refused and the factor stays 1.0.
    map.setScaleFactor(0.0f); // not a scale
    EXPECT_FLOAT_EQ(map.ScaleFactor(), 1.0f);
}

TEST_F(MapLifecycle, PropertiesReachServersAndGroups)
{
    TMapInternals map;
    QString dir = MakeTempDir();
    // The cache folder reaches the low server and the geolocaliser as well.
    map.setLocalCache(dir);
    EXPECT_EQ(map.LocalCache(), dir);
    EXPECT_EQ(map.LowMapServer()->LocalCache(), dir);
    EXPECT_EQ(map.GeoLocalise()->LocalCache(), dir);
    map.setTileCacheSize(300);
    EXPECT_EQ(map.TileCacheSize(), 300);
    // A tile cache of 300 gives the low server 100, a third of it.
    EXPECT_EQ(map.LowMapServer()->CacheSize(), 100);
    map.setTileCacheSize(-5);
    // A negative size is clamped to 0.
    EXPECT_EQ(map.TileCacheSize(), 0);
    map.setDirectLoadLocalTile(false);
    EXPECT_FALSE(map.DirectLoadLocalTile());
    EXPECT_FALSE(map.LowMapServer()->DirectLoadLocalTile());
    map.setMaxThreadTile(0);
    // Zero download threads is raised to 2.
    EXPECT_EQ(map.MaxThreadTile(), 2);
    map.setDraggable(false);
    EXPECT_FALSE(map.ShapesGroup()->MapDraggable());
    map.setMaxShapeShowOnMoveMap(10);
    EXPECT_EQ(map.ShapesGroup()->MAxShapesToDraw(), 10);
    map.setLocale(QStringLiteral("fr_FR"));
    EXPECT_EQ(map.Locale(), QStringLiteral("fr_FR"));
    map.setCopyrightTile(QStringLiteral("(c) test"));
    EXPECT_EQ(map.CopyrightTile(), QStringLiteral("(c) test"));
    map.setTileSize(512);
    EXPECT_EQ(map.TileSize(), 512);
    // The tile size reaches the server as text and the world state as a number.
    EXPECT_EQ(map.MapServer()->TileSize(), QStringLiteral("512"));
    EXPECT_EQ(map.WorldInfo()->TileSize(), 512);
    map.setTileSize(0); // ignored
    map.setTileSize(-256);
    // Zero and negative sizes are ignored; 512 stays.
    EXPECT_EQ(map.TileSize(), 512);
    int loads = 0;
    QString kind;
    map.setOnLoadShapes([&](TObject*, const QString& shapeType, int32_t, int32_t, bool&) {
        ++loads;
        kind = shapeType;
    });
    bool cancel = false;
    // Calling the groups' handler reaches the map's callback, so the control installed its handler
    // into the set of groups.
    map.ShapesGroup()->OnLoadShapes()(nullptr, QStringLiteral("TQVShapeLine"), 0, 1, cancel);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(kind, QStringLiteral("TQVShapeLine"));
}

TEST_F(MapLifecycle, OverSizeForRotationNeedsAParentInsideTheWindow)
{
    QWidget window;
    window.resize(400, 300);
    auto* map = new TMapInternals(&window);
    map->setOverSizeForRotation(true);
    // A map whose parent is the top-level window refuses to grow for rotation.
    EXPECT_FALSE(map->OverSizeForRotation());

    auto* panel = new QWidget(&window);
    panel->resize(400, 300);
    auto* inner = new TMapInternals(panel);
    window.show(); // resize events reach shown widgets only
    inner->setOverSizeForRotation(true);
    EXPECT_TRUE(inner->OverSizeForRotation());
    // Inside a 400 by 300 panel both sides become 912, the panel's width plus 256 on each edge,
    // though the panel is only 300 high.
    EXPECT_EQ(inner->Width(), 400 + 2 * 256);
    EXPECT_EQ(inner->Height(), 400 + 2 * 256);
    panel->resize(700, 200);
    // The grown size follows a resize of the panel.
    EXPECT_EQ(inner->Width(), 700 + 2 * 256);
    inner->setOverSizeForRotation(false);
    // Turning it off gives back the panel's own size, 700 by 200.
    EXPECT_EQ(inner->Width(), 700);
    EXPECT_EQ(inner->Height(), 200);
}

TEST_F(MapLifecycle, RotationReachesTheWorldState)
{
    TMapInternals map;
    int rotations = 0;
    TNativeMapObserver o;
    o.setOnMapRotation([&](TObject*) { ++rotations; });
    map.Attach(&o);
    map.setRotationAngle(90);
    EXPECT_FLOAT_EQ(map.WorldInfo()->RotationAngle(), 90.0f);
    // Setting the angle reaches the world state and calls the rotation observer once.
    EXPECT_EQ(rotations, 1);
    map.Detach(&o);
}

} // namespace

namespace {

TEST_F(MapLifecycle, LoadedReappliesServiceZoomCentreAndSize)
{
    TMapInternals map;
    map.SetSize(300, 200);
    map.setCenter(10, 20);
    int services = 0;
    TNativeMapObserver o;
    o.setOnMapTileServer([&](TObject*) { ++services; });
    map.Attach(&o);
    // Loaded reapplies the tile service (one tile-server notification), the centre and the size
    // set before it.
    map.Loaded();
    EXPECT_EQ(services, 1);
    EXPECT_DOUBLE_EQ(map.Latitude(), 10);
    EXPECT_DOUBLE_EQ(map.Longitude(), 20);
    EXPECT_EQ(map.Width(), 300);
    EXPECT_EQ(map.Height(), 200);
    EXPECT_FALSE(map.CanDraw()); // the lock it took is given back, the first paint is still due
    map.Detach(&o);
}

TEST_F(MapLifecycle, UpdatesLockDrawingAndEndWithARepaintRequest)
{
    TMapInternals map;
    ASSERT_TRUE(map.ShowAndPaint());
    map.BeginUpdate();
    // BeginUpdate locks drawing and puts the set of groups in update mode.
    EXPECT_FALSE(map.CanDraw());
    EXPECT_TRUE(map.ShapesGroup()->isBeginUpdate());
    int before = map.DoRepaint();
    map.EndUpdate();
    EXPECT_TRUE(map.CanDraw());
    EXPECT_FALSE(map.ShapesGroup()->isBeginUpdate());
    // EndUpdate gives both back and asks for at least one more repaint.
    EXPECT_GT(map.DoRepaint(), before);
}

TEST_F(MapLifecycle, ANewCopyrightColourAsksForARepaint)
{
    TMapInternals map;
    const int before = map.DoRepaint();
    map.setCopyrightColor(0xFF808080); // the current colour: nothing
    EXPECT_EQ(map.DoRepaint(), before);
    map.setCopyrightColor(0xFF102030);
    EXPECT_EQ(map.CopyrightColor(), 0xFF102030u);
    // A different colour asks for exactly one repaint.
    EXPECT_EQ(map.DoRepaint(), before + 1);
}

TEST_F(MapLifecycle, HiResSwitchesScaleAndResolution)
{
    TMapInternals map;
    int hires = 0;
    TNativeMapObserver o;
    o.setOnMapHiResChange([&](TObject*) { ++hires; });
    map.Attach(&o);
    map.setHiRes(true);
    EXPECT_TRUE(map.HiRes());
    EXPECT_EQ(map.CopyrightFontSize(), 20);
    EXPECT_EQ(map.MapActive(), 0); // paused and resumed again
    map.setHiRes(false);
    EXPECT_EQ(map.CopyrightFontSize(), 10);
    EXPECT_EQ(map.TilePPI(), 72);
    EXPECT_FLOAT_EQ(map.ScaleFactor(), 1.0f);
    // Each switch notifies once, so turning it on and off gives two calls.
    EXPECT_EQ(hires, 2);
    map.Detach(&o);
}

} // namespace
