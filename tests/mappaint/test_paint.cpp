// Painting: tiles land where they belong, the spiral order of requests, the
// low-resolution background, the attribution, completion and bad sizes.
#include "PaintTestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

TEST_F(PaintTest, TilesLandWhereTheyBelongAtRestAfterAPanAndAfterAZoom)
{
    ShowMap();
    FillMemoryCache(Map->Zoom());
    Map->Redraw();
    EXPECT_EQ(Map->DrawTiles(), Map->RequestTiles());
    EXPECT_EQ(Map->RequestTiles(), 16);
    EXPECT_GT(ProbeAllTiles(), 15);

    // A pan by a part of a tile: the view's X moves by an odd number of pixels.
    const int32_t x0 = Map->X();
    Map->setCenter(Map->FromXYToLatLng(320 + 101, 240 - 37));
    ASSERT_NE(Map->X(), x0);
    FillMemoryCache(Map->Zoom());
    Map->Redraw();
    EXPECT_EQ(Map->DrawTiles(), Map->RequestTiles());
    EXPECT_GT(ProbeAllTiles(), 15);

    Map->setZoom(15);
    ASSERT_EQ(Map->Zoom(), 15);
    FillMemoryCache(15);
    Map->Redraw();
    EXPECT_EQ(Map->DrawTiles(), Map->RequestTiles());
    EXPECT_GT(ProbeAllTiles(), 15);
}

TEST_F(PaintTest, TilesLandWhereTheyBelongTurnedByNinetyDegrees)
{
    ShowMap();
    FillMemoryCache(Map->Zoom());
    Map->setRotationAngle(90);
    Map->Redraw();
    EXPECT_GT(ProbeAllTiles(), 15);
    // The shown picture really is turned: the view's top-left corner is
    // shown near the widget's top-right (about the centre, clockwise).
    const QImage shown = Map->grab().toImage();
    const TPointF corner = Map->LocalToAbsolute(TPointF { 100.5, 100.5 });
    EXPECT_GT(corner.X, 320);
    EXPECT_TRUE(ProbeTile(shown, TPoint { int32_t(corner.X), int32_t(corner.Y) }, TPoint { 100, 100 }));
}

TEST_F(PaintTest, SlotsAreAskedForInSpiralOrderEndingAtTheCentre)
{
    ShowMap();
    std::vector<TPoint> asked;
    TNativeMapServer* server = Map->MapServer();
    const TOnLoadTile forward = server->OnLoadTile();
    server->setOnLoadTile([&](TObject* Sender, int32_t x, int32_t y, int32_t z, TTileArrival t) {
        // A tile already pending is reported twice in a row.
        if (t == TTileArrival::Asked && (asked.empty() || asked.back().X != x || asked.back().Y != y))
            asked.push_back(TPoint { x, y });
        forward(Sender, x, y, z, t);
    });
    Map->Redraw();
    const std::vector<TPoint>& sort = Map->TileSort();
    ASSERT_EQ(asked.size(), sort.size());
    const TPoint first = Map->TileAt(0, 0);
    const int32_t tx0 = -Map->X() / Map->TileSize();
    const int32_t ty0 = -Map->Y() / Map->TileSize();
    EXPECT_LE(tx0 - first.X, 1);
    for (size_t i = 0; i < sort.size(); ++i) {
        const TPoint want = sort[sort.size() - 1 - i];
        EXPECT_EQ(asked[i].X, tx0 + want.X) << i;
        EXPECT_EQ(asked[i].Y, ty0 + want.Y) << i;
    }
    // The last slot asked for is the centre slot of the window.
    EXPECT_EQ(asked.back().X, tx0 + (Map->MaxX() - 1) / 2);
    EXPECT_EQ(asked.back().Y, ty0 + (Map->MaxY() - 1) / 2);
    EXPECT_EQ(Map->DrawTiles(), 0);
    server->setOnLoadTile(forward);
}

TEST_F(PaintTest, LowResolutionBackgroundShowsWhereMainTilesAreMissing)
{
    ShowMap();
    ASSERT_EQ(Map->LowTileServer(), tsOSM);
    ASSERT_GT(Map->Zoom(), Map->LowZoom());
    const int32_t lz = Map->LowZoom();
    const int32_t lts = Map->LowTileSize();
    ASSERT_EQ(lts, 256 << (Map->Zoom() - lz));
    // Low tiles covering the view.
    const TPoint start = Map->LowStart();
    for (int32_t i = 0; i <= Map->MaxX(); ++i)
        for (int32_t j = 0; j <= Map->MaxY(); ++j)
            Map->AddStreamLowTile(TilePng(TileColour(start.X + i, start.Y + j, lz)), start.X + i, start.Y + j, lz);
    // Main tiles only for the left half of the view.
    FillMemoryCache(Map->Zoom());
    for (int32_t x = 0; x < 640; x += 64)
        for (int32_t y = 0; y < 480; y += 64) {
            const TPoint t = Map->TileAt(x, y);
            if (Map->X() + t.X * Map->TileSize() >= 320)
                Map->MapServer()->DeleteTile(tsOSM, t.X, t.Y, Map->Zoom());
        }
    Map->Redraw();
    const QImage back = Map->BackBuffer();
    int lowProbes = 0;
    for (int32_t x = 4; x < 640; x += 50)
        for (int32_t y = 4; y < 480; y += 50) {
            const TPoint t = Map->TileAt(x, y);
            if (Map->X() + t.X * Map->TileSize() < 320) {
                EXPECT_TRUE(ProbeTile(back, TPoint { x, y }, TPoint { x, y }));
                continue;
            }
            // The low tile under the point: world pixel at this zoom divided
            // by the low tile's side.
            const int64_t wx = int64_t(x) - Map->X();
            const int64_t wy = int64_t(y) - Map->Y();
            const QColor want = TileColour(int32_t(wx / lts), int32_t(wy / lts), lz);
            EXPECT_TRUE(SameColour(back.pixelColor(x, y), want)) << x << "," << y;
            ++lowProbes;
        }
    EXPECT_GT(lowProbes, 10);
    EXPECT_LT(Map->DrawTiles(), Map->RequestTiles());
}

TEST_F(PaintTest, AttributionIsWrittenOnlyWhileTheMapIsNotTurned)
{
    ShowMap();
    Map->Loaded(); // as the window does: measures the attribution
    Map->setLowTileServer(tsNone);
    ASSERT_FALSE(Map->CopyrightTile().isEmpty());
    auto attributionPixels = [this] {
        const QImage back = Map->BackBuffer();
        int dark = 0;
        for (int32_t y = std::max(0, Map->CopyrightY()); y < back.height(); ++y)
            for (int32_t x = std::max(0, Map->CopyrightX()); x < back.width(); ++x)
                if (back.pixelColor(x, y) != QColor::fromRgba(Map->EmptyTileColor()))
                    ++dark;
        return dark;
    };
    Map->Redraw();
    EXPECT_GT(attributionPixels(), 20);
    EXPECT_LE(Map->CopyrightX() + Map->CopyrightWidth(), 640);
    Map->setRotationAngle(90);
    Map->Redraw();
    EXPECT_EQ(attributionPixels(), 0);
    Map->setRotationAngle(0.5);
    Map->Redraw();
    EXPECT_EQ(attributionPixels(), 0);
    Map->setRotationAngle(0);
    Map->Redraw();
    EXPECT_GT(attributionPixels(), 20);
    Map->setShowCopyrightTile(false);
    Map->Redraw();
    EXPECT_EQ(attributionPixels(), 0);
}

TEST_F(PaintTest, TilesCompleteFiresOnlyForAFrameWithEveryTileDrawn)
{
    ShowMap();
    int completes = 0;
    Map->OnCompleteTiles = [&](TObject* sender) {
        EXPECT_EQ(sender, Map);
        ++completes;
    };
    // The event follows the paint: the calls posted meanwhile are run.
    Map->Redraw();
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(completes, 0);
    EXPECT_FALSE(Map->ScreenComplete());
    FillMemoryCache(Map->Zoom());
    Map->Redraw();
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(Map->ScreenComplete());
    // Showing the unchanged back buffer is not a new frame.
    Map->repaint();
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(completes, 1);
}

TEST_F(PaintTest, AViewPastTheWorldsEdgeCompletes)
{
    ShowMap();
    Map->setZoom(2);
    ASSERT_EQ(Map->Zoom(), 2);
    Map->setCenter(60, 170); // the window reaches past the east edge
    int completes = 0;
    Map->OnCompleteTiles = [&](TObject*) { ++completes; };
    FillMemoryCache(2);
    Map->Redraw();
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_LT(Map->RequestTiles(), 16);
    EXPECT_EQ(Map->DrawTiles(), Map->RequestTiles());
    EXPECT_EQ(completes, 1);
    // Slots beyond the edge stay in the empty colour.
    const QImage back = Map->BackBuffer();
    const int32_t worldRight = Map->X() + 4 * 256;
    ASSERT_LT(worldRight, 630);
    EXPECT_EQ(back.pixelColor(635, 240), QColor::fromRgba(Map->EmptyTileColor()));
}

TEST_F(PaintTest, ZoomZeroDrawsTheSingleWorldTile)
{
    ShowMap();
    Map->setMinZoom(0);
    Map->setZoom(0);
    ASSERT_EQ(Map->Zoom(), 0);
    Map->setCenter(0, 0);
    FillMemoryCache(0);
    Map->Redraw();
    EXPECT_EQ(Map->RequestTiles(), 1);
    EXPECT_EQ(Map->DrawTiles(), 1);
    const QImage back = Map->BackBuffer();
    EXPECT_TRUE(SameColour(back.pixelColor(320, 240), TileColour(0, 0, 0)));
    EXPECT_EQ(back.pixelColor(10, 240), QColor::fromRgba(Map->EmptyTileColor()));
}

TEST_F(PaintTest, AZeroSizedMapPaintsNothingAndSurvivesTicks)
{
    ShowMap();
    Map->SetSize(0, 0);
    EXPECT_TRUE(Map->BackBuffer().isNull());
    Map->RequestRepaint();
    Map->MainTick();
    Map->PumpTick();
    Map->DrawMap(false);
    Map->Redraw();
    EXPECT_EQ(Map->RequestTiles(), 0);
    Map->SetSize(320, 200);
    ASSERT_TRUE(PumpUntil([&] { return Map->WorldInfo()->Width() == 320; }));
    FillMemoryCache(Map->Zoom());
    Map->Redraw();
    EXPECT_EQ(Map->DrawTiles(), Map->RequestTiles());
    EXPECT_GT(Map->RequestTiles(), 0);
}

TEST_F(PaintTest, AClickStormDuringDestructionNeitherCrashesNorHangs)
{
    ShowMap();
    FillMemoryCache(Map->Zoom());
    QPointer<TMapInternals> map(Map);
    for (int i = 0; i < 300; ++i) {
        const QPointF p(10 + i % 600, 10 + i % 400);
        QCoreApplication::postEvent(
            map, new QMouseEvent(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            map, new QMouseEvent(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QCoreApplication::postEvent(map,
            new QWheelEvent(p, p, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
    }
    Map->RequestRepaint();
    delete Map;
    Map = nullptr;
    EXPECT_TRUE(map.isNull());
    // What was queued for it or handed over by its threads comes and goes.
    EXPECT_TRUE(PumpQueuedCalls());
}

// The whole road on the real clock: the paint asks, the download threads
// fetch from the loopback host, the 16 ms handler takes the tiles in, the 50 ms
// handler repaints, and the frame with every tile completes.
class TileRoadTest : public PaintTest {
protected:
    TileRoadTest() { UseFakeClock = false; }
};

TEST_F(TileRoadTest, DownloadedTilesCompleteTheFrameWhereTheyBelong)
{
    ServeColourTiles();
    int completes = 0;
    Map->OnCompleteTiles = [&](TObject*) { ++completes; };
    ShowMap();
    ASSERT_TRUE(PumpUntil([&] { return completes > 0; }, 20000));
    EXPECT_EQ(Map->RequestTiles(), 16);
    EXPECT_EQ(Map->DrawTiles(), 16);
    EXPECT_GE(Server.RequestCount(), 16);
    EXPECT_GT(ProbeAllTiles(), 15);
}

TEST_F(TileRoadTest, AtLowZoomTheFrameReachingPastTheWorldCompletes)
{
    ServeColourTiles();
    Map->setLowTileServer(tsNone);
    int completes = 0;
    ShowMap();
    Map->setZoom(2);
    Map->setCenter(60, 170);
    Map->OnCompleteTiles = [&](TObject*) { ++completes; };
    ASSERT_TRUE(PumpUntil([&] { return completes > 0; }, 20000));
    EXPECT_LT(Map->RequestTiles(), 16);
    EXPECT_GT(ProbeAllTiles(), 4);
}

} // namespace
