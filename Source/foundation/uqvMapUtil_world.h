// World state of one map (zoom, tile size, view origin and bounds) and the
// spherical Web Mercator projection between positions and pixels, plus the
// slippy-map tile numbers and the centre-based tile address.
//
// World pixels are 64-bit: the world is TileSize * 2^Zoom pixels wide, which
// passes 2^31 at zoom 23 with 256-pixel tiles and zoom 22 with 512-pixel
// tiles. View pixels (relative to the view's top-left corner) stay 32-bit.
//
// No conversion converts infinity or NaN to an integer: results saturate
// (Round/Round64) and out-of-range positions are clamped or give (0, 0).
#pragma once

#include "qvTypes.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>

// Replaces the forward projection: the world pixel of a position, not yet
// shifted by the view origin.
using TOnProjectionLatLngToXY = std::function<void(double Lat, double Lng, double& X, double& Y)>;
// Replaces the inverse projection: the position at an absolute world pixel.
using TOnProjectionXYToLatLng = std::function<void(double X, double Y, double& Lat, double& Lng)>;
// Moves the map's centre (the map control sets it to its own centre setter).
using TOnWorldMoveTo = std::function<void(TObject* sender, double Latitude, double Longitude)>;

namespace qvworld {
// Length of the equator in metres, and half of it.
constexpr double EquatorLength = 40075016.68557849;
constexpr double HalfEquator = 20037508.342789244;
constexpr double MetresPerDegree = 111319.49079327357;
// Highest latitude of the square Web Mercator world.
constexpr double MaxLatitude = 85.05112878;
// Ground resolution at zoom 0, used by the metre/pixel conversions.
constexpr double GroundResolutionZoom0 = 156543.03392;
constexpr double Pi = 3.14159265358979323846;

// Clamps v into [lo, hi]; NaN gives lo, so a clamped value is always a number.
inline double ClampNum(double v, double lo, double hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}
} // namespace qvworld

// The geometric state of one map. Owned by the map control; its shape groups
// and layers read it and convert through it on the main thread. Lock/unlock
// exist for callers that share it with another thread.
class TQVWorldInfo : public TObject {
public:
    TQVWorldInfo();
    ~TQVWorldInfo() override;
    TQVWorldInfo(const TQVWorldInfo&) = delete;
    TQVWorldInfo& operator=(const TQVWorldInfo&) = delete;

    void Lock() { FLock.lock(); }
    void unlock() { FLock.unlock(); }

    // Calls OnWorldMoveTo(this, lat, lng) when assigned; nothing else.
    void MoveTo(double lat, double lng);

    // View pixel of a position; no range check (keep latitudes strictly
    // between the poles: at +-90 the result saturates).
    inline void LatLngToXY(double lat, double lng, int32_t& x, int32_t& y) const;
    // The view column LatLngToXY gives a longitude when no projection hook
    // is set (the column does not depend on the latitude then).
    inline int32_t PlainLngToX(double lng) const;
    // World pixel of a position; without a hook, a position outside
    // +-85.05112878 / +-180 (or NaN) gives (0, 0).
    inline void LatLngToWorldXY(double lat, double lng, int64_t& x, int64_t& y) const;
    // Position under a view pixel; the world pixel is clamped into the world.
    inline void XYToLatLng(int32_t x, int32_t y, double& lat, double& lng) const;
    // Position at a world pixel; a negative coordinate is mirrored (absolute
    // value), then clamped to the world's size.
    inline void WorldXYToLatLng(int64_t WorldX, int64_t WorldY, double& lat, double& lng) const;

    // Position inside the view bounds, edges included; bounds crossing the
    // antimeridian are not treated specially.
    bool ContainsLatLng(double dLatitude, double dLongitude) const;
    // Length in pixels / metres at a latitude, at Zoom + ZoomScaleFactor / 100.
    int32_t MeterToPixel(int32_t meter, double Latitude) const;
    double PixelToMeter(int32_t Pixels, double Latitude) const;

    // Size of the world in pixels (TileSize * 2^Zoom).
    double WorldSize() const { return FWorldSize; }

    // Properties.
    uint8_t Zoom() const { return FZoom; }
    void setZoom(uint8_t z); // no check against MinZoom/MaxZoom
    int32_t TileSize() const { return FTileSize; }
    void setTileSize(int32_t t); // also sets ScaleTileSize
    double Res() const { return FRes; }

    int64_t left() const { return FLeft; }
    void setleft(int64_t v)
    {
        FLeft = v;
        Revise();
    }
    int64_t top() const { return FTop; }
    void settop(int64_t v)
    {
        FTop = v;
        Revise();
    }
    // Changes with each change of what LatLngToXY gives (the view's corner,
    // the resolution, the projection hook) and is never the same in two
    // worlds: what was projected at one revision holds while it stays.
    uint64_t Revision() const { return FRevision; }
    int32_t Width() const { return FWidth; }
    void setWidth(int32_t v) { FWidth = v; }
    int32_t Height() const { return FHeight; }
    void setHeight(int32_t v) { FHeight = v; }
    int32_t TrueWidth() const { return FTrueWidth; }
    void setTrueWidth(int32_t v) { FTrueWidth = v; }
    int32_t TrueHeight() const { return FTrueHeight; }
    void setTrueHeight(int32_t v) { FTrueHeight = v; }
    int32_t DeltaWidth() const { return FDeltaWidth; }
    void setDeltaWidth(int32_t v) { FDeltaWidth = v; }
    int32_t DeltaHeight() const { return FDeltaHeight; }
    void setDeltaHeight(int32_t v) { FDeltaHeight = v; }
    double MouseLat() const { return FMouseLat; }
    void setMouseLat(double v) { FMouseLat = v; }
    double MouseLng() const { return FMouseLng; }
    void setMouseLng(double v) { FMouseLng = v; }
    double NorthEastLatitude() const { return FNorthEastLatitude; }
    void setNorthEastLatitude(double v) { FNorthEastLatitude = v; }
    double NorthEastLongitude() const { return FNorthEastLongitude; }
    void setNorthEastLongitude(double v) { FNorthEastLongitude = v; }
    double SouthWestLatitude() const { return FSouthWestLatitude; }
    void setSouthWestLatitude(double v) { FSouthWestLatitude = v; }
    double SouthWestLongitude() const { return FSouthWestLongitude; }
    void setSouthWestLongitude(double v) { FSouthWestLongitude = v; }
    float Scale() const { return FScale; }
    void setScale(float v) { FScale = v; }
    uint8_t MaxZoom() const { return FMaxZoom; }
    void setMaxZoom(uint8_t v) { FMaxZoom = v; }
    uint8_t MinZoom() const { return FMinZoom; }
    void setMinZoom(uint8_t v) { FMinZoom = v; }
    int32_t ZoomScaleFactor() const { return FZoomScaleFactor; }
    void setZoomScaleFactor(int32_t v) { FZoomScaleFactor = v; }
    double Altitude() const { return FAltitude; }
    void setAltitude(double v) { FAltitude = v; }
    float RotationAngle() const { return FRotationAngle; }
    void setRotationAngle(float v) { FRotationAngle = v; }
    uint32_t Tick() const { return FTick; }
    void setTick(uint32_t v) { FTick = v; }
    int32_t ScaleTileSize() const { return FScaleTileSize; }
    void setScaleTileSize(int32_t v) { FScaleTileSize = v; }

    const TOnProjectionLatLngToXY& OnProjectionLatLngToXY() const { return FOnProjectionLatLngToXY; }
    void setOnProjectionLatLngToXY(TOnProjectionLatLngToXY v)
    {
        FOnProjectionLatLngToXY = std::move(v);
        Revise();
    }
    const TOnProjectionXYToLatLng& OnProjectionXYToLatLng() const { return FOnProjectionXYToLatLng; }
    void setOnProjectionXYToLatLng(TOnProjectionXYToLatLng v) { FOnProjectionXYToLatLng = std::move(v); }
    const TOnWorldMoveTo& OnWorldMoveTo() const { return FOnWorldMoveTo; }
    void setOnWorldMoveTo(TOnWorldMoveTo v) { FOnWorldMoveTo = std::move(v); }

private:
    // Recomputes FRes and the world size after a zoom or tile-size change.
    void UpdateRes();
    // A new revision, taken from a counter shared by all worlds.
    void Revise();
    // Forward projection without hook: world pixel as real numbers.
    inline void ProjectToWorld(double lat, double lng, double& wx, double& wy) const;
    inline double ProjectLngToWorld(double lng) const;
    // Inverse projection of a world pixel already clamped into [0, W].
    inline void WorldPixelToLatLng(double wx, double wy, double& lat, double& lng) const;
    inline void InverseOf(double wx, double wy, double& lat, double& lng) const;

    TOnProjectionLatLngToXY FOnProjectionLatLngToXY;
    TOnProjectionXYToLatLng FOnProjectionXYToLatLng;
    TOnWorldMoveTo FOnWorldMoveTo;
    double FNorthEastLatitude = 0;
    double FNorthEastLongitude = 0;
    double FSouthWestLatitude = 0;
    double FSouthWestLongitude = 0;
    int32_t FTileSize = 256;
    int32_t FScaleTileSize = 0;
    int64_t FTop = 0;
    int64_t FLeft = 0;
    int32_t FDeltaWidth = 0;
    int32_t FDeltaHeight = 0;
    int32_t FTrueWidth = 0;
    int32_t FTrueHeight = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    float FScale = 0;
    float FRotationAngle = 0;
    double FRes = 0;
    uint8_t FMaxZoom = 0;
    uint8_t FMinZoom = 0;
    uint8_t FZoom = 0;
    int32_t FZoomScaleFactor = 0;
    double FMouseLat = 0;
    double FMouseLng = 0;
    double FAltitude = 0;
    uint32_t FTick = 0;
    std::recursive_mutex FLock;
    // TileSize * 2^Zoom, kept beside FRes so the hot conversions need no pow.
    double FWorldSize = 0;
    uint64_t FRevision = 0;
};

// The conversions run per vertex of every shape on every frame, so they are
// inline: the cost is the transcendental functions, nothing around them.

inline void TQVWorldInfo::ProjectToWorld(double lat, double lng, double& wx, double& wy) const
{
    using namespace qvworld;
    // North gives a smaller my: pixel rows grow southward.
    const double my = MetresPerDegree * std::log(std::tan((90 - lat) * Pi / 360)) / (Pi / 180);
    wx = ProjectLngToWorld(lng);
    wy = (HalfEquator + my) / FRes;
}

inline double TQVWorldInfo::ProjectLngToWorld(double lng) const
{
    using namespace qvworld;
    const double mx = lng * MetresPerDegree;
    return (HalfEquator + mx) / FRes;
}

inline int32_t TQVWorldInfo::PlainLngToX(double lng) const
{
    return Round(ProjectLngToWorld(lng) - static_cast<double>(FLeft));
}

inline void TQVWorldInfo::WorldPixelToLatLng(double wx, double wy, double& lat, double& lng) const
{
    using namespace qvworld;
    const double w = FWorldSize;
    lng = wx * 360 / w - 180;
    const double t = (wy * (EquatorLength / w) - HalfEquator) / HalfEquator * 180;
    lat = -((2 * std::atan(std::exp(t * Pi / 180)) - Pi / 2) * 180 / Pi);
    lat = ClampNum(lat, -MaxLatitude, MaxLatitude);
    lng = ClampNum(lng, -180, 180);
}

inline void TQVWorldInfo::InverseOf(double wx, double wy, double& lat, double& lng) const
{
    wx = qvworld::ClampNum(wx, 0, FWorldSize);
    wy = qvworld::ClampNum(wy, 0, FWorldSize);
    if (FOnProjectionXYToLatLng)
        FOnProjectionXYToLatLng(wx, wy, lat, lng);
    else
        WorldPixelToLatLng(wx, wy, lat, lng);
}

inline void TQVWorldInfo::LatLngToXY(double lat, double lng, int32_t& x, int32_t& y) const
{
    double wx, wy;
    if (FOnProjectionLatLngToXY)
        FOnProjectionLatLngToXY(lat, lng, wx, wy);
    else
        ProjectToWorld(lat, lng, wx, wy);
    x = Round(wx - static_cast<double>(FLeft));
    y = Round(wy - static_cast<double>(FTop));
}

inline void TQVWorldInfo::LatLngToWorldXY(double lat, double lng, int64_t& x, int64_t& y) const
{
    using namespace qvworld;
    double wx, wy;
    if (FOnProjectionLatLngToXY) {
        FOnProjectionLatLngToXY(lat, lng, wx, wy);
    } else {
        // Written as "not inside" so that NaN also gives (0, 0).
        if (!(lat >= -MaxLatitude && lat <= MaxLatitude && lng >= -180 && lng <= 180)) {
            x = 0;
            y = 0;
            return;
        }
        ProjectToWorld(lat, lng, wx, wy);
    }
    x = Round64(wx);
    y = Round64(wy);
}

inline void TQVWorldInfo::XYToLatLng(int32_t x, int32_t y, double& lat, double& lng) const
{
    // Sums in double: exact for any origin inside a world of up to 2^53
    // pixels, and no integer overflow for an origin set far outside it.
    InverseOf(static_cast<double>(FLeft) + x, static_cast<double>(FTop) + y, lat, lng);
}

inline void TQVWorldInfo::WorldXYToLatLng(int64_t WorldX, int64_t WorldY, double& lat, double& lng) const
{
    // Converted before taking the absolute value: |INT64_MIN| has no int64.
    InverseOf(std::fabs(static_cast<double>(WorldX)), std::fabs(static_cast<double>(WorldY)), lat, lng);
}

// Slippy-map tile numbers (results saturate to the 32-bit range).
int32_t LongitudeToTileX(int32_t z, double lng);
int32_t LatitudeToTileY(int32_t z, double lat);
void LatLngToTileXY(int32_t z, int32_t& tx, int32_t& ty, double lng, double lat);
// West edge of tile column x, north edge of tile row y, in degrees.
double TileXToLongitude(double x, int32_t z);
double TileYToLatitude(double y, int32_t z);
// a - Int(a / b) * b with Int truncating toward zero.
double FloatMod(double a, double b);

// Tile numbers relative to the world centre and pixel offsets of a position
// in a world of tileSize * tilesPerSuperTile * scale pixels.
void TileCenterOffset(int32_t scale, int32_t tilesPerSuperTile, int32_t tileSize, double lat, double lng, int32_t& tx,
    int32_t& ty, int32_t& offX, int32_t& offY);
// URL + "?t=tx,ty,tileSize,tilesPerSuperTile,scale" [+ "&satellite=on"] for
// the tile (x, y, z). tilesPerSuperTile below 1 gives an empty text.
QString GeoBaseTileUrl(
    int32_t x, int32_t y, int32_t z, const QString& URL, int32_t tileSize, int32_t tilesPerSuperTile, bool satellite);
