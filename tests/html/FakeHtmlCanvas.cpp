/*
 * Implements the fake canvas: every metric follows from the font's pixel size alone, and each
 * text, fill or bitmap draw is appended to a public list that tests search after the run.
 */
#include "FakeHtmlCanvas.h"

// Lets GoogleTest print QString values in its failure messages, in quotes.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

TFakeHtmlCanvas::TFakeHtmlCanvas()
{
    zkSetFontPixelSize(Font, 12);
    Fill = QBrush(QColor(0, 0, 0));
}

void TFakeHtmlCanvas::GetTextMetrics(
    const QString& Text, TRectF& TextRect, float& Ascent, float& Descent, float& CapHeight, float& XHeight)
{
    // An empty text leaves every output argument as the caller set it.
    if (Text.isEmpty())
        return;
    const double px = zkFontPixelSize(Font);
    TextRect = TRectF { 0, 0, TextWidth(Text), px + 4 };
    Ascent = static_cast<float>(px * 0.75);
    Descent = static_cast<float>(px * 0.25);
    CapHeight = Ascent;
    XHeight = 0.7f * CapHeight;
}

void TFakeHtmlCanvas::DrawText(const TRectF& Rect, const QString& Text, TAlphaColor Color, bool, bool Wrap)
{
    Words.push_back(
        { Rect, Text, Color, static_cast<int32_t>(zkFontPixelSize(Font)), Font.bold(), Font.underline(), Wrap });
}

void TFakeHtmlCanvas::DrawBitmap(const QImage&, const TRectF& Dest) { Bitmaps.push_back(Dest); }

const TDrawnWord* TFakeHtmlCanvas::Word(const QString& Text) const
{
    for (const auto& w : Words)
        if (w.Text == Text)
            return &w;
    return nullptr;
}
