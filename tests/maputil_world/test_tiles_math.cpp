// Slippy-map tile numbers and the centre-based tile address.
#include "uqvMapUtil_world.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
constexpr double TilesNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(TileNumbers, KnownPlaces)
{
    struct Case {
        const char* Name;
        double Lat, Lng;
        int32_t Z, X, Y;
    };
    // Values of the usual slippy-map formula (OpenStreetMap's).
    const Case cases[] = {
        { "London", 51.5074, -0.1278, 10, 511, 340 },
        { "Paris", 48.8566, 2.3522, 12, 2074, 1409 },
        { "Sydney", -33.8688, 151.2093, 15, 30147, 19663 },
        { "New York", 40.7128, -74.0060, 18, 77182, 98561 },
        { "Tokyo", 35.6762, 139.6503, 20, 931048, 412924 },
        { "origin", 0, 0, 1, 1, 1 },
        { "north-west corner", 85.0511, -180, 5, 0, 0 },
        { "south-east corner", -85.0511, 179.9999, 5, 31, 31 },
        { "anything at zoom 0", 12.5, 99, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        int32_t x = -1, y = -1;
        LatLngToTileXY(c.Z, x, y, c.Lng, c.Lat);
        EXPECT_EQ(x, c.X) << c.Name;
        EXPECT_EQ(y, c.Y) << c.Name;
        EXPECT_EQ(LongitudeToTileX(c.Z, c.Lng), c.X) << c.Name;
        EXPECT_EQ(LatitudeToTileY(c.Z, c.Lat), c.Y) << c.Name;
    }
}

TEST(TileNumbers, EdgesOfATileGiveItsNumbersBack)
{
    EXPECT_EQ(TileXToLongitude(0, 0), -180);
    EXPECT_EQ(TileXToLongitude(1, 1), 0);
    EXPECT_EQ(TileXToLongitude(4, 2), 180);
    EXPECT_NEAR(TileYToLatitude(0, 0), 85.0511287798066, 1e-12);
    EXPECT_NEAR(TileYToLatitude(1, 1), 0, 1e-12);
    EXPECT_NEAR(TileYToLatitude(1, 0), -85.0511287798066, 1e-12);
    // The north-west corner of a tile, nudged inside, lies in that tile.
    for (int32_t z : { 3, 11, 19 }) {
        const int32_t x = 5 << (z - 3), y = 3 << (z - 3);
        EXPECT_EQ(LongitudeToTileX(z, TileXToLongitude(x, z) + 1e-9), x) << z;
        EXPECT_EQ(LatitudeToTileY(z, TileYToLatitude(y, z) - 1e-9), y) << z;
    }
}

TEST(TileNumbers, OddInputSaturatesInsteadOfOverflowing)
{
    EXPECT_EQ(LongitudeToTileX(3, TilesNaN), 0);
    EXPECT_EQ(LatitudeToTileY(3, TilesNaN), 0);
    EXPECT_EQ(LongitudeToTileX(60, 179), INT32_MAX);
    EXPECT_EQ(LongitudeToTileX(60, -180), 0);
    EXPECT_EQ(LatitudeToTileY(60, -80), INT32_MAX);
    // The pole has a finite (negative) row: ln(tan + sec) stays finite in doubles.
    EXPECT_LT(LatitudeToTileY(4, 90), 0);
}

TEST(FloatMod, TruncatesTowardZero)
{
    struct Case {
        double A, B, Expected;
    };
    const Case cases[] = { { 7, 3, 1 }, { -7, 3, -1 }, { 7.5, 2, 1.5 }, { -0.25, 256, -0.25 }, { 512, 256, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(FloatMod(c.A, c.B), c.Expected) << c.A << " mod " << c.B;
    EXPECT_TRUE(std::isnan(FloatMod(1, 0)));
}

TEST(GeoBaseTileUrl, TileNumbersCountFromTheWorldCentre)
{
    const QString base = QStringLiteral("http://geo.example/tile");
    struct Case {
        int32_t X, Y, Z, TileSize, PerSuper;
        bool Satellite;
        const char* Expected;
    };
    const Case cases[] = {
        // The tile south-east of the world centre is (0, 0).
        { 1, 1, 1, 256, 1, false, "?t=0,0,256,1,2" },
        { 0, 0, 1, 256, 1, false, "?t=-1,-1,256,1,2" },
        { 3, 0, 2, 256, 1, true, "?t=1,-2,256,1,4&satellite=on" },
        // Four tiles per super tile: the scale is 2^z div 4.
        { 5, 2, 3, 256, 4, false, "?t=1,-2,256,4,2" },
        { 9, 9, 4, 512, 2, false, "?t=1,1,512,2,8" },
        // The only tile of zoom 0 is centred on the world centre: its centre
        // sits half a tile from the edge, which rounds away from zero.
        { 0, 0, 0, 256, 1, false, "?t=-1,-1,256,1,1" },
        // Fewer tiles than a super tile: scale 0, a world without size.
        { 0, 0, 0, 256, 2, false, "?t=0,0,256,2,0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeoBaseTileUrl(c.X, c.Y, c.Z, base, c.TileSize, c.PerSuper, c.Satellite),
            base + QString::fromLatin1(c.Expected))
            << c.X << "," << c.Y << "," << c.Z;
}

TEST(GeoBaseTileUrl, OffsetsOfTheTileCentre)
{
    int32_t tx, ty, offX, offY;
    // A world of 4 x 256 pixels: (0, 0) at pixel (512, 512).
    TileCenterOffset(4, 1, 256, 0, 0, tx, ty, offX, offY);
    EXPECT_EQ(offX, 0);
    EXPECT_EQ(offY, 0);
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(ty, 0);
    // 45 degrees east: pixel 640, half a tile into tile 0.
    TileCenterOffset(4, 1, 256, 0, 45, tx, ty, offX, offY);
    EXPECT_EQ(offX, 128);
    EXPECT_EQ(tx, 0);
}

TEST(GeoBaseTileUrl, BadSizesGiveNoAddressOrStayDefined)
{
    const QString base = QStringLiteral("u");
    EXPECT_TRUE(GeoBaseTileUrl(1, 1, 1, base, 256, 0, false).isEmpty());
    EXPECT_TRUE(GeoBaseTileUrl(1, 1, 1, base, 256, -3, false).isEmpty());
    EXPECT_EQ(GeoBaseTileUrl(1, 1, 1, base, 0, 1, false), QStringLiteral("u?t=0,0,0,1,2"));
    // Row and column at the 32-bit edge, zoom beyond 31: no overflow.
    EXPECT_FALSE(GeoBaseTileUrl(INT32_MAX, INT32_MAX, 40, base, 256, 1, false).isEmpty());
}
