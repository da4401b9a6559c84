// Pictures: the destination and source boxes of Draw, opacity, the
// high-speed flag, and named pictures from the picture source.
#include "CanvasFixture.h"
#include "uqvMapUtil_http.h"

#include <QHash>

using namespace canvas_test;

namespace {
// A 10 x 10 picture: left half red, right half green.
QImage TwoColours()
{
    QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor::fromRgba(Red));
    for (int y = 0; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            img.setPixel(x, y, Green);
    return img;
}
} // namespace

TEST_F(CanvasTest, DrawScalesThePictureIntoItsBox)
{
    FC.Draw(40, 50, TwoColours(), 40, 20, 0, 0);
    const QImage& img = Image();
    EXPECT_EQ(InkBounds(img, White), QRect(40, 50, 40, 20));
    EXPECT_TRUE(PixelIs(img, 45, 60, Red));
    EXPECT_TRUE(PixelIs(img, 75, 60, Green));
}

TEST_F(CanvasTest, DrawUsesOpacity)
{
    FC.setOpacity(0.5f);
    FC.Draw(40, 50, TwoColours(), 10, 10, 0, 0);
    EXPECT_TRUE(PixelIs(Image(), 42, 55, 0xFFFF8080, 3));
}

TEST_F(CanvasTest, DrawClipsASourceBoxRunningPastThePicture)
{
    // Source (5, 0)-(15, 10): only the right half exists; it keeps its
    // scale and lands at the left of the destination box.
    FC.Draw(100, 100, TwoColours(), 10, 10, 5, 0);
    const QImage& img = Image();
    EXPECT_EQ(InkBounds(img, White), QRect(100, 100, 5, 10));
    EXPECT_TRUE(PixelIs(img, 102, 105, Green));
}

TEST_F(CanvasTest, DrawHighSpeedDoesNotInterpolate)
{
    const bool saved = BitmapHighSpeed;
    FC.Draw(0, 0, TwoColours(), 100, 10, 0, 0);
    // Scaled ten times: at the border between the halves only the two colours appear.
    for (int x = 40; x < 60; ++x)
        EXPECT_TRUE(PixelIs(Image(), x, 5, x < 50 ? Red : Green, 0)) << x;
    BitmapHighSpeed = false;
    FC.Draw(0, 20, TwoColours(), 100, 10, 0, 0);
    EXPECT_FALSE(ColorNear(PixelAt(Image(), 50, 25), Red, 8) || ColorNear(PixelAt(Image(), 50, 25), Green, 8))
        << "smooth scaling blends the border";
    BitmapHighSpeed = saved;
}

TEST_F(CanvasTest, PicturesOfOneSceneDoNotPassTheirSettingsOn)
{
    // Within one scene a smooth picture must not leave the hint on for a
    // high-speed one, nor a translucent one its opacity for an opaque one.
    const bool saved = BitmapHighSpeed;
    BitmapHighSpeed = false;
    FC.Draw(0, 20, TwoColours(), 100, 10, 0, 0);
    BitmapHighSpeed = true;
    FC.Draw(0, 0, TwoColours(), 100, 10, 0, 0);
    for (int x = 40; x < 60; ++x)
        EXPECT_TRUE(PixelIs(Image(), x, 5, x < 50 ? Red : Green, 0)) << x;
    EXPECT_FALSE(ColorNear(PixelAt(Image(), 50, 25), Red, 8) || ColorNear(PixelAt(Image(), 50, 25), Green, 8));
    BitmapHighSpeed = saved;

    FC.setOpacity(0.5f);
    FC.Draw(40, 50, TwoColours(), 10, 10, 0, 0);
    FC.setOpacity(1.0f);
    FC.Draw(40, 70, TwoColours(), 10, 10, 0, 0);
    FC.Draw(40, 90, TwoColours(), 10, 10, 0, 0);
    EXPECT_TRUE(PixelIs(Image(), 42, 55, 0xFFFF8080, 3));
    EXPECT_TRUE(PixelIs(Image(), 42, 75, Red, 0));
    EXPECT_TRUE(PixelIs(Image(), 42, 95, Red, 0));
}

TEST_F(CanvasTest, DrawPictureTakesNamedPicturesFromTheSource)
{
    EXPECT_FALSE(FC.DrawPicture(10, 10, "pin.png")) << "no source set";
    QHash<QString, QImage> cache { { "pin.png", TwoColours() } };
    FC.setPictureSource([&cache](const QString& name) { return cache.value(name); });
    EXPECT_TRUE(FC.DrawPicture(10, 10, "pin.png"));
    EXPECT_FALSE(FC.DrawPicture(50, 50, "missing.png"));
    const QImage& img = Image();
    EXPECT_EQ(InkBounds(img, White), QRect(10, 10, 10, 10));
    EXPECT_TRUE(PixelIs(img, 17, 15, Green));
}
