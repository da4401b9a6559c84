// Arrival of downloaded tiles: the hand-over from the received list, the
// vector tile's hand-off to its group, storing in the memory cache (with its
// trim) and the disk cache. Pictures arrive decoded by the download threads;
// only direct disk reads and AddToCache of bytes decode here.
#include "uqvNativeTileServer.h"

#include "qvLog.h"

#include <QFile>
#include <cstring>

QImage TNativeMapServer::DecodeTile(const QByteArray& data)
{
    QImage reuse;
    if (!FRecycleTile.empty()) {
        reuse = std::move(FRecycleTile.front());
        FRecycleTile.erase(FRecycleTile.begin());
    }
    QString why;
    QImage image = DecodeTilePicture(data, std::move(reuse), &why);
    if (image.isNull())
        WarnLimited(lcTiles(), QStringLiteral("tile picture does not decode"), FTileServerInfo->Name, why);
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
    // A tile of another zoom is no longer shown (nor any tile while the
    // server is paused), but its bytes were fetched whole and checked: they
    // are kept on disk for when the zoom comes back.
    if (info->Z() != FLastZoom || FPause) {
        StoreOtherZoomTile(*info);
        return;
    }
    ReceiveTile(*info);
}

void TNativeMapServer::ReceiveTile(const TTileInfo& info)
{
    if (FPause)
        return;
    const int32_t x = info.X();
    const int32_t y = info.Y();
    const int32_t z = info.Z();
    TTileArrival t = TTileArrival::Asked;
    try {
        const bool current = !FCancel && info.TileServer() == FTileServer;
        if (current && !info.Error() && !info.Bytes().isEmpty() && !info.Undecodable()) {
            HandVectorTile(x, y, z, info.Bytes(), info.Measure());
            // A picture tile of this server comes decoded from its thread; a
            // tile decoded for another format (the format changed on its
            // way) is decoded again here.
            const bool decoded = info.Job().DecodePicture == DecodesOnThreads();
            const bool stored = decoded ? AddToCache(FTileServer, x, y, z, info.Bytes(), info.Picture())
                                        : AddToCache(FTileServer, x, y, z, info.Bytes());
            if (stored) {
                t = (z == FLastZoom && FDraw) ? TTileArrival::Shown : TTileArrival::Stored;
                TileArrived(info);
            } else {
                // Refused: a damaged disk file goes, a download waits out its delay.
                TileFailed(info.Job());
            }
        } else if (current) {
            // A failed job, an empty body or a picture that did not decode
            // (the thread said why).
            TileFailed(info.Job());
        }
    } catch (const std::exception& e) {
        // Storing failed (a full disk, memory): the tile counts as missing
        // and is asked again by a later paint.
        WarnLimited(lcTiles(), QStringLiteral("received tile not stored"), FTileServerInfo->Name,
            QStringLiteral("tile %1/%2/%3, %4").arg(z).arg(x).arg(y).arg(QString::fromUtf8(e.what())));
        t = TTileArrival::Asked;
    }
    try {
        FireLoadTile(x, y, z, t);
    } catch (...) {
        // Everything: the report's handler is the owner's code, and a
        // failure there must not end the receive road of the other tiles.
        // It hears of the tile as missing, as for a failed store.
        WarnLimited(
            lcTiles(), QStringLiteral("tile report handler failed"), FTileServerInfo->Name, CurrentExceptionText());
        if (t != TTileArrival::Asked)
            FireLoadTile(x, y, z, TTileArrival::Asked);
    }
}

bool TNativeMapServer::AddToCache(TTileServer source, int32_t x, int32_t y, int32_t z, const QByteArray& stream)
{
    const bool picture = IsPictureSource() && !FStringGrid;
    // A tile already cached is not decoded again: a repeated arrival only
    // moves its entry to the front.
    if (picture && (FCacheSize == 0 || FCache.IndexOf(TTileKey { z, x, y }) < 0)) {
        QImage image = DecodeTile(stream);
        if (image.isNull())
            return false;
        return AddToCache(source, x, y, z, stream, image);
    }
    return AddToCache(source, x, y, z, stream, QImage());
}

bool TNativeMapServer::AddToCache(
    TTileServer source, int32_t x, int32_t y, int32_t z, const QByteArray& stream, const QImage& image)
{
    Q_UNUSED(source);
    const TTileKey key { z, x, y };
    const bool picture = IsPictureSource() && !FStringGrid;
    if (FCacheSize > 0) {
        const int32_t index = FCache.IndexOf(key);
        if (index >= 0) {
            // A repeated arrival only moves the entry to the front.
            FCache.Exchange(index, 0);
            return true;
        }
        if (picture) {
            if (image.isNull())
                return false;
            FCache.Append({ key, image, {} });
            releaseCacheSize();
        } else if (FStringGrid) {
            releaseCacheSize();
            FCache.Append({ key, {}, stream });
            releaseCacheSize();
        } else {
            FCache.Append({ key, {}, {} });
            releaseCacheSize();
        }
    } else if (picture && image.isNull()) {
        // Without a memory cache the picture is still checked: a tile that
        // does not decode must not reach the disk.
        return false;
    }
    StoreTileFile(x, y, z, stream);
    return true;
}

void TNativeMapServer::StoreTileFile(int32_t x, int32_t y, int32_t z, const QByteArray& bytes)
{
    if (FTileServerInfo->LocalPath || FLocalCache.isEmpty())
        return;
    const QString path = TileLocalPath(x, y, z, Tile512());
    if (!path.isEmpty() && (FLocalCacheSetting == lcsWrite || !QFile::exists(path)))
        WriteTileFile(path, bytes);
}

void TNativeMapServer::StoreOtherZoomTile(const TTileInfo& info)
{
    // Only what ReceiveTile would have stored: a whole, checked download of
    // this server's service (a disk file read back needs no write).
    if (FCancel || info.TileServer() != FTileServer || info.Error() || info.Bytes().isEmpty() || info.Undecodable()
        || info.IsLocalFile())
        return;
    try {
        StoreTileFile(info.X(), info.Y(), info.Z(), info.Bytes());
        TileArrived(info);
    } catch (const std::exception& e) {
        WarnLimited(lcTiles(), QStringLiteral("tile of another zoom not written"), FTileServerInfo->Name,
            QStringLiteral("tile %1/%2/%3, %4")
                .arg(info.Z())
                .arg(info.X())
                .arg(info.Y())
                .arg(QString::fromUtf8(e.what())));
    }
}

void TNativeMapServer::TileArrived(const TTileInfo& info)
{
    FBackoff.Succeeded(TTileKey { info.Z(), info.X(), info.Y() });
    // A disk file says nothing of the host.
    if (info.IsLocalFile())
        return;
    const uint32_t now = GetTickCountMs();
    if (!FBackoff.HostAnswered(now))
        return;
    // Back from an outage: the next tick paints, and the paint asks again
    // for the failed tiles in view instead of each waiting out its delay.
    FRetryPending = true;
    FRetryAt = now;
    qCInfo(lcTiles).noquote() << "the host of" << FTileServerInfo->Name << "answers again; its failed tiles are asked";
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
