#include "uqvMapUtil_world.h"

#include <atomic>

using namespace qvworld;

namespace {
// Floor to a 32-bit integer; NaN gives 0, out-of-range values saturate.
int32_t FloorInt(double v) { return Trunc(std::floor(v)); }

// Rounds half away from zero (the centre-based tile numbers want it so).
int32_t RoundHalfAway(double f) { return f > 0 ? Trunc(std::floor(f + 0.5)) : Trunc(std::ceil(f - 0.5)); }
} // namespace

TQVWorldInfo::TQVWorldInfo()
{
    // The resolution matches the 256-pixel tile at zoom 0 from the start, so
    // a conversion made before the first zoom change never divides by zero.
    UpdateRes();
}

TQVWorldInfo::~TQVWorldInfo() = default;

void TQVWorldInfo::UpdateRes()
{
    FWorldSize = static_cast<double>(FTileSize) * std::ldexp(1.0, FZoom);
    FRes = EquatorLength / FWorldSize;
    Revise();
}

void TQVWorldInfo::Revise()
{
    // Shared by the worlds of every thread; 0 is never given.
    static std::atomic<uint64_t> last { 0 };
    FRevision = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TQVWorldInfo::setZoom(uint8_t z)
{
    FZoom = z;
    UpdateRes();
}

void TQVWorldInfo::setTileSize(int32_t t)
{
    FTileSize = t;
    UpdateRes();
    FScaleTileSize = t;
}

void TQVWorldInfo::MoveTo(double lat, double lng)
{
    // A copy: the handler may replace itself while it runs.
    const TOnWorldMoveTo handler = FOnWorldMoveTo;
    if (handler)
        handler(this, lat, lng);
}

bool TQVWorldInfo::ContainsLatLng(double dLatitude, double dLongitude) const
{
    return FSouthWestLatitude <= dLatitude && dLatitude <= FNorthEastLatitude && FSouthWestLongitude <= dLongitude
        && dLongitude <= FNorthEastLongitude;
}

int32_t TQVWorldInfo::MeterToPixel(int32_t meter, double Latitude) const
{
    const double z = FZoom + FZoomScaleFactor / 100.0;
    return Round(meter / (std::cos(Latitude * Pi / 180) * GroundResolutionZoom0 / std::pow(2.0, z)));
}

double TQVWorldInfo::PixelToMeter(int32_t Pixels, double Latitude) const
{
    const double z = FZoom + FZoomScaleFactor / 100.0;
    const double metres = std::cos(Latitude * Pi / 180) * GroundResolutionZoom0 / std::pow(2.0, z) * Pixels;
    // Two decimals, halves to even, without passing through an integer.
    return std::nearbyint(metres * 100) / 100;
}

int32_t LongitudeToTileX(int32_t z, double lng) { return FloorInt(std::ldexp(1.0, z) * (lng + 180) / 360); }

int32_t LatitudeToTileY(int32_t z, double lat)
{
    const double phi = lat * Pi / 180;
    return FloorInt(std::ldexp(1.0, z) * (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / Pi) / 2);
}

void LatLngToTileXY(int32_t z, int32_t& tx, int32_t& ty, double lng, double lat)
{
    tx = LongitudeToTileX(z, lng);
    ty = LatitudeToTileY(z, lat);
}

double TileXToLongitude(double x, int32_t z) { return x / std::ldexp(1.0, z) * 360 - 180; }

double TileYToLatitude(double y, int32_t z)
{
    return std::atan(std::sinh(Pi - 2 * Pi * y / std::ldexp(1.0, z))) * 180 / Pi;
}

double FloatMod(double a, double b) { return a - std::trunc(a / b) * b; }

void TileCenterOffset(int32_t scale, int32_t tilesPerSuperTile, int32_t tileSize, double lat, double lng, int32_t& tx,
    int32_t& ty, int32_t& offX, int32_t& offY)
{
    const double ws = static_cast<double>(tileSize) * tilesPerSuperTile * scale;
    const double r = ws / (2 * Pi);
    const double px = lng / 360 * ws + ws / 2;
    const double py = ws / 2 - std::log(std::tan(Pi * lat / 360 + Pi / 4)) * r;
    offX = Round(FloatMod(px, tileSize));
    offY = Round(FloatMod(py, tileSize));
    tx = RoundHalfAway(((px - offX) - ws / 2) / tileSize);
    ty = RoundHalfAway(((py - offY) - ws / 2) / tileSize);
}

QString GeoBaseTileUrl(
    int32_t x, int32_t y, int32_t z, const QString& URL, int32_t tileSize, int32_t tilesPerSuperTile, bool satellite)
{
    // No super tile of fewer than one tile exists; the division below needs it.
    if (tilesPerSuperTile < 1)
        return QString();
    const int32_t scale = Round(std::ldexp(1.0, z)) / tilesPerSuperTile;
    // Real-number tile numbers: x + 1 must not overflow at the 32-bit edge.
    const double lng = (TileXToLongitude(x, z) + TileXToLongitude(static_cast<double>(x) + 1, z)) / 2;
    const double lat = (TileYToLatitude(y, z) + TileYToLatitude(static_cast<double>(y) + 1, z)) / 2;
    int32_t tx, ty, offX, offY;
    TileCenterOffset(scale, tilesPerSuperTile, tileSize, lat, lng, tx, ty, offX, offY);
    QString result = URL + QStringLiteral("?t=") + QString::number(tx) + QLatin1Char(',') + QString::number(ty)
        + QLatin1Char(',') + QString::number(tileSize) + QLatin1Char(',') + QString::number(tilesPerSuperTile)
        + QLatin1Char(',') + QString::number(scale);
    if (satellite)
        result += QStringLiteral("&satellite=on");
    return result;
}
