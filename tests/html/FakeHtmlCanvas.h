// A canvas for the HTML renderer with fixed-width metrics that records what
// is drawn: every character is half the font's pixel size wide, a line is
// the pixel size + 4 high, the ascent three quarters of the pixel size.
#pragma once

#include "zkHTMLGraphics.h"

#include <QString>
#include <ostream>
#include <vector>

void PrintTo(const QString& s, std::ostream* os);

struct TDrawnWord {
    TRectF Rect;
    QString Text;
    TAlphaColor Color = 0;
    int32_t Size = 0;
    bool Bold = false;
    bool Underline = false;
    bool Wrap = false;
};

struct TDrawnFill {
    TRectF Rect;
    TAlphaColor Color = 0;
};

class TFakeHtmlCanvas : public TzkHTMLCanvas {
public:
    TFakeHtmlCanvas();
    double CharWidth() const { return zkFontPixelSize(Font) / 2; }
    double TextWidth(const QString& Text) override { return Text.size() * CharWidth(); }
    double TextHeight(const QString&) override { return zkFontPixelSize(Font) + 4; }
    void GetTextMetrics(const QString& Text, TRectF& TextRect, float& Ascent, float& Descent, float& CapHeight,
        float& XHeight) override;
    void FillRect(const TRectF& Rect, TAlphaColor Color) override { Fills.push_back({ Rect, Color }); }
    void DrawText(const TRectF& Rect, const QString& Text, TAlphaColor Color, bool Centered, bool Wrap) override;
    void DrawBitmap(const QImage& Bitmap, const TRectF& Dest) override;

    // The word drawn with this text (the first such), or null.
    const TDrawnWord* Word(const QString& Text) const;

    std::vector<TDrawnWord> Words;
    std::vector<TDrawnFill> Fills;
    std::vector<TRectF> Bitmaps;
};
