/*
 * Builds colour-coded tiles, sets up the paint fixture with every tile host pointed at the
 * loopback server, and checks rendered pictures pixel by pixel against the colour each tile should
 * have. ServeColourTiles and FillMemoryCache feed tiles in, and ProbeTile and ProbeAllTiles read
 * them back through TileColour, so a wrong or shifted tile shows up as a colour mismatch.
 */
#include "PaintTestSupport.h"
#include "Pictures.h"

#include <QBuffer>
#include <QPainter>
#include <set>

// Example: tile x=2, y=3 at zoom 4 gives (85, 166, 72).
QColor TileColour(int32_t x, int32_t y, int32_t z)
{
    // Neighbouring columns and rows differ by 37 and 53 levels, so a tile
    // drawn one place off is never mistaken for its neighbour.
    return QColor((x * 37 + 11) & 0xFF, (y * 53 + 7) & 0xFF, (40 + z * 8) & 0xFF);
}

QByteArray TilePng(QColor colour, int32_t size) { return EncodedPicture(colour, "PNG", size, size); }

void PaintTest::SetUp()
{
    if (UseFakeClock)
        Clock = std::make_unique<FakeClock>();
    // Every host goes to the loopback server, so no tile request leaves the machine.
    for (int i = 0; i < TileHostCount; ++i)
        setTileHostSetting(TTileHost(i), Server.BaseUrl());
    Window = std::make_unique<QWidget>();
    Window->resize(640, 480);
    Map = new TMapInternals(Window.get());
}

void PaintTest::TearDown()
{
    // The map is a child of the window, so freeing the window frees it; Map is only nulled
    // afterwards.
    Window.reset();
    Map = nullptr;
    ResetTileHostSettings();
    Clock.reset();
}

void PaintTest::ShowMap(int32_t w, int32_t h)
{
    // The window is kept at least 1 x 1, while the map gets the size as asked.
    Window->resize(std::max(w, 1), std::max(h, 1));
    Map->SetSize(w, h);
    Window->show();
    ASSERT_TRUE(PumpUntil([this] { return Map->CanDraw(); }));
}

void PaintTest::FillMemoryCache(int32_t z)
{
    const TPoint first = Map->TileAt(0, 0);
    const int32_t side = 1 << z;
    // Covers the visible tiles plus a one-tile ring around them, skipping columns and rows outside
    // 0 to 2^z - 1.
    for (int32_t x = first.X - 1; x <= first.X + Map->MaxX() + 1; ++x)
        for (int32_t y = first.Y - 1; y <= first.Y + Map->MaxY() + 1; ++y)
            if (x >= 0 && y >= 0 && x < side && y < side)
                Map->AddStreamTile(TilePng(TileColour(x, y, z)), x, y, z);
}

void PaintTest::ServeColourTiles()
{
    Server.SetHandler([](const std::string& path, const std::string&) {
        LoopbackServer::Route route;
        int z = 0, x = 0, y = 0;
        // Any path that is not /z/x/y.png is answered 404; "/4/5/6.png" serves the tile at x=5,
        // y=6, zoom 4.
        if (std::sscanf(path.c_str(), "/%d/%d/%d.png", &z, &x, &y) != 3) {
            route.Status = 404;
            return route;
        }
        route.Body = TilePng(TileColour(x, y, z));
        route.ContentType = "image/png";
        return route;
    });
}

::testing::AssertionResult PaintTest::ProbeTile(const QImage& image, TPoint imagePoint, TPoint viewPoint)
{
    // The expected colour comes from the tile under viewPoint, while the pixel is read at
    // imagePoint; the two differ when the shown picture is rotated.
    const TPoint tile = Map->TileAt(viewPoint.X, viewPoint.Y);
    const QColor want = TileColour(tile.X, tile.Y, Map->Zoom());
    const QColor got = image.pixelColor(imagePoint.X, imagePoint.Y);
    if (SameColour(got, want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << imagePoint.X << ", " << imagePoint.Y << ") tile (" << tile.X
                                         << ", " << tile.Y << ", " << int(Map->Zoom()) << ") wants "
                                         << want.name().toStdString() << ", got " << got.name().toStdString();
}

int PaintTest::ProbeAllTiles()
{
    const QImage back = Map->BackBuffer();
    const QImage shown = Map->grab().toImage();
    const int32_t w = back.width();
    const int32_t h = back.height();
    const int32_t ts = Map->TileSize();
    int probes = 0;
    std::set<std::pair<int32_t, int32_t>> tiles;
    // Samples every 8 pixels, and the set makes each tile be probed only once.
    for (int32_t py = 0; py < h; py += 8)
        for (int32_t px = 0; px < w; px += 8) {
            const TPoint tile = Map->TileAt(px, py);
            const int32_t side = 1 << Map->Zoom();
            if (tile.X < 0 || tile.Y < 0 || tile.X >= side || tile.Y >= side
                || !tiles.insert({ tile.X, tile.Y }).second)
                continue; // no such tile, or probed already
            // Centre and corners (inset by 2) of this tile, where in view.
            const int32_t left = Map->X() + tile.X * ts;
            const int32_t top = Map->Y() + tile.Y * ts;
            const TPoint points[] = { { left + ts / 2, top + ts / 2 }, { left + 2, top + 2 },
                { left + ts - 3, top + 2 }, { left + 2, top + ts - 3 }, { left + ts - 3, top + ts - 3 } };
            for (const TPoint& p : points) {
                if (p.X < 0 || p.Y < 0 || p.X >= w || p.Y >= h)
                    continue;
                EXPECT_TRUE(ProbeTile(back, p, p));
                // The shown picture: the view point drawn through the rotation.
                const TPointF s = Map->LocalToAbsolute(TPointF { p.X + 0.5, p.Y + 0.5 });
                const TPoint sp { int32_t(std::floor(s.X)), int32_t(std::floor(s.Y)) };
                if (sp.X >= 0 && sp.Y >= 0 && sp.X < shown.width() && sp.Y < shown.height()) {
                    EXPECT_TRUE(ProbeTile(shown, sp, p));
                }
                // Counts every point inside the back buffer, whether or not it also falls inside
                // the shown picture.
                ++probes;
            }
        }
    return probes;
}
