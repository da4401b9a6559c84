// The disk cache: tile file paths, direct reads, writes, deletion and the
// text-tile mode that serves tiles as lines of text.
#include "uqvNativeTileServer.h"

#include "qvLog.h"
#include "uqvMapUtil_text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A name from outside may not lead out of the cache folder.
bool SafeFolderPart(const QString& part)
{
    return !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\'))
        && !part.contains(QStringLiteral(".."));
}

// Age after which a temporary tile file is taken as left behind.
constexpr int StalePartSeconds = 60;

bool ReadWholeFile(const QString& path, QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

QString TileCacheFolderName(const QString& Name, const QString& Style, bool Tile512)
{
    if (!SafeFolderPart(Name) || !SafeFolderPart(Style))
        return QString();
    QString folder = Name;
    if (!Style.isEmpty())
        folder += QLatin1Char('-') + Style;
    if (Tile512)
        folder += QStringLiteral("@512");
    return folder;
}

QString TileCachePath(
    const QString& LocalCache, const QString& Name, const QString& Style, bool Tile512, int32_t z, int32_t x, int32_t y)
{
    if (LocalCache.isEmpty())
        return QString();
    const QString folder = TileCacheFolderName(Name, Style, Tile512);
    if (folder.isEmpty())
        return QString();
    QString path = LocalCache;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    path += folder + QLatin1Char('/') + QString::number(z) + QLatin1Char('/') + QString::number(x) + QLatin1Char('/')
        + QString::number(y);
    return path;
}

QString TNativeMapServer::TileLocalPath(int32_t x, int32_t y, int32_t z, bool tile512) const
{
    return TilePathIn(FTileServerInfo->Name, x, y, z, tile512);
}

QString TNativeMapServer::TilePathIn(const QString& folder, int32_t x, int32_t y, int32_t z, bool tile512) const
{
    // Vector tiles are kept per zoom band, in the folder of the layer list
    // their own zoom is asked for; the style the builder left behind may be
    // that of another zoom (the tile's URL is built after its path, and a
    // precharge of another zoom builds URLs in between).
    if (FTileServer == tsVectorMapZen)
        return TileCachePath(FLocalCache, folder, VectorMapZenLayers(z), tile512, z, x, y);
    return TileCachePath(FLocalCache, folder, FTileServerInfo->Style, tile512, z, x, y);
}

QString TNativeMapServer::TwinFolder() const
{
    // A built-in service keeps its tiles under the catalogue's folder name
    // as a base layer and under its key word as an overlay (the
    // application's check box shows the vector service one way, then the
    // other). The tiles are the same bytes: each reads the other's files
    // rather than download them again, and writes into its own.
    const TTileServiceRow& row = TileServiceRow(FTileServer);
    if (!row.Applies)
        return QString();
    const QString catalogue = QString::fromUtf8(row.Name);
    const QString keyWord = TileServerToString(FTileServer);
    const QString& name = FTileServerInfo->Name;
    if (catalogue == keyWord)
        return QString();
    if (name == catalogue)
        return keyWord;
    if (name == keyWord)
        return catalogue;
    return QString();
}

QString TNativeMapServer::ExistingTileFile(const QString& own, int32_t x, int32_t y, int32_t z, bool tile512) const
{
    if (own.isEmpty())
        return QString();
    if (QFile::exists(own))
        return own;
    const QString twin = TwinFolder();
    if (twin.isEmpty())
        return QString();
    const QString other = TilePathIn(twin, x, y, z, tile512);
    return !other.isEmpty() && QFile::exists(other) ? other : QString();
}

bool TNativeMapServer::LoadLocalTile(const QString& filename, const TTileKey& key)
{
    if (IsPictureSource()) {
        QByteArray data;
        if (!ReadWholeFile(filename, data))
            return false;
        QImage image = DecodeTile(data);
        if (image.isNull())
            return false;
        FTile = image;
        FCache.InsertFront({ key, std::move(image), {} });
        return true;
    }
    return false;
}

void TNativeMapServer::WriteTileFile(const QString& path, const QByteArray& data)
{
    const QString folder = QFileInfo(path).path();
    // Written to a temporary file beside it, then renamed over it, so a
    // reader never sees half a tile. Not synced to disk: a tile lost to a
    // power cut is simply downloaded again, while a sync would cost more
    // than the rest of the tile's road.
    const QString temporary = path + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    // A tile not written is downloaded again when next asked: told once per
    // cache folder a minute, with the reason.
    const auto notWritten = [&path](const QString& why) {
        WarnLimited(lcTiles(), QStringLiteral("tile file not written"), TileFileFolderForLog(path),
            path + QStringLiteral(", ") + why);
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!FMadeFolders.contains(folder)) {
            if (!QDir().mkpath(folder)) {
                notWritten(QStringLiteral("its folder cannot be made"));
                return;
            }
            FMadeFolders.insert(folder);
            TrimTileFolder(folder);
        }
        QFile file(temporary);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const bool written = file.write(data) == data.size();
            file.close();
            if (!written || file.error() != QFileDevice::NoError) {
                notWritten(file.errorString());
            } else if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData())
                != 0) {
                notWritten(QString::fromLocal8Bit(std::strerror(errno)));
            } else {
                return;
            }
            QFile::remove(temporary);
            return;
        }
        // The folder may have gone since it was made: make it once more.
        FMadeFolders.remove(folder);
        if (attempt == 1)
            notWritten(file.errorString());
    }
}

void TNativeMapServer::TrimTileFolder(const QString& folder)
{
    // A writer killed between writing and renaming leaves its temporary
    // file behind. One older than a minute is no write in progress (a tile
    // is written in milliseconds), whichever process made it.
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-StalePartSeconds);
    const QFileInfoList parts
        = QDir(folder).entryInfoList({ QStringLiteral("*.part") }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& part : parts)
        if (part.lastModified().toUTC() < stale)
            QFile::remove(part.absoluteFilePath());
}

void TNativeMapServer::DeleteTile(TTileServer source, int32_t x, int32_t y, int32_t z)
{
    Q_UNUSED(source);
    try {
        const int32_t index = FCache.IndexOf(TTileKey { z, x, y });
        if (index >= 0)
            FCache.Remove(index);
        if (!FTileServerInfo->LocalPath && !FLocalCache.isEmpty()) {
            const QString path = TileLocalPath(x, y, z, Tile512());
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } catch (const std::exception&) {
        throw EAssertionFailed("TNativeMapServer.releaseCacheSize (uqvNativeTileServer)");
    }
}

QString TNativeMapServer::GetStringTile(int32_t x, int32_t y, int32_t z)
{
    FLastZoom = z;
    const TTileKey key { z, x, y };
    FMASK_Tile = key.Text();
    if (GetCacheTile(true, key))
        return FStringTile->Text();
    FMASK_LocalTile = TileLocalPath(x, y, z, Tile512());
    bool read = false;
    QByteArray data;
    QString file;
    {
        std::scoped_lock guard(FLock);
        file = FLocalCacheSetting != lcsWrite ? ExistingTileFile(FMASK_LocalTile, x, y, z, Tile512()) : QString();
        if (!file.isEmpty())
            read = ReadWholeFile(file, data);
    }
    // A vector tile's file is checked as its download is: one beyond the
    // shape or vertex limits is refused, and goes.
    TTileMeasure measure;
    if (read && IsVectorSource() && FQVShapesGroup != nullptr) {
        QString why;
        if (const auto check = FQVShapesGroup->TileBodyCheck(); check && !check->Measure(data, measure, why)) {
            WarnLimited(lcTiles(), QStringLiteral("tile file refused"), TileFileFolderForLog(file),
                QStringLiteral("tile %1/%2/%3, %4").arg(z).arg(x).arg(y).arg(why));
            DeleteDamagedFile(file);
            read = false;
        }
    }
    if (!FLocalCache.isEmpty())
        FireLoadTile(x, y, z, read ? TTileArrival::Shown : TTileArrival::Asked);
    if (read) {
        bool stored = false;
        try {
            FStringTile->setText(DecodeTextTile(data));
            HandVectorTile(x, y, z, data, measure);
            stored = AddToCache(FTileServer, x, y, z, data);
        } catch (const std::exception& e) {
            // Storing failed (memory, a full disk): the file is taken as
            // damaged and read or downloaded afresh.
            WarnLimited(lcTiles(), QStringLiteral("text tile not stored"), TileFileFolderForLog(FMASK_LocalTile),
                QStringLiteral("tile %1/%2/%3, %4").arg(z).arg(x).arg(y).arg(QString::fromUtf8(e.what())));
            stored = false;
        }
        if (!stored) {
            DeleteTile(FTileServer, x, y, z);
            FStringTile->Clear();
        }
        return FStringTile->Text();
    }
    // A text tile that failed waits out its delay like any other.
    TakeFailures();
    if (FBackoff.Waiting(key, GetTickCountMs())) {
        FStringTile->Clear();
        FireLoadTile(x, y, z, TTileArrival::Asked);
        return FStringTile->Text();
    }
    const QString url = GetTileUrl(x, y, z);
    TThreadTilePool* a = FThreadPools[0].get();
    TThreadTilePool* b = FThreadPools[1].get();
    TThreadTilePool* pool = a;
    if (a->Count() == 0)
        pool = a;
    else if (b->Count() == 0 || b->Count() <= a->Count())
        pool = b;
    TTileJob job = MakeTileJob(x, y, z, Tile512(), true);
    job.IsLocalFile = false;
    job.Address = url;
    pool->get(job, FTileServerInfo->GetTileStream());
    FStringTile->Clear();
    FireLoadTile(x, y, z, TTileArrival::Asked);
    return FStringTile->Text();
}
