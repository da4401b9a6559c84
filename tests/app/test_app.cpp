// The application's main window: its layout, FormCreate's settings, the
// label of drawn tiles, and a screenshot of the window with the start view
// drawn from the disk cache.
#include "LoopbackTileHostsTest.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeShape.h"
#include "uqvNativeTileServer.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr double StartLat = 48.8534081540005;
constexpr double StartLng = 2.34879851100044;

using AppTest = LoopbackTileHostsTest;

// A tile picture: a light street-map-like square with a grid line and the
// tile's numbers, so the screenshot shows where each tile went.
QByteArray StartViewTile(int32_t x, int32_t y, int32_t z)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(236 - (x % 2) * 12, 232 - (y % 2) * 12, 220));
    QPainter p(&image);
    p.setPen(QColor(170, 170, 190));
    p.drawRect(0, 0, 255, 255);
    p.setPen(QColor(90, 90, 110));
    p.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, QStringLiteral("%1 / %2 / %3").arg(z).arg(x).arg(y));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A vector tile of the host's layered form: a building over the middle of
// tile (x, y, z), so the tile has a shape to draw.
QByteArray StartViewVectorTile(int32_t x, int32_t y, int32_t z)
{
    const double west = TileXToLongitude(x + 0.25, z);
    const double east = TileXToLongitude(x + 0.75, z);
    const double north = TileYToLatitude(y + 0.25, z);
    const double south = TileYToLatitude(y + 0.75, z);
    auto at = [](double lng, double lat) {
        return QStringLiteral("[%1,%2]").arg(QString::number(lng, 'f', 9), QString::number(lat, 'f', 9));
    };
    const QString ring = at(west, north) + QLatin1Char(',') + at(east, north) + QLatin1Char(',') + at(east, south)
        + QLatin1Char(',') + at(west, south) + QLatin1Char(',') + at(west, north);
    return QStringLiteral("{\"buildings\":{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                          "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[%1]]},"
                          "\"properties\":{\"kind\":\"building\"}}]}}")
        .arg(ring)
        .toUtf8();
}

// Writes the 7 x 7 tiles around the start position at zoom 18 into the disk
// cache folder of a service and style, each made by tile(x, y, z).
void WriteStartViewTiles(const QString& cache, const QString& name, const QString& style,
    const std::function<QByteArray(int32_t, int32_t, int32_t)>& tile)
{
    const int32_t z = 18;
    const int32_t cx = LongitudeToTileX(z, StartLng);
    const int32_t cy = LatitudeToTileY(z, StartLat);
    for (int32_t x = cx - 3; x <= cx + 3; ++x)
        for (int32_t y = cy - 3; y <= cy + 3; ++y) {
            const QString path = TileCachePath(cache, name, style, false, z, x, y);
            ASSERT_FALSE(path.isEmpty());
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(tile(x, y, z));
        }
}

TEST(TilesLoadingText, ShareOfDrawnSlotsRoundedHalfToEvenAndTheZoom)
{
    struct Case {
        int32_t drawn, requested, zoom;
        const char* text;
    };
    const Case cases[] = { { 16, 16, 18, "100%-18" }, { 0, 16, 18, "0%-18" }, { 1, 3, 17, "33%-17" },
        { 1, 8, 16, "12%-16" }, { 3, 8, 16, "38%-16" }, { 0, 0, 18, "0%-18" } };
    for (const Case& c : cases)
        EXPECT_EQ(TilesLoadingText(c.drawn, c.requested, c.zoom), QString::fromLatin1(c.text));
}

TEST_F(AppTest, FormCreateAppliesTheApplicationsSettings)
{
    TForm1 form;
    RAVEvezorOvo* map = form.map;
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(form.width(), 640);
    EXPECT_EQ(form.height(), 480);
    EXPECT_EQ(map->TileServer(), tsVectorMapZen);
    EXPECT_EQ(map->LowTileServer(), tsNone);
    EXPECT_EQ(map->VectorMapZenKey(), QStringLiteral("mapzen-Tz_4kPn"));
    EXPECT_EQ(map->MinZoom(), 16);
    EXPECT_EQ(map->Zoom(), 18);
    EXPECT_DOUBLE_EQ(map->Latitude(), StartLat);
    EXPECT_DOUBLE_EQ(map->Longitude(), StartLng);
    EXPECT_EQ(map->Shapes()->ZIndex(), 100);
    EXPECT_FALSE(map->InertiaScroll());
    EXPECT_EQ(DrawShapesTime.load(), 750);
    EXPECT_EQ(map->LocalCache(), QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("cache")));
    // The zoom cannot go below 16.
    map->setZoom(12);
    EXPECT_EQ(map->Zoom(), 16);
    // The layout.
    EXPECT_EQ(form.CheckBox1->text(), QStringLiteral("OSM Base Layer"));
    EXPECT_EQ(form.CheckBox1->geometry(), QRect(8, 456, 265, 19));
    EXPECT_EQ(form.Panel1->parentWidget(), map);
    EXPECT_EQ(form.Panel1->geometry(), QRect(560, 8, 72, 33));
    EXPECT_EQ(form.TilesLoading->parentWidget(), form.Panel1);
    EXPECT_FALSE(form.styles->isVisibleTo(&form));
    // Anchors: the panel keeps to the right edge, the check box to the bottom.
    form.show();
    form.resize(800, 600);
    EXPECT_TRUE(PumpUntil([&] { return map->Width() == 800 && form.CheckBox1->y() == 576; }));
    EXPECT_EQ(map->Width(), 800);
    EXPECT_EQ(form.Panel1->geometry(), QRect(720, 8, 72, 33));
    EXPECT_EQ(form.CheckBox1->geometry(), QRect(8, 576, 265, 19));
}

TEST_F(AppTest, TheLabelShowsNoShareWhileNoTileArrives)
{
    // The vector-tile base layer asks for its tiles (the map gives its main
    // server the set of groups); every host answers 404, so none arrives.
    TForm1 form;
    form.show();
    ASSERT_TRUE(PumpUntil([&] { return form.TilesLoading->text() == QStringLiteral("0%-18"); }));
    EXPECT_GT(form.map->RequestTiles(), 0);
}

TEST_F(AppTest, StartViewFromTheDiskCacheReachesAllTilesAndIsScreenshot)
{
    TForm1 form;
    // The check box on, the raster OpenStreetMap base alone: its handler's
    // vector overlay is kept out, so every slot is a cached raster tile.
    {
        const QSignalBlocker quiet(form.CheckBox1);
        form.CheckBox1->setChecked(true);
    }
    form.map->setTileServer(tsOSM);
    form.map->setMaxZoom(19);
    form.map->setMinZoom(16);
    ASSERT_EQ(form.map->Zoom(), 18);

    // The disk cache beside the executable holds the start view's tiles,
    // in the folder the base service uses (its name, and the style the
    // vector service left, as the catalogue keeps it).
    const QString cache = AppCacheFolder();
    ASSERT_EQ(form.map->LocalCache(), cache);
    const TTileServerInfo* info = form.map->TileServerInfo();
    ASSERT_NO_FATAL_FAILURE(WriteStartViewTiles(cache, info->Name, info->Style, StartViewTile));

    form.show();
    ASSERT_TRUE(PumpUntil([&] { return form.TilesLoading->text() == QStringLiteral("100%-18"); }, 20000))
        << form.TilesLoading->text().toStdString();
    EXPECT_EQ(form.map->DrawTiles(), 16);
    for (const QString& request : Server.Requests())
        EXPECT_FALSE(request.startsWith(QStringLiteral("GET /18/"))) << request.toStdString();

    // The centre of the window shows a tile of the start view, not the
    // empty colour.
    const QColor empty = QColor::fromRgba(form.map->EmptyTileColor());
    QImage shot;
    PumpUntil([&] {
        shot = form.grab().toImage();
        return shot.pixelColor(320, 300) != empty;
    });
    const QString file = QDir(TestOutputDir()).filePath(QStringLiteral("app_window.png"));
    ASSERT_TRUE(shot.save(file));
    EXPECT_NE(shot.pixelColor(320, 300), empty);
    QDir(cache).removeRecursively();
}

TEST_F(AppTest, VectorStartViewFromTheDiskCacheReachesAllTiles)
{
    TForm1 form;
    ASSERT_EQ(form.map->TileServer(), tsVectorMapZen);
    ASSERT_EQ(form.map->Zoom(), 18);

    // The disk cache beside the executable holds the start view's vector
    // tiles, in the folder of the layers asked for at their zoom.
    const QString cache = AppCacheFolder();
    QDir(cache).removeRecursively();
    const TTileServerInfo* info = form.map->TileServerInfo();
    const int32_t z = 18;
    const int32_t cx = LongitudeToTileX(z, StartLng);
    const int32_t cy = LatitudeToTileY(z, StartLat);
    ASSERT_NO_FATAL_FAILURE(WriteStartViewTiles(cache, info->Name, VectorMapZenLayers(z), StartViewVectorTile));

    form.show();
    ASSERT_TRUE(PumpUntil([&] { return form.TilesLoading->text() == QStringLiteral("100%-18"); }, 20000))
        << form.TilesLoading->text().toStdString();
    EXPECT_EQ(form.map->DrawTiles(), form.map->RequestTiles());
    // Every host answers 404: the tiles were drawn from the disk files.
    EXPECT_GT(form.map->RequestTiles(), 0);
    // The centre tile became a vector-tile group with its building.
    TVectorTileGroup* centre = form.map->ShapesGroup()->FindGroup(QStringLiteral("_JSON_18\\%1\\%2").arg(cx).arg(cy));
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->ShapeCount(), 1);
    // A vector tile found in the disk cache is read from there, not downloaded again.
    for (const QString& request : Server.Requests())
        EXPECT_FALSE(request.contains(QStringLiteral("/18/"))) << request.toStdString();
    QDir(cache).removeRecursively();
}

TEST_F(AppTest, WithTheCheckBoxOnTheLabelSharesTheBaseAndOverlaySlots)
{
    struct Case {
        const char* overlayTilesFolder;
        const char* label;
    };
    // The overlay's vector tiles missing (every host answers 404), then in
    // the disk cache beside the raster base's: in the overlay's own folder,
    // or in the one the vector base wrote them to before the check box.
    const Case cases[] = { { nullptr, "50%-18" }, { "VectorMapZen", "100%-18" }, { "VECTOR_MAPZEN", "100%-18" } };
    for (const Case& c : cases) {
        const bool overlayTilesCached = c.overlayTilesFolder != nullptr;
        const QString cache = AppCacheFolder();
        QDir(cache).removeRecursively();
        TForm1 form;
        form.CheckBox1->setChecked(true);
        ASSERT_EQ(form.map->OverlayCount(), 1);
        const TTileServerInfo* base = form.map->TileServerInfo();
        ASSERT_NO_FATAL_FAILURE(WriteStartViewTiles(cache, base->Name, base->Style, StartViewTile));
        if (overlayTilesCached) {
            ASSERT_NO_FATAL_FAILURE(WriteStartViewTiles(
                cache, QString::fromLatin1(c.overlayTilesFolder), VectorMapZenLayers(18), StartViewVectorTile));
        }

        form.show();
        ASSERT_TRUE(PumpUntil([&] { return form.TilesLoading->text() == QLatin1String(c.label); }, 20000))
            << form.TilesLoading->text().toStdString();
        // Each slot of the view counts once for the base and once for the overlay.
        EXPECT_EQ(form.map->RequestTiles(), 32);
        EXPECT_EQ(form.map->DrawTiles(), overlayTilesCached ? 32 : 16);
        QDir(cache).removeRecursively();
    }
}

TEST_F(AppTest, TheVectorBaseShowsItsShapesAgainAfterTheCheckBoxWentOnAndOff)
{
    // The start view's vector tiles in the disk cache, in the base's folder
    // and in the overlay's.
    const QString cache = AppCacheFolder();
    QDir(cache).removeRecursively();
    TForm1 form;
    const int32_t z = 18;
    for (const QString& folder : { form.map->TileServerInfo()->Name, QStringLiteral("VectorMapZen") })
        ASSERT_NO_FATAL_FAILURE(WriteStartViewTiles(cache, folder, VectorMapZenLayers(z), StartViewVectorTile));
    const QString centre
        = QStringLiteral("_JSON_18\\%1\\%2").arg(LongitudeToTileX(z, StartLng)).arg(LatitudeToTileY(z, StartLat));
    auto buildings = [&] {
        TVectorTileGroup* group = form.map->ShapesGroup()->FindGroup(centre);
        return group ? group->ShapeCount() : -1;
    };
    form.show();
    ASSERT_TRUE(PumpUntil([&] { return form.TilesLoading->text() == QStringLiteral("100%-18"); }, 20000));
    ASSERT_EQ(buildings(), 1);

    // On: the overlay draws the buildings over the raster base (whose tiles
    // every host refuses). Off: the vector base draws them again.
    form.CheckBox1->setChecked(true);
    ASSERT_TRUE(PumpUntil([&] { return form.TilesLoading->text() == QStringLiteral("50%-18"); }, 20000))
        << form.TilesLoading->text().toStdString();
    EXPECT_EQ(buildings(), 1);
    form.CheckBox1->setChecked(false);
    EXPECT_TRUE(
        PumpUntil([&] { return buildings() == 1 && form.TilesLoading->text() == QStringLiteral("100%-18"); }, 20000))
        << buildings() << " " << form.TilesLoading->text().toStdString();
    QDir(cache).removeRecursively();
}

} // namespace
