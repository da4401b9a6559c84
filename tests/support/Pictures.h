// Small encoded pictures for tests: tiles, icons, oversized headers.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtEndian>
#include <cstdint>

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

// A PNG that announces width x height pixels of one grey level, written by
// hand so that it stays a few kilobytes on the wire (1 bit a pixel, rows of
// zeros compress to nearly nothing) and is never held decoded by the test.
// announcedHeight above 0 is the height its header announces, with only
// height rows of data behind it: a few hundred bytes announcing gigabytes.
inline QByteArray HugeBlankPng(uint32_t width, uint32_t height, uint32_t announcedHeight = 0)
{
    auto crc32 = [](const QByteArray& data) {
        uint32_t crc = 0xFFFFFFFFu;
        for (const char c : data) {
            crc ^= static_cast<uint8_t>(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto be32 = [](uint32_t v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    auto chunk = [&](const char* type, const QByteArray& payload) {
        const QByteArray body = QByteArray(type) + payload;
        return be32(static_cast<uint32_t>(payload.size())) + body + be32(crc32(body));
    };
    QByteArray header = be32(width) + be32(announcedHeight > 0 ? announcedHeight : height);
    header += QByteArray("\x01\x00\x00\x00\x00", 5); // 1-bit grey, deflate, no filter, no interlace
    const qsizetype rowBytes = 1 + (width + 7) / 8;
    const QByteArray raw(rowBytes * static_cast<qsizetype>(height), '\0');
    const QByteArray zlib = qCompress(raw, 9).mid(4); // qCompress puts the length first
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}
