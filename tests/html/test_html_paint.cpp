// The renderer on a real painter and font.
#include "PlatformExtensions.h"
#include "TestSupport.h"
#include "zkHTMLGraphics.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
// Opaque white, so that DarkPixels counts only what was drawn.
QImage White(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

// The drawing surface's start: an 11-pixel font, text in black.
void UseCaptionFont(QPainter& p)
{
    QFont f;
    // A pixel size keeps the metrics independent of the screen's resolution.
    f.setPixelSize(11);
    p.setFont(f);
    p.setBrush(QColor(Qt::black));
}

// Counts pixels darker than mid-grey; the loops include the rectangle's right and bottom edges,
// which is every pixel of its width and height.
int DarkPixels(const QImage& img, const QRect& area)
{
    int n = 0;
    for (int yy = area.top(); yy <= area.bottom(); ++yy)
        for (int xx = area.left(); xx <= area.right(); ++xx)
            if (qGray(img.pixel(xx, yy)) < 128)
                ++n;
    return n;
}
} // namespace

// The expected bottom comes from the real font. S is the rounded line height, at least 11. The
// text row is looked for S below the top, and nothing dark may lie below the returned Bottom. For
// a line height of 13.0, S is 13 and Bottom is 10 + 13 + 13 = 36.
TEST(HtmlPaint, OneLineInARealFontDrawsInsideTheMeasuredBox)
{
    QImage img = White(300, 100);
    QPainter p(&img);
    UseCaptionFont(p);
    const QFontMetricsF fm(p.font());
    TRect box { 0, 10, 300, 10 };
    const bool cache = HTMLDraw(&p, QStringLiteral("Hello world "), false, 1.0, -1, {}, {}, 10, 10, 1.0, 0, box);
    p.end();
    EXPECT_TRUE(cache);
    const int S = std::max(Round(fm.height()), 11);
    EXPECT_EQ(box.Bottom, Round(10 + S + fm.height()));
    EXPECT_GT(DarkPixels(img, QRect(10, 10 + S, 100, Round(fm.height()))), 20);
    EXPECT_EQ(DarkPixels(img, QRect(0, box.Bottom + 1, 300, 100 - box.Bottom - 1)), 0);
}

namespace {
// A picture made here: a blue-to-green gradient with a frame.
QImage SamplePicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(40, 90, 200));
    g.setColorAt(1, QColor(60, 180, 90));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, h - 1);
    return img;
}

// Holds a heading and styles, coloured, sized and highlighted text, a picture from the provider, a
// tab with a br=4 gap, a picture the provider lacks, a link, hover colours, and a word too long
// for the narrow panels.
const char* const RichSample
    = "<h2>Info window</h2><b>Bold</b>, <i>italic</i>, <u>underlined</u> and <s>struck</s> words, "
      "<font color=C02020 size=14>red in 14</font> and <font bkcolor=FFE080>on yellow</font>.\n"
      "<img src=pic.png width=60 height=40> A picture from the provider\n"
      "Name<tab=90>Value<br br=4><img src=missing.png> (a missing picture)\n"
      "<a href=\"http://example.org\">a link</a> <font hcolor=FF0000 hbkcolor=D0D0FF>hover me</font> "
      "averyveryverylongwordthatmustbecutsomewhere end";
} // namespace

// Each panel is first measured with czkMeasureOnly and then drawn. The drawn bottom must equal the
// measured one, and the result is saved as an image for a person to look at.
TEST(HtmlPaint, RichSampleDrawsWithinItsMeasuredBoxAndIsWrittenForPeopleToSee)
{
    QImage img = White(640, 420);
    QPainter p(&img);
    UseCaptionFont(p);
    TGetDrawGraphic provider = [](const QString& name, QImage& gfx, int32_t x, int32_t y, int32_t& l, int32_t& h) {
        (void)x;
        (void)y;
        if (name == "pic.png") {
            gfx = SamplePicture(60, 40);
            l = l ? l : 60;
            h = h ? h : 40;
        }
    };
    struct Panel {
        TRect Box;
        uint32_t Flags;
        int32_t HitID;
    };
    // Panels: left-aligned, centred with hit id 36, right-aligned, and one only 100 pixels wide so
    // the long word must be cut.
    const Panel panels[] = { { { 10, 10, 300, 0 }, 0, -1 }, { { 330, 10, 630, 0 }, czkAlignCenter, 36 },
        { { 10, 230, 200, 0 }, czkAlignRight, -1 }, { { 330, 230, 430, 0 }, 0, -1 } };
    for (const Panel& panel : panels) {
        TRect measured = panel.Box;
        int32_t areas = 0;
        HTMLDraw(
            &p, RichSample, false, 1.0, panel.HitID, {}, provider, 10, 10, 1.0, panel.Flags | czkMeasureOnly, measured);
        TRect box = panel.Box;
        const bool cache = HTMLDraw(
            &p, RichSample, false, 1.0, panel.HitID,
            [&](int32_t, int32_t, int32_t, int32_t, int32_t, const QString&) { ++areas; }, provider, 10, 10, 1.0,
            panel.Flags, box);
        EXPECT_EQ(box.Bottom, measured.Bottom);
        EXPECT_GT(box.Bottom, box.Top + 60);
        EXPECT_FALSE(cache); // a missing picture and hover colours
        EXPECT_GT(areas, 0);
        p.setPen(QColor(200, 200, 200));
        p.setBrush(Qt::NoBrush);
        // A grey frame around each returned box shows in the saved image where the text had to
        // stay.
        p.drawRect(box.Left, box.Top, box.Width(), box.Height());
        p.setBrush(QColor(Qt::black));
    }
    // The painter's state is as before.
    EXPECT_EQ(p.font().pixelSize(), 11);
    EXPECT_EQ(p.brush().color(), QColor(Qt::black));
    p.end();
    // The picture landed: its gradient blue is in the first panel.
    bool blue = false;
    // Looks for a pixel with strong blue and little red, as at the gradient's start colour (40,
    // 90, 200), inside the first panel.
    for (int yy = 10; yy < 230 && !blue; ++yy)
        for (int xx = 10; xx < 300 && !blue; ++xx)
            blue = qBlue(img.pixel(xx, yy)) > 180 && qRed(img.pixel(xx, yy)) < 70;
    EXPECT_TRUE(blue);
    EXPECT_TRUE(img.save(TestOutputDir() + "/html_sample.png"));
}

TEST(HtmlPaint, ScaleDoublesTheTextAndTheLineHeight)
{
    QImage img = White(400, 200);
    QPainter p(&img);
    QFont f;
    f.setPixelSize(11);
    p.setFont(f);
    TRect one { 0, 0, 400, 0 };
    TRect two { 0, 0, 400, 0 };
    HTMLDraw(&p, "Some words ", false, 1.0, -1, {}, {}, 10, 10, 1.0, czkMeasureOnly, one);
    HTMLDraw(&p, "Some words ", false, 2.0, -1, {}, {}, 10, 10, 1.0, czkMeasureOnly, two);
    // Doubling the scale doubles the font and the line height, so the bottom is well over half as
    // far again.
    EXPECT_GT(two.Bottom, one.Bottom * 3 / 2);
}

TEST(HtmlPaint, NullPainterDrawsNothing)
{
    TRect box { 0, 5, 100, 50 };
    // A null painter returns false and leaves the box as it was.
    EXPECT_FALSE(HTMLDraw(static_cast<QPainter*>(nullptr), "text", false, 1, -1, {}, {}, 10, 10, 1, 0, box));
    EXPECT_EQ(box.Bottom, 5);
}
