// The end-to-end run's loopback tile host and the geometry of the start view.
//
// The host answers on 127.0.0.1 (a port the system chooses):
//   /osm/<layers>/<z>/<x>/<y>.json  a vector tile: one building over the
//                                    middle of the tile (its inner 40 %),
//                                    tagged kind "building" and a name;
//   /<z>/<x>/<y>.png                 a raster tile of one light green with a
//                                    darker frame;
//   anything else                    404.
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

// The raster tiles' colour, and the share of a vector tile its building
// covers: fractions 0.3 to 0.7 of the tile on both axes.
constexpr int E2eRasterRed = 200, E2eRasterGreen = 230, E2eRasterBlue = 200;
constexpr double E2eBuildingFrom = 0.3;
constexpr double E2eBuildingTo = 0.7;

class E2eTileHost {
public:
    E2eTileHost();
    ~E2eTileHost();
    E2eTileHost(const E2eTileHost&) = delete;
    E2eTileHost& operator=(const E2eTileHost&) = delete;

    // "http://127.0.0.1:<port>", empty when no port could be bound.
    QString BaseUrl() const;
    int VectorTiles() const { return FVectorTiles; }
    int RasterTiles() const { return FRasterTiles; }

private:
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = -1;
    QByteArray FRasterTile;
    std::atomic<int> FVectorTiles { 0 };
    std::atomic<int> FRasterTiles { 0 };
};

// A vector tile of the host's form (a "buildings" layer).
QByteArray E2eVectorTile(int z, int x, int y);

// Where the map of a w x h window centred on (lat, lng) at zoom z shows a
// point, in the window's pixels (the centre at w / 2, h / 2).
struct E2eView {
    double Lat = 0;
    double Lng = 0;
    int Zoom = 0;
    int Width = 0;
    int Height = 0;

    // The point at fractions (fx, fy) of tile (x, y).
    QPointF TilePoint(int x, int y, double fx, double fy) const;
    // The tile holding the centre.
    int CentreTileX() const;
    int CentreTileY() const;
};
