// Pixel probes for drawing tests: read a pixel as straight ARGB, compare
// colours with a tolerance, find where something was drawn.
#pragma once

#include "qvTypes.h"

#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

// Straight (not premultiplied) ARGB of the pixel; 0 outside the image.
TAlphaColor PixelAt(const QImage& image, int x, int y);
// Each channel of a and b differs by at most tolerance.
bool ColorNear(TAlphaColor a, TAlphaColor b, int tolerance = 8);
// gtest assertion: the pixel at (x, y) is near expected.
::testing::AssertionResult PixelIs(const QImage& image, int x, int y, TAlphaColor expected, int tolerance = 8);
// The smallest rectangle holding every pixel of area (the whole image when
// empty) whose colour is not near background; an empty rectangle when none.
QRect InkBounds(const QImage& image, TAlphaColor background, int tolerance = 24, QRect area = QRect());
// Number of pixels of area near color.
int CountNear(const QImage& image, TAlphaColor color, int tolerance = 24, QRect area = QRect());
