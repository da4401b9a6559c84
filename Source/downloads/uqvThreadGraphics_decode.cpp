// Tile pictures from outside: the header check that refuses oversized
// pictures unread, and the decoder the download threads run.
#include "uqvThreadGraphics.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <atomic>

namespace {

// A JPEG ends with its end-of-image marker; the decoder fills a cut-off JPEG
// with grey instead of failing, so a cut is found here. Encoders may pad a
// few bytes after the marker; entropy-coded data never holds FF D9.
bool JpegLooksWhole(const QByteArray& data)
{
    const qsizetype tail = std::min<qsizetype>(data.size(), 64);
    return data.right(tail).contains(QByteArrayLiteral("\xFF\xD9"));
}

bool IsJpeg(const QByteArray& data)
{
    return data.size() >= 3 && static_cast<uint8_t>(data[0]) == 0xFF && static_cast<uint8_t>(data[1]) == 0xD8
        && static_cast<uint8_t>(data[2]) == 0xFF;
}

std::atomic<int64_t> gTileDecodeCount { 0 };

} // namespace

TPictureLimits& PictureLimits()
{
    static TPictureLimits limits;
    return limits;
}

bool StartsAsJsonText(const QByteArray& data)
{
    qsizetype i = data.startsWith(QByteArrayLiteral("\xEF\xBB\xBF")) ? 3 : 0; // a UTF-8 byte-order mark
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return i < data.size() && (data[i] == '{' || data[i] == '[');
}

bool TilePictureTooLarge(const QByteArray& data)
{
    // A vector tile's text is no picture. Asking the picture readers about
    // it would make each of them guess from its content, and the first ask
    // loads every image plugin on a download thread.
    if (data.isEmpty() || StartsAsJsonText(data))
        return false;
    QByteArray bytes = data; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // size() reads the header only (PNG's IHDR, JPEG's frame header).
    const QSize size = reader.size();
    const int32_t limit = PictureLimits().TileMaxPixelSide.load();
    return size.isValid() && (size.width() > limit || size.height() > limit);
}

int64_t TileDecodeCount() { return gTileDecodeCount.load(); }

QImage DecodeTilePicture(const QByteArray& data, QImage reuse, QString* why)
{
    const auto refuse = [why](const QString& cause) {
        if (why != nullptr)
            *why = cause;
        return QImage();
    };
    if (data.isEmpty())
        return refuse(QStringLiteral("no bytes"));
    if (IsJpeg(data) && !JpegLooksWhole(data))
        return refuse(QStringLiteral("a JPEG cut off before its end marker (%1 bytes)").arg(data.size()));
    // A header announcing more pixels than any tile has: refused unread.
    if (TilePictureTooLarge(data))
        return refuse(
            QStringLiteral("its header announces a side above %1 pixels").arg(PictureLimits().TileMaxPixelSide.load()));
    QByteArray bytes = data; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Four bytes a pixel of the largest accepted side, in whole MiB: a
    // format whose size the header check cannot read is still bounded.
    const int64_t side = PictureLimits().TileMaxPixelSide.load();
    reader.setAllocationLimit(static_cast<int>(std::max<int64_t>(1, (side * side * 4 + (1 << 20) - 1) >> 20)));
    ++gTileDecodeCount;
    QImage image = std::move(reuse);
    // read() reports a cut-off PNG; the image it leaves behind is partial.
    if (!reader.read(&image) || image.isNull())
        return refuse(QStringLiteral("%1 (%2 bytes)").arg(reader.errorString()).arg(data.size()));
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}
