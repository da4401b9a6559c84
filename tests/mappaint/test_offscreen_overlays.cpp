// Off-screen renders of a map with overlays: each overlay is copied with its
// own disk folder, zoom range and tiles, so a render reads what the overlay
// keeps on disk and asks the host for none of it; vector tiles included.
#include "OffScreenTestSupport.h"

#include <QRegularExpression>
#include <algorithm>
#include <iterator>

namespace {
// The colour of an overlay's tile: far from the base tile's of the same place.
QColor OffScreenOverlayColour(int32_t x, int32_t y, int32_t z)
{
    return QColor((x * 29 + 101) & 0xFF, (y * 31 + 151) & 0xFF, (200 - z * 4) & 0xFF);
}

// A vector tile: a building square over the middle half of the tile.
QByteArray OffScreenVectorTile(int32_t x, int32_t y, int32_t z)
{
    const double west = TileXToLongitude(x, z);
    const double east = TileXToLongitude(x + 1, z);
    const double north = TileYToLatitude(y, z);
    const double south = TileYToLatitude(y + 1, z);
    const auto at = [&](double fx, double fy) {
        return QStringLiteral("[%1,%2]").arg(
            QString::number(west + (east - west) * fx, 'f', 9), QString::number(north + (south - north) * fy, 'f', 9));
    };
    const QString ring = at(0.25, 0.25) + QLatin1Char(',') + at(0.75, 0.25) + QLatin1Char(',') + at(0.75, 0.75)
        + QLatin1Char(',') + at(0.25, 0.75) + QLatin1Char(',') + at(0.25, 0.25);
    return QStringLiteral("{\"buildings\":{\"type\":\"FeatureCollection\",\"features\":["
                          "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[%1]]},"
                          "\"properties\":{\"kind\":\"building\"}}]}}")
        .arg(ring)
        .toUtf8();
}
} // namespace

TEST_F(OffScreen, AnOverlayIsCopiedWithItsFolderAndZoomRange)
{
    // The owning map shows zoom 17; every tile a render draws is on disk:
    // the base's in its folder, the overlay's in its own, around the centre
    // in zooms 2, 4 and 16, so a zoom range that is not the overlay's would
    // draw some of them.
    Map->setZoom(17);
    const double lat = 48.85;
    const double lng = 2.35;
    const auto around = [&](int32_t z, int32_t ring) {
        const TPoint t = OffScreenTileOf(lat, lng, z);
        return std::pair { TPoint { t.X - ring, t.Y - ring }, TPoint { t.X + ring, t.Y + ring } };
    };
    OffScreenWarmTiles(Cache, QStringLiteral("OSM"), 2, { 0, 0 }, { 3, 3 }, TileColour);
    OffScreenWarmTiles(Cache, QStringLiteral("OSM"), 16, around(16, 3).first, around(16, 3).second, TileColour);
    struct TCase {
        const char* Name;
        std::function<TQVOverlayTileLayer*()> Add;
        QString Folder;
        int32_t MinZoom, MaxZoom;
    };
    const TCase cases[] = {
        { "the application's tiles",
            [&] {
                const QString url = Server.BaseUrl();
                return Map->AddOverlayTiles(
                    [url](QString& path, int32_t x, int32_t y, int32_t z) {
                        path = url + QStringLiteral("/custom/%1/%2/%3.png").arg(z).arg(x).arg(y);
                    },
                    QStringLiteral("custom"), 15, 3);
            },
            QStringLiteral("custom"), 3, 15 },
        { "a service of the catalogue", [&] { return Map->AddOverlayTileServer(tsOpenMapQuest); },
            QStringLiteral("openmapquest"), 2, 19 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Map->RemoveAllOverlayTiles();
        TQVOverlayTileLayer* overlay = c.Add();
        ASSERT_NE(overlay, nullptr);
        ASSERT_EQ(overlay->Name(), c.Folder);
        for (const int32_t z : { 2, 4, 16 })
            OffScreenWarmTiles(Cache, c.Folder, z, around(z, 3).first, around(z, 3).second, OffScreenOverlayColour);
        Server.ClearRequests();
        Delivered.clear();
        const int32_t zooms[] = { 2, 4, 16 };
        for (const int32_t z : zooms)
            Shots->ScreenShot(lat, lng, z, QString::number(z));
        const bool delivered = TickUntilDelivered(3);
        EXPECT_TRUE(delivered);
        // The host was asked for the owning map's own tiles only (its view,
        // its low-resolution layer), never for a tile of the renders' zooms.
        static const QRegularExpression tilePath(QStringLiteral("/(\\d+)/\\d+/\\d+\\.\\w+$"));
        for (const QString& request : Server.Requests()) {
            const QRegularExpressionMatch m = tilePath.match(request);
            EXPECT_TRUE(m.hasMatch() && !std::count(std::begin(zooms), std::end(zooms), m.captured(1).toInt()))
                << request.toStdString();
        }
        if (!delivered)
            continue;
        for (size_t i = 0; i < 3; ++i) {
            const int32_t z = zooms[i];
            const TPoint tile = OffScreenTileOf(lat, lng, z);
            const bool drawn = z >= c.MinZoom && z <= c.MaxZoom;
            const QColor want = drawn ? OffScreenOverlayColour(tile.X, tile.Y, z) : TileColour(tile.X, tile.Y, z);
            const QColor got = Delivered[i].Picture.pixelColor(200, 150);
            EXPECT_TRUE(SameColour(got, want))
                << "zoom " << z << " wants " << want.name().toStdString() << ", got " << got.name().toStdString();
        }
        for (size_t i = 0; i < 3; ++i)
            Delivered[i].Picture.save(
                TestOutputDir() + QStringLiteral("/offscreen_overlay_%1_%2.png").arg(c.Folder).arg(zooms[i]));
    }
}

TEST_F(OffScreen, AVectorOverlayIsDrawnFromItsFolder)
{
    // The owning map shows zoom 10, below the overlay's range: it asks for
    // no vector tile itself.
    Map->setZoom(10);
    const double lat = 48.8534081540005;
    const double lng = 2.34879851100044;
    const int32_t z = 18;
    const TPoint centre = OffScreenTileOf(lat, lng, z);
    const TPoint first { centre.X - 3, centre.Y - 3 };
    const TPoint last { centre.X + 3, centre.Y + 3 };
    OffScreenWarmTiles(
        Cache, QStringLiteral("OSM"), z, first, last, [](int32_t, int32_t, int32_t) { return QColor(Qt::white); });
    TQVOverlayTileLayer* overlay = Map->AddOverlayTileServer(tsVectorMapZen);
    ASSERT_NE(overlay, nullptr);
    for (int32_t x = first.X; x <= last.X; ++x)
        for (int32_t y = first.Y; y <= last.Y; ++y)
            WriteFileBytes(TileCachePath(Cache, overlay->Name(), VectorMapZenLayers(z), false, z, x, y),
                OffScreenVectorTile(x, y, z));
    Server.ClearRequests();
    Shots->ScreenShot(lat, lng, z, QStringLiteral("vector"));
    ASSERT_TRUE(TickUntilDelivered(1));
    const QImage& picture = Delivered[0].Picture;
    EXPECT_TRUE(picture.save(TestOutputDir() + QStringLiteral("/offscreen_vector.png")));
    for (const QString& request : Server.Requests())
        EXPECT_FALSE(request.contains(QStringLiteral(".json"))) << request.toStdString();
    // The centre tile's building is filled where the tile's corner shows
    // the white base tile. The render's centre is the picture's.
    const double side = double(1 << z) * 256.0;
    const double rad = lat * M_PI / 180.0;
    const double px = (lng + 180.0) / 360.0 * side;
    const double py = (1.0 - std::asinh(std::tan(rad)) / M_PI) / 2.0 * side;
    const int32_t left = 200 - int32_t(px - centre.X * 256.0);
    const int32_t top = 150 - int32_t(py - centre.Y * 256.0);
    const TAlphaColor building = PixelAt(picture, left + 128, top + 128);
    const TAlphaColor ground = PixelAt(picture, left + 16, top + 16);
    EXPECT_FALSE(ColorNear(building, ground, 16)) << std::hex << building << " on " << ground;
    // Its groups are the hidden map's own: a view draws its own vector-tile
    // groups, the owning map's only as far as the owning map's view lists them.
    const QString group = QStringLiteral("_JSON_%1\\%2\\%3").arg(z).arg(centre.X).arg(centre.Y);
    EXPECT_EQ(Map->ShapesGroup()->FindGroup(group), nullptr);
}
