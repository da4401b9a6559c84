// The painter-backed canvas of the HTML renderer and the HTMLDraw entry on a
// QPainter.
#include "PlatformExtensions.h"
#include "zkHTMLGraphics.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

double zkFontPixelSize(const QFont& Font)
{
    if (Font.pixelSize() > 0)
        return Font.pixelSize();
    return QFontInfo(Font).pixelSize();
}

void zkSetFontPixelSize(QFont& Font, double Size) { Font.setPixelSize(std::clamp(Round(Size), 1, zkMaxFontPixelSize)); }

namespace {

QColor ToCanvasColor(TAlphaColor c) { return QColor::fromRgba(c); }

// Draws on a painter. A run measures each word several times (measure pass,
// look-ahead, draw pass) in a handful of fonts, and shaping a word costs
// microseconds: widths and metrics are kept per font for the run.
class TzkPainterCanvas final : public TzkHTMLCanvas {
public:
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

    ~TzkPainterCanvas() override
    {
        FPainter->setFont(FSavedFont);
        FPainter->setBrush(FSavedBrush);
        FPainter->setPen(FSavedPen);
        FPainter->setOpacity(FSavedOpacity);
        FPainter->setRenderHints(FSavedHints, true);
        FPainter->setRenderHints(~FSavedHints, false);
    }

    double TextWidth(const QString& Text) override
    {
        TFontCache& c = Cache();
        double sum = 0;
        if (SumOfAdvances(c, Text, sum))
            return sum;
        const auto it = c.Widths.constFind(Text);
        if (it != c.Widths.constEnd())
            return *it;
        const double w = c.Metrics.horizontalAdvance(Text);
        c.Widths.insert(Text, w);
        return w;
    }

    double TextHeight(const QString& Text) override
    {
        // One line of the font, whatever the text holds: the height a text
        // layout gives a single unwrapped line.
        (void)Text;
        return Cache().Metrics.height();
    }

    void GetTextMetrics(
        const QString& Text, TRectF& TextRect, float& Ascent, float& Descent, float& CapHeight, float& XHeight) override
    {
        // The platform's metrics of a font are the same for every text and
        // its text extent is the advance width by the line height: ask it once
        // per font and take the width from the canvas's own measure.
        if (Text.isEmpty())
            return;
        TFontCache& c = Cache();
        if (!c.FontMetricsSet) {
            if (TPlatformExtensions* ext = PlatformExtensionsInstance())
                ext->GetTextMetrics(QStringLiteral("Hy"), Font, c.Extent, c.Ascent, c.Descent, c.CapHeight, c.XHeight);
            c.FontMetricsSet = true;
        }
        TextRect = TRectF { 0, 0, TextWidth(Text), c.Extent.Height() };
        Ascent = c.Ascent;
        Descent = c.Descent;
        CapHeight = c.CapHeight;
        XHeight = c.XHeight;
    }

    void FillRect(const TRectF& Rect, TAlphaColor Color) override
    {
        FPainter->setOpacity(1.0);
        FPainter->fillRect(Rect.toQt(), ToCanvasColor(Color));
    }

    void DrawText(const TRectF& Rect, const QString& Text, TAlphaColor Color, bool Centered, bool Wrap) override
    {
        FPainter->setOpacity(1.0);
        FPainter->setFont(Font);
        FPainter->setPen(ToCanvasColor(Color));
        int flags = Qt::AlignVCenter | (Centered ? Qt::AlignHCenter : Qt::AlignLeft);
        if (Wrap)
            flags |= Qt::TextWordWrap;
        else
            flags |= Qt::TextSingleLine | Qt::TextDontClip;
        FPainter->drawText(Rect.toQt(), flags, Text);
    }

    void DrawBitmap(const QImage& Bitmap, const TRectF& Dest) override
    {
        if (Bitmap.isNull() || !(Dest.Width() > 0) || !(Dest.Height() > 0))
            return;
        FPainter->setOpacity(1.0);
        FPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        FPainter->drawImage(Dest.toQt(), Bitmap);
    }

private:
    struct TFontCache {
        explicit TFontCache(const QFont& f)
            : Font(f)
            , Metrics(f)
        {
            Advances.fill(-1);
        }
        QFont Font;
        QFontMetricsF Metrics;
        static constexpr char16_t Simple = 0x300;
        std::array<float, Simple> Advances; // -1: not read yet
        QHash<QString, double> Widths;
        bool FontMetricsSet = false;
        TRectF Extent;
        float Ascent = 0, Descent = 0, CapHeight = 0, XHeight = 0;
    };

    // Latin text (below the combining marks, without controls and the soft
    // hyphen) needs no shaping: its width is the sum of its characters'
    // advances, read once per font. Kerning pairs are left out; a word is
    // drawn centred in a box 2 pixels wider than measured, which absorbs it.
    static bool SumOfAdvances(TFontCache& c, const QString& Text, double& Sum)
    {
        double w = 0;
        for (const QChar ch : Text) {
            const char16_t u = ch.unicode();
            if (u < 0x20 || (u >= 0x7F && u <= 0xA0) || u == 0xAD || u >= TFontCache::Simple)
                return false;
            float& a = c.Advances[u];
            if (a < 0)
                a = static_cast<float>(c.Metrics.horizontalAdvance(ch));
            w += a;
        }
        Sum = w;
        return true;
    }

    TFontCache& Cache()
    {
        // A font copied and not changed since is the same font: no need to
        // compare every property.
        if (FCurrent && (FCurrent->Font.isCopyOf(Font) || FCurrent->Font == Font))
            return *FCurrent;
        for (auto& c : FCaches) {
            if (c->Font == Font) {
                FCurrent = c.get();
                return *FCurrent;
            }
        }
        FCaches.push_back(std::make_unique<TFontCache>(Font));
        FCurrent = FCaches.back().get();
        return *FCurrent;
    }

    QPainter* FPainter;
    QFont FSavedFont;
    QBrush FSavedBrush;
    QPen FSavedPen;
    double FSavedOpacity;
    QPainter::RenderHints FSavedHints;
    std::vector<std::unique_ptr<TFontCache>> FCaches;
    TFontCache* FCurrent = nullptr;
};

} // namespace

bool HTMLDraw(QPainter* Canvas, const QString& HTML, bool RightToLeft, double Scale, int32_t HitID,
    const TGetAreaAnchor& AreaAnchor, const TGetDrawGraphic& DrawGraphic, int32_t Indent1, int32_t Indent,
    double Leading, uint32_t Flags, TRect& Rect)
{
    if (!Canvas) {
        Rect.Bottom = Rect.Top;
        return false;
    }
    TzkPainterCanvas canvas(Canvas);
    return HTMLDraw(
        canvas, HTML, RightToLeft, Scale, HitID, AreaAnchor, DrawGraphic, Indent1, Indent, Leading, Flags, Rect);
}
