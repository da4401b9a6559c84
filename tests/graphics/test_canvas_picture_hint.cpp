// A high-speed picture inside a scene must not leak its unsmoothed scaling
// into what is drawn after it in the same scene.
#include "uqvGraphics.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A 2 x 2 picture of four colours: scaled up it shows whether it was
// interpolated.
QImage Checker()
{
    QImage picture(2, 2, QImage::Format_ARGB32_Premultiplied);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(1, 0, Qt::green);
    picture.setPixelColor(0, 1, Qt::blue);
    picture.setPixelColor(1, 1, Qt::white);
    return picture;
}

const QRectF Source(0, 0, 2, 2);
const QRectF Target(0, 0, 40, 40);

} // namespace

TEST(CanvasPictureHint, SmoothPictureAfterHighSpeedOneMatchesOneDrawnAlone)
{
    const QImage picture = Checker();
    TQVBitmapCanvas alone(40, 40);
    alone.Clear(0xFFFFFFFF);
    ASSERT_TRUE(alone.BeginScene());
    alone.DrawBitmap(picture, Source, Target, 1, false);
    alone.EndScene();

    TQVBitmapCanvas after(40, 40);
    after.Clear(0xFFFFFFFF);
    ASSERT_TRUE(after.BeginScene());
    after.DrawBitmap(picture, Source, Target, 1, true);
    const QImage unsmoothed = after.Image().copy();
    after.DrawBitmap(picture, Source, Target, 1, false);
    after.EndScene();

    // The high-speed copy has hard edges, the smooth one blends: different
    // pictures, and the second draw gives the smooth one exactly.
    EXPECT_NE(unsmoothed, alone.Image());
    EXPECT_EQ(after.Image(), alone.Image());
}

TEST(CanvasPictureHint, OtherPrimitivesSeeThePainterAsBegun)
{
    TQVBitmapCanvas canvas(40, 40);
    ASSERT_TRUE(canvas.BeginScene());
    bool before = false;
    ASSERT_TRUE(
        canvas.PaintWith([&](QPainter& painter) { before = painter.testRenderHint(QPainter::SmoothPixmapTransform); }));
    canvas.DrawBitmap(Checker(), Source, Target, 1, true);
    bool after = !before;
    ASSERT_TRUE(
        canvas.PaintWith([&](QPainter& painter) { after = painter.testRenderHint(QPainter::SmoothPixmapTransform); }));
    canvas.EndScene();
    EXPECT_TRUE(before);
    EXPECT_EQ(after, before);
}
