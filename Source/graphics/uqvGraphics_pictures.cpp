// Pictures and HTML: Draw copies a bitmap into a box at Opacity; DrawPicture
// takes a named picture from the picture source (the image thread's cache);
// DrawHTML hands a text to the HTML renderer.
#include "uqvGraphics.h"
#include "uqvMapUtil_http.h" // BitmapHighSpeed, a process-wide default

void TQVCanvas::Draw(
    int32_t x, int32_t y, const QImage& graphic, int32_t W, int32_t H, int32_t OriginX, int32_t OriginY)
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

bool TQVCanvas::DrawHTML(const QString& vHTMLstr, bool bdRightToLeft, TRect& vRect, uint32_t czkFlags,
    const TGetDrawGraphic& doGetDrawGraphic, const TGetAreaAnchor& doGetAreaAnchor, int32_t HitID, double)
{
    // Indents of the first and the other lines, and the leading, of every
    // info window and caption.
    constexpr int32_t Indent1 = 10;
    constexpr int32_t Indent = 10;
    constexpr double Leading = 1.0;
    bool canCache = false;
    const bool drawn = FCanvas.PaintWith([&](QPainter& painter) {
        canCache = HTMLDraw(&painter, vHTMLstr + u' ', bdRightToLeft, FScale, HitID, doGetAreaAnchor, doGetDrawGraphic,
            Indent1, Indent, Leading, czkFlags, vRect);
    });
    if (!drawn)
        vRect.Bottom = vRect.Top;
    return canCache;
}
