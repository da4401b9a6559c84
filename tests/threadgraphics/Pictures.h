// Small encoded pictures for the download-thread tests.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// A w x h picture of one colour, encoded in format ("PNG" or "JPEG").
inline QByteArray EncodedPicture(QColor colour, const char* format = "PNG", int w = 4, int h = 3)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
