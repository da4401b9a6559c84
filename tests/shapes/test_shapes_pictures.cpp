// The set of shape groups and the shared image thread: every set attaches to
// the one image thread of the process, and the drawing surface of its map
// takes pictures from it.
#include "TestSupport.h"
#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeShape.h"
#include "uqvThreadGraphics.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {
// Encodes a 4×4 opaque red PNG in memory as a data URI, so the picture name itself carries the
// image and no file is needed.
QString RedDotDataUri()
{
    QImage dot(4, 4, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
} // namespace

TEST(ShapesGroupPictures, SetsShareOneImageThread)
{
    // Users are counted relative to the value at entry, not from zero.
    const int32_t before = GraphicPoolUsers();
    TQVWorldInfo world;
    {
        TQVShapesGroup first(nullptr, nullptr, &world, {}, {}, {});
        // ASSERT, not EXPECT, because the pool pointer is compared below.
        ASSERT_NE(SharedGraphicPool(), nullptr);
        TThreadGraphicPool* pool = SharedGraphicPool();
        {
            TQVShapesGroup second(nullptr, nullptr, &world, {}, {}, {});
            EXPECT_EQ(SharedGraphicPool(), pool);
            EXPECT_EQ(GraphicPoolUsers(), before + 2);
        }
        // Destroying the inner set detaches it; the pool itself stays shared.
        EXPECT_EQ(GraphicPoolUsers(), before + 1);
    }
    EXPECT_EQ(GraphicPoolUsers(), before);
}

TEST(ShapesGroupPictures, CanvasDrawsAPictureOnceTheImageThreadHasIt)
{
    TQVWorldInfo world;
    TQVCanvas canvas;
    canvas.Canvas().SetSize(16, 16);
    canvas.Canvas().Clear(0xFFFFFFFF);
    TQVShapesGroup groups(&canvas, nullptr, &world, {}, {}, {});
    const QString name = RedDotDataUri();

    EXPECT_TRUE(groups.getGraphic(name).isNull()); // asked for: queued on the image thread
    // The first request only queues the image, so the event loop is pumped until the group returns
    // it, giving up when the 5000 limit runs out.
    ASSERT_TRUE(PumpUntil([&] { return !groups.getGraphic(name).isNull(); }, 5000));
    EXPECT_TRUE(canvas.DrawPicture(2, 2, name));
    // Drawn at (2,2), the 4×4 dot covers pixels 2 to 5, so (3,3) is red while (10,10) keeps the
    // white fill.
    EXPECT_EQ(QColor(canvas.Bitmap().pixel(3, 3)), QColor(Qt::red));
    EXPECT_EQ(QColor(canvas.Bitmap().pixel(10, 10)), QColor(Qt::white));
}

TEST(ShapesGroupPictures, MissingPictureDrawsNothing)
{
    TQVWorldInfo world;
    TQVCanvas canvas;
    canvas.Canvas().SetSize(8, 8);
    TQVShapesGroup groups(&canvas, nullptr, &world, {}, {}, {});
    // A name the image thread cannot load makes DrawPicture report false.
    EXPECT_FALSE(canvas.DrawPicture(0, 0, QStringLiteral("/no/such/picture.png")));
}
