// The painter-backed canvas of the HTML renderer and the HTMLDraw entry on a
// QPainter.
#include "PlatformExtensions.h"
#include "zkHTMLGraphics.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

// A pixel size set explicitly wins. A font sized in points has no pixel size of its own, so
// QFontInfo gives the pixel size of the font actually matched.
double zkFontPixelSize(const QFont& Font)
{
    if (Font.pixelSize() > 0)
        return Font.pixelSize();
    return QFontInfo(Font).pixelSize();
}

// Rounded, then clamped to 1..zkMaxFontPixelSize, because QFont ignores a pixel size below 1. For
// example, 0.4 rounds to 0 and becomes 1.
void zkSetFontPixelSize(QFont& Font, double Size)
{
    Font.setPixelSize(std::clamp(Round(Size), 1, zkMaxFontPixelSize));
}

namespace {

// The colour value goes straight to QColor::fromRgba, so its alpha channel is kept.
QColor ToQColor(TAlphaColor c)
{
    return QColor::fromRgba(c);
}

// Draws on a painter; the font metrics object is kept while the font stays
// the same, as a line measures many words in one font.
class TzkPainterCanvas final : public TzkHTMLCanvas {
public:
    // The painter's font, brush, pen, opacity and hints are saved for the destructor. The canvas
    // font starts as the painter's font but gets an explicit pixel size, so later size reads do
    // not depend on the device.
    explicit TzkPainterCanvas(QPainter* Painter)
        : FPainter(Painter)
        , FSavedFont(Painter->font())
        , FSavedBrush(Painter->brush())
        , FSavedPen(Painter->pen())
        , FSavedOpacity(Painter->opacity())
        , FSavedHints(Painter->renderHints())
    {
        Font = FSavedFont;
        zkSetFontPixelSize(Font, zkFontPixelSize(FSavedFont));
        Fill = FSavedBrush;
        Stroke = FSavedPen;
    }

    // The saved hints are first switched on, then every other hint is switched off. The painter
    // ends with exactly the saved set, so the smooth-pixmap hint that DrawBitmap sets is cleared
    // again when it was off before.
    ~TzkPainterCanvas() override
    {
        FPainter->setFont(FSavedFont);
        FPainter->setBrush(FSavedBrush);
        FPainter->setPen(FSavedPen);
        FPainter->setOpacity(FSavedOpacity);
        FPainter->setRenderHints(FSavedHints, true);
        FPainter->setRenderHints(~FSavedHints, false);
    }

    double TextWidth(const QString& Text) override { return Metrics().horizontalAdvance(Text); }

    double TextHeight(const QString& Text) override
    {
        // One line of the font, whatever the text holds: the height a text
        // layout gives a single unwrapped line.
        (void)Text;
        return Metrics().height();
    }

    // Without platform extensions, the out values stay as the caller passed them.
    void GetTextMetrics(const QString& Text, TRectF& TextRect, float& Ascent, float& Descent, float& CapHeight,
        float& XHeight) override
    {
        if (TPlatformExtensions* ext = PlatformExtensionsInstance())
            ext->GetTextMetrics(Text, Font, TextRect, Ascent, Descent, CapHeight, XHeight);
    }

    void FillRect(const TRectF& Rect, TAlphaColor Color) override
    {
        // Opacity is reset so that transparency comes only from the colour's alpha, whatever
        // opacity the painter held before.
        FPainter->setOpacity(1.0);
        FPainter->fillRect(Rect.toQt(), ToQColor(Color));
    }

    void DrawText(const TRectF& Rect, const QString& Text, TAlphaColor Color, bool Centered, bool Wrap) override
    {
        FPainter->setOpacity(1.0);
        FPainter->setFont(Font);
        FPainter->setPen(ToQColor(Color));
        // Unwrapped text stays on one line and is not clipped, so it may overflow the rectangle.
        // Wrapped text breaks at words within the rectangle's width.
        int flags = Qt::AlignVCenter | (Centered ? Qt::AlignHCenter : Qt::AlignLeft);
        if (Wrap)
            flags |= Qt::TextWordWrap;
        else
            flags |= Qt::TextSingleLine | Qt::TextDontClip;
        FPainter->drawText(Rect.toQt(), flags, Text);
    }

    void DrawBitmap(const QImage& Bitmap, const TRectF& Dest) override
    {
        // The !(x > 0) form also turns away a NaN width or height, as well as zero and negative
        // sizes.
        if (Bitmap.isNull() || !(Dest.Width() > 0) || !(Dest.Height() > 0))
            return;
        FPainter->setOpacity(1.0);
        FPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        FPainter->drawImage(Dest.toQt(), Bitmap);
    }

private:
    const QFontMetricsF& Metrics()
    {
        // The metrics are rebuilt only when Font differs from the font they were built for, so
        // measuring many words in one font reuses a single object.
        if (!FMetrics || FMetricsFont != Font) {
            FMetricsFont = Font;
            FMetrics.emplace(Font);
        }
        return *FMetrics;
    }

    QPainter* FPainter;
    QFont FSavedFont;
    QBrush FSavedBrush;
    QPen FSavedPen;
    double FSavedOpacity;
    QPainter::RenderHints FSavedHints;
    QFont FMetricsFont;
    std::optional<QFontMetricsF> FMetrics;
};

} // namespace

// A null painter gives a zero-height Rect and false. Otherwise the canvas wraps the painter for
// this call only, and its destructor restores the painter's state on return.
bool HTMLDraw(QPainter* Canvas, const QString& HTML, bool RightToLeft, double Scale, int32_t HitID,
    const TGetAreaAnchor& AreaAnchor, const TGetDrawGraphic& DrawGraphic, int32_t Indent1, int32_t Indent,
    double Leading, uint32_t Flags, TRect& Rect)
{
    if (!Canvas) {
        Rect.Bottom = Rect.Top;
        return false;
    }
    TzkPainterCanvas canvas(Canvas);
    return HTMLDraw(canvas, HTML, RightToLeft, Scale, HitID, AreaAnchor, DrawGraphic, Indent1, Indent, Leading,
        Flags, Rect);
}
