// Pictures: Draw copies a bitmap into a box at Opacity; DrawPicture takes a
// named picture from the picture source (the image thread's cache).
#include "uqvGraphics.h"

void TQVCanvas::Draw(int32_t x, int32_t y, const QImage& graphic, int32_t W, int32_t H, int32_t OriginX, int32_t OriginY)
{
    if (graphic.isNull())
        return;
    const QRectF dst(x, y, W, H);
    const QRectF src(OriginX, OriginY, graphic.width(), graphic.height());
    FCanvas.DrawBitmap(graphic, src, dst, FOpacity, BitmapHighSpeed);
}

bool TQVCanvas::DrawPicture(int32_t x, int32_t y, const QString& name)
{
    if (!FPictureSource)
        return false;
    const QImage picture = FPictureSource(name);
    if (picture.isNull())
        return false;
    Draw(x, y, picture, picture.width(), picture.height(), 0, 0);
    return true;
}
