// Arrival of downloaded tiles: the hand-over from the received list, storing
// in the memory cache (with its trim) and decoding.
#include "uqvNativeTileServer.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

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

int64_t TileDecodeCount() { return gTileDecodeCount.load(); }

QImage TNativeMapServer::DecodeTile(const QByteArray& data)
{
    if (data.isEmpty() || (IsJpeg(data) && !JpegLooksWhole(data)))
        return QImage();
    // A header announcing more pixels than any tile has: refused unread.
    if (TilePictureTooLarge(data))
        return QImage();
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
    QImage image;
    if (!FRecycleTile.empty()) {
        image = std::move(FRecycleTile.front());
        FRecycleTile.erase(FRecycleTile.begin());
    }
    // read() reports a cut-off PNG; the image it leaves behind is partial.
    if (!reader.read(&image) || image.isNull())
        return QImage();
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

QString TNativeMapServer::DecodeTextTile(const QByteArray& data)
{
    // Text tiles hold 2-byte characters; an odd last byte is no character.
    QString text(data.size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), data.constData(), static_cast<size_t>(text.size()) * 2);
    return text;
}

int32_t TNativeMapServer::ReceivedCount() const { return FReceiveTile->Count(); }

bool TNativeMapServer::InReceiveList(const TTileJobId& id) const { return FReceiveTile->Contains(id); }

void TNativeMapServer::ClearReceived() { FReceiveTile->Clear(); }

int32_t TNativeMapServer::CheckForTiles()
{
    QV_ASSERT_MAIN_THREAD();
    TakeFailures();
    std::unique_ptr<TTileInfo> info = FReceiveTile->TakeFront();
    if (!info)
        return 0;
    const int32_t remaining = FReceiveTile->Count();
    ProcessReceived(std::move(info));
    return remaining;
}

void TNativeMapServer::CheckForTiles(const QString& url)
{
    QV_ASSERT_MAIN_THREAD();
    TakeFailures();
    if (std::unique_ptr<TTileInfo> info = FReceiveTile->TakeByAddress(url))
        ProcessReceived(std::move(info));
}

void TNativeMapServer::ProcessReceived(std::unique_ptr<TTileInfo> info)
{
    // A tile of another zoom is no longer wanted; its stream goes back to the
    // pool with it.
    if (info->Z() != FLastZoom)
        return;
    ReceiveTile(info.get());
}

void TNativeMapServer::ReceiveTile(TObject* sender)
{
    auto* info = dynamic_cast<TTileInfo*>(sender);
    if (FPause || info == nullptr)
        return;
    const int32_t x = info->X();
    const int32_t y = info->Y();
    const int32_t z = info->Z();
    try {
        int32_t t = 0;
        const TMemoryStream* stream = info->Stream();
        if (!FCancel && !info->Error() && info->TileServer() == FTileServer && stream != nullptr
            && stream->Size() > 0) {
            if (AddToCache(FTileServer, x, y, z, stream->Bytes())) {
                t = (z == FLastZoom && FDraw) ? 1 : 2;
                FBackoff.Succeeded(TTileKey { z, x, y });
            } else {
                // Undecodable or refused: a damaged disk file goes, a
                // download waits out its delay.
                TileFailed(info->Job());
            }
        } else if (!FCancel && info->TileServer() == FTileServer) {
            // A failed job or an empty body of the current service.
            TileFailed(info->Job());
        }
        FireLoadTile(x, y, z, t);
    } catch (...) {
        // A failure while storing the tile, or in the report's handler: the
        // tile counts as missing and is asked again by a later paint.
        FireLoadTile(x, y, z, 0);
    }
}

bool TNativeMapServer::AddToCache(TTileServer source, int32_t x, int32_t y, int32_t z, const QByteArray& stream)
{
    Q_UNUSED(source);
    const TTileKey key { z, x, y };
    if (IsVectorSource() && FQVShapesGroup != nullptr) {
        TVectorTileGroup* group = FQVShapesGroup->GetGroup(VectorGroupName(key));
        if (group != nullptr && group->ShapeCount() == 0 && group->Ready()) {
            group->PrepareForTile(z);
            group->LoadFromStream(stream);
        }
    }
    const bool picture = IsPictureSource() && !FStringGrid;
    if (FCacheSize > 0) {
        const int32_t index = FCache.IndexOf(key);
        if (index >= 0) {
            // A repeated arrival only moves the entry to the front.
            FCache.Exchange(index, 0);
            return true;
        }
        if (picture) {
            QImage image = DecodeTile(stream);
            if (image.isNull())
                return false;
            FCache.Append({ key, std::move(image), {} });
            releaseCacheSize();
        } else if (FStringGrid) {
            releaseCacheSize();
            FCache.Append({ key, {}, stream });
            releaseCacheSize();
        } else {
            FCache.Append({ key, {}, {} });
            releaseCacheSize();
        }
    } else if (picture && DecodeTile(stream).isNull()) {
        // Without a memory cache the picture is still checked: a tile that
        // does not decode must not reach the disk.
        return false;
    }
    if (!FTileServerInfo->LocalPath && !FLocalCache.isEmpty()) {
        const QString path = TileLocalPath(x, y, z, Tile512());
        if (!path.isEmpty() && (FLocalCacheSetting == lcsWrite || !QFile::exists(path)))
            WriteTileFile(path, stream);
    }
    return true;
}

void TNativeMapServer::releaseCacheSize()
{
    if (FCancel)
        return;
    const uint32_t now = GetTickCountMs();
    if (now - FLastCheckCacheSize < 2000)
        return;
    FLastCheckCacheSize = now;
    if (FCache.Count() <= FCacheSize)
        return;
    FCache.Trim(F3QCacheSize, FTileVisible, [this](TTileMemoryCache::TEntry&& entry) {
        if (!entry.Picture.isNull() && FRecycleTile.size() < 10)
            FRecycleTile.push_back(std::move(entry.Picture));
    });
}
