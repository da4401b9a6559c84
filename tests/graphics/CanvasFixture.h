// A 200 x 200 white surface with a red brush, a blue pen 4 pixels wide,
// and the scene open for the test body.
#pragma once

#include "PixelProbe.h"
#include "uqvGraphics.h"

#include <cmath>
#include <numbers>

namespace canvas_test {
constexpr TAlphaColor White = 0xFFFFFFFF;
constexpr TAlphaColor Black = 0xFF000000;
constexpr TAlphaColor Red = 0xFFFF0000;
constexpr TAlphaColor Green = 0xFF00FF00;
constexpr TAlphaColor Blue = 0xFF0000FF;
} // namespace canvas_test

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FC.setWidth(200);
        FC.setHeight(200);
        FC.Canvas().Clear(canvas_test::White);
        FC.Brush().Color = canvas_test::Red;
        FC.Pen().Color = canvas_test::Blue;
        FC.PenWidth(4);
        ASSERT_TRUE(FC.BeginUpdate());
    }
    void TearDown() override { FC.EndUpdate(); }
    // The raster painter writes straight into the bitmap, so it can be read
    // while the scene stays open (closing it would reset the stroke cap).
    const QImage& Image() { return FC.Bitmap(); }
    // The turn shapes use: cosine and sine of minus the angle.
    void Turn(int32_t degrees, TPoint pivot)
    {
        FC.setAngle(degrees);
        FC.setCenterRotation(pivot);
        FC.setCosAngle(std::cos(-degrees * std::numbers::pi / 180));
        FC.setSinAngle(std::sin(-degrees * std::numbers::pi / 180));
    }
    TQVCanvas FC;
};
