// Text: TextOut, DrawText and TextRect on the bitmap canvas's one text
// layout, upright or turned about a pivot, in the font and the brush colour.
#include "uqvGraphics.h"

#include <cmath>
#include <numbers>

void TQVCanvas::TurnedText(double pivotX, double pivotY, const QString& text, TTextAlign hAlign)
{
    const double w = FCanvas.TextWidth(text);
    const double h = FCanvas.TextHeight(text);
    const double left = hAlign == TTextAlign::Center ? -w / 2 : hAlign == TTextAlign::Leading ? 0 : -w;
    // Rows (cos t, sin t), (-sin t, cos t), (pivot x, pivot y) with t = -Angle:
    // positive angles turn the text counter-clockwise on screen.
    const double t = -static_cast<double>(FAngle) * std::numbers::pi / 180;
    const QTransform saved = FCanvas.Matrix();
    FCanvas.SetMatrix(QTransform(std::cos(t), std::sin(t), -std::sin(t), std::cos(t), pivotX, pivotY));
    FCanvas.FillText(QRectF(left, -h / 2, w, h), text, false, FOpacity, hAlign, TTextAlign::Center);
    FCanvas.SetMatrix(saved);
}

namespace {

// Centre of a box, each half rounded toward zero.
QPointF BoxCentre(const TRect& r)
{
    return QPointF(static_cast<double>(int64_t(r.Left) + (int64_t(r.Right) - r.Left) / 2),
        static_cast<double>(int64_t(r.Top) + (int64_t(r.Bottom) - r.Top) / 2));
}

QRectF ToQt(const TRect& r) { return QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)); }

} // namespace

void TQVCanvas::TextOut(int32_t x, int32_t y, const QString& Text)
{
    if (FAngle != 0) {
        TurnedText(x, y, Text, TTextAlign::Leading);
        return;
    }
    // Laid out up to the bitmap's right edge, without wrapping.
    const QRectF box(QPointF(x, y), QPointF(FWidth, y + FCanvas.TextHeight(Text)));
    FCanvas.FillText(box, Text, false, FOpacity, TTextAlign::Leading, TTextAlign::Center);
}

void TQVCanvas::DrawText(const QString& Text, const TRect& r, TTextAlign Align)
{
    if (FAngle != 0) {
        const QPointF c = BoxCentre(r);
        TurnedText(c.x(), c.y(), Text, Align);
        return;
    }
    FCanvas.FillText(ToQt(r), Text, true, FOpacity, Align, TTextAlign::Center);
}

void TQVCanvas::TextRect(const TRect& Rect, int32_t, int32_t, const QString& Text)
{
    // X and Y are not used: the text is centred in Rect.
    if (FAngle != 0) {
        const QPointF c = BoxCentre(Rect);
        TurnedText(c.x(), c.y(), Text, TTextAlign::Center);
        return;
    }
    FCanvas.FillText(ToQt(Rect), Text, false, FOpacity, TTextAlign::Center, TTextAlign::Center);
}

int32_t TQVCanvas::TextWidth(const QString& value) const { return Round(FCanvas.TextWidth(value)); }

int32_t TQVCanvas::TextHeight(const QString& value) const { return Round(FCanvas.TextHeight(value)); }
