/*
 * Reads pixels of a QImage as 32-bit ARGB values and compares them channel by channel within a
 * tolerance. PixelIs, InkBounds and CountNear all build on that one comparison.
 */
#include "PixelProbe.h"

#include <QColor>
#include <QString>
#include <cstdlib>

TAlphaColor PixelAt(const QImage& image, int x, int y)
{
    // Outside the image the value is 0, so an off-edge probe matches only a colour near 0 in every
    // channel.
    if (!image.valid(x, y))
        return 0;
    return QColor::fromRgba(image.pixel(x, y)).rgba();
}

bool ColorNear(TAlphaColor a, TAlphaColor b, int tolerance)
{
    // All four bytes, alpha included, must be within tolerance: 0xFF102030 against 0xFF10201A
    // differs by 22 in the low byte, so it fails at 8 and passes at 24.
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance)
            return false;
    }
    return true;
}

::testing::AssertionResult PixelIs(const QImage& image, int x, int y, TAlphaColor expected, int tolerance)
{
    const TAlphaColor actual = PixelAt(image, x, y);
    if (ColorNear(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                         << QString::asprintf("0x%08X, expected 0x%08X", actual, expected).toStdString()
                                         << " (tolerance " << tolerance << ")";
}

namespace {
QRect Area(const QImage& image, QRect area) { return area.isEmpty() ? image.rect() : area.intersected(image.rect()); }
} // namespace

QRect InkBounds(const QImage& image, TAlphaColor background, int tolerance, QRect area)
{
    QRect ink;
    const QRect a = Area(image, area);
    // Uniting with an empty QRect gives the other rectangle, so ink at (2,3) and (5,1) makes
    // QRect(2,1,4,3).
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (!ColorNear(PixelAt(image, x, y), background, tolerance))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

int CountNear(const QImage& image, TAlphaColor color, int tolerance, QRect area)
{
    int count = 0;
    const QRect a = Area(image, area);
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (ColorNear(PixelAt(image, x, y), color, tolerance))
                ++count;
    return count;
}
