/*
 * Builds sample tiles and serves them over loopback HTTP, and places tile points in a window using
 * Web Mercator pixel math. The host's constructor renders the single PNG once, registers a route
 * for each tile kind, binds a port, and only then starts the listening thread. The handlers run on
 * that thread, which is why the request counters are atomic. E2eView measures tiles against the
 * world pixel of its centre.
 */
#include "e2e_tiles.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <httplib.h>
#include <numbers>

namespace {
constexpr int TileSide = 256;

// World pixel at zoom z: for example, longitude 0 at zoom 0 gives 180 / 360 × 256 = 128.
double WorldX(double lng, int z) { return (lng + 180.0) / 360.0 * TileSide * std::exp2(z); }
double WorldY(double lat, int z)
{
    const double r = lat * std::numbers::pi / 180.0;
    return (1.0 - std::asinh(std::tan(r)) / std::numbers::pi) / 2.0 * TileSide * std::exp2(z);
}
// Inverse of WorldX and WorldY, but in tile units rather than pixels, so that fractional tile
// positions map straight to degrees.
double TileLng(double x, int z) { return x / std::exp2(z) * 360.0 - 180.0; }
double TileLat(double y, int z)
{
    const double n = std::numbers::pi - 2.0 * std::numbers::pi * y / std::exp2(z);
    return std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
}

QByteArray RasterTilePng()
{
    QImage image(TileSide, TileSide, QImage::Format_RGB32);
    image.fill(QColor(E2eRasterRed, E2eRasterGreen, E2eRasterBlue));
    QPainter p(&image);
    p.setPen(QColor(120, 160, 120));
    p.drawRect(0, 0, TileSide - 1, TileSide - 1);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

int Number(const httplib::Request& req, int i) { return std::stoi(req.matches[i].str()); }
} // namespace

QByteArray E2eVectorTile(int z, int x, int y)
{
    auto at = [z](double tx, double ty) {
        return QByteArray("[") + QByteArray::number(TileLng(tx, z), 'f', 9) + ','
            + QByteArray::number(TileLat(ty, z), 'f', 9) + ']';
    };
    // Bounds in tile units; for tile x = 5 the building spans 5.3 to 5.7.
    const double w = x + E2eBuildingFrom, e = x + E2eBuildingTo;
    const double n = y + E2eBuildingFrom, s = y + E2eBuildingTo;
    const QByteArray ring = at(w, n) + ',' + at(e, n) + ',' + at(e, s) + ',' + at(w, s) + ',' + at(w, n);
    return R"({"buildings":{"type":"FeatureCollection","features":[{"type":"Feature",)"
           R"("geometry":{"type":"Polygon","coordinates":[[)"
        + ring + R"(]]},"properties":{"kind":"building","name":"Block )" + QByteArray::number(x) + '-'
        + QByteArray::number(y) + "\"}}]}}";
}

E2eTileHost::E2eTileHost()
    : FServer(std::make_unique<httplib::Server>())
    , FRasterTile(RasterTilePng())
{
    // The capture groups are z, x and y; the layers segment is matched but not used.
    FServer->Get(R"(/osm/[^/]+/(\d+)/(\d+)/(\d+)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
        ++FVectorTiles;
        const QByteArray tile = E2eVectorTile(Number(req, 1), Number(req, 2), Number(req, 3));
        res.set_content(tile.constData(), size_t(tile.size()), "application/json");
    });
    FServer->Get(R"(/(\d+)/(\d+)/(\d+)\.png)", [this](const httplib::Request&, httplib::Response& res) {
        ++FRasterTiles;
        res.set_content(FRasterTile.constData(), size_t(FRasterTile.size()), "image/png");
    });
    // A port of 0 or less starts no thread, and BaseUrl then returns an empty string.
    FPort = FServer->bind_to_any_port("127.0.0.1");
    if (FPort > 0)
        FThread = std::thread([this] { FServer->listen_after_bind(); });
}

E2eTileHost::~E2eTileHost()
{
    // Stop must come before join, or listen_after_bind would never return.
    FServer->stop();
    if (FThread.joinable())
        FThread.join();
}

QString E2eTileHost::BaseUrl() const
{
    return FPort > 0 ? QStringLiteral("http://127.0.0.1:%1").arg(FPort) : QString();
}

QPointF E2eView::TilePoint(int x, int y, double fx, double fy) const
{
    // Takes the tile's pixel minus the centre's world pixel, plus half the window, so the view's
    // centre lands at (Width / 2, Height / 2).
    return { (x + fx) * TileSide - WorldX(Lng, Zoom) + Width / 2.0,
        (y + fy) * TileSide - WorldY(Lat, Zoom) + Height / 2.0 };
}

int E2eView::CentreTileX() const { return int(std::floor(WorldX(Lng, Zoom) / TileSide)); }
int E2eView::CentreTileY() const { return int(std::floor(WorldY(Lat, Zoom) / TileSide)); }
