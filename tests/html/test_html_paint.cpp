// The renderer on a real painter and font.
#include "PlatformExtensions.h"
#include "TestSupport.h"
#include "zkHTMLGraphics.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
QImage White(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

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

TEST(HtmlPaint, OneLineInARealFontDrawsInsideTheMeasuredBox)
{
    QImage img = White(300, 100);
    QPainter p(&img);
    QFont f;
    f.setPixelSize(11);
    p.setFont(f);
    p.setBrush(QColor(Qt::black));
    TRect box{0, 10, 300, 10};
    const bool cache = HTMLDraw(&p, QStringLiteral("Hello world "), false, 1.0, -1, {}, {}, 10, 10, 1.0, 0, box);
    p.end();
    EXPECT_TRUE(cache);
    const QFontMetricsF fm(f);
    const int S = std::max(Round(fm.height()), 11);
    EXPECT_EQ(box.Bottom, Round(10 + S + fm.height()));
    EXPECT_GT(DarkPixels(img, QRect(10, 10 + S, 100, Round(fm.height()))), 20);
    EXPECT_EQ(DarkPixels(img, QRect(0, box.Bottom + 1, 300, 100 - box.Bottom - 1)), 0);
}
