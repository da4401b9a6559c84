// The road of a tile that is not in the memory cache: the back-off of failed
// tiles, the one tile job every miss builds, and what the threads failed.
#include "uqvNativeTileServer.h"

#include "qvLog.h"

#include <QFile>

// ---------------------------------------------------------------------------
// Back-off

uint32_t TTileBackoff::DelayMs(int32_t failures)
{
    if (failures < 1)
        return 0;
    uint32_t delay = FirstDelayMs;
    for (int32_t i = 1; i < failures && delay < MaxDelayMs; ++i)
        delay *= 2;
    return std::min(delay, MaxDelayMs);
}

void TTileBackoff::Failed(const TTileKey& key, uint32_t now)
{
    if (Count() >= MaxEntries && !FEntries.contains(key))
        FEntries.removeIf([now](const auto& entry) { return int32_t(entry.value().NotBefore - now) <= 0; });
    TEntry& entry = FEntries[key];
    entry.Failures = std::min(entry.Failures + 1, 64);
    entry.NotBefore = now + DelayMs(entry.Failures);
    if (!FFailing) {
        FFailing = true;
        FFailingSince = now;
    }
}

bool TTileBackoff::HostAnswered(uint32_t now)
{
    const bool wasDown = FFailing && now - FFailingSince >= HostDownMs;
    FFailing = false;
    if (!wasDown)
        return false;
    // The delays grew while the host was away, not because of the tiles:
    // each tile is due now, and one that fails again doubles its delay.
    for (TEntry& entry : FEntries)
        entry.NotBefore = now;
    return true;
}

bool TTileBackoff::Waiting(const TTileKey& key, uint32_t now) const
{
    const auto found = FEntries.constFind(key);
    // Differences on the wrapping 32-bit clock.
    return found != FEntries.constEnd() && int32_t(found.value().NotBefore - now) > 0;
}

uint32_t TTileBackoff::NotBefore(const TTileKey& key) const
{
    const auto found = FEntries.constFind(key);
    return found == FEntries.constEnd() ? 0 : found.value().NotBefore;
}

bool TNativeMapServer::RetryDue(uint32_t now)
{
    if (!FRetryPending || int32_t(FRetryAt - now) > 0)
        return false;
    FRetryPending = false;
    return true;
}

int32_t TTileBackoff::Failures(const TTileKey& key) const
{
    const auto found = FEntries.constFind(key);
    return found == FEntries.constEnd() ? 0 : found.value().Failures;
}

// ---------------------------------------------------------------------------
// The miss road

TTileJob TNativeMapServer::MakeTileJob(int32_t x, int32_t y, int32_t z, bool tile512, bool visible,
    const std::shared_ptr<const TTileAddressBuilder>& deferredUrl) const
{
    TTileJob job;
    job.Service = FTileServer;
    job.X = x;
    job.Y = y;
    job.Z = z;
    job.Visible = visible;
    job.DecodePicture = DecodesOnThreads();
    if (IsVectorSource() && FQVShapesGroup != nullptr)
        job.BodyCheck = FQVShapesGroup->TileBodyCheck();
    if (!FLocalCache.isEmpty()) {
        // Downloads are written into this server's folder; a file is read
        // from there or from the twin folder of its service.
        job.LocalFilename = TileLocalPath(x, y, z, tile512);
        if (FLocalCacheSetting != lcsWrite) {
            job.Address = ExistingTileFile(job.LocalFilename, x, y, z, tile512);
            job.IsLocalFile = !job.Address.isEmpty();
        }
    }
    if (job.IsLocalFile)
        return job;
    if (deferredUrl)
        job.AddressBuilder = deferredUrl;
    else
        job.Address = GetTileUrl(x, y, z);
    return job;
}

TNativeMapServer::TTileMiss TNativeMapServer::TileMiss(int32_t x, int32_t y, int32_t z, bool tile512, bool visible,
    bool directRead, const std::shared_ptr<const TTileAddressBuilder>& deferredUrl)
{
    TTileMiss miss;
    TakeFailures();
    if (FBackoffHostGeneration != TileHostGeneration()) {
        // Another host may well answer: every tile is asked afresh.
        FBackoff.Clear();
        FBackoffHostGeneration = TileHostGeneration();
    }
    const TTileKey key { z, x, y };
    // The clock is read only when some tile waits: a precharged box of
    // 100,000 fresh tiles would otherwise read it 100,000 times.
    if (FBackoff.Count() > 0) {
        const uint32_t now = GetTickCountMs();
        if (FBackoff.Waiting(key, now)) {
            // The map is told when the earliest delay of a tile it asked for
            // ends (RetryDue), so the tile is asked again without input.
            const uint32_t due = FBackoff.NotBefore(key);
            if (!FRetryPending || int32_t(due - FRetryAt) < 0)
                FRetryAt = due;
            FRetryPending = true;
            miss.Waiting = true;
            return miss;
        }
    }
    miss.Job = MakeTileJob(x, y, z, tile512, visible, deferredUrl);
    // A vector tile's file, like its download, is read and checked by a
    // thread: a damaged file is deleted there, not handed to a group.
    if (miss.Job.IsLocalFile && directRead && !IsVectorSource()) {
        miss.DirectRead = LoadLocalTile(miss.Job.Address, key);
        if (miss.DirectRead) {
            FBackoff.Succeeded(key);
            return miss;
        }
        // A picture file that does not decode is damaged: it goes, and the
        // download that replaces it is written in its place.
        if (IsPictureSource())
            DeleteDamagedFile(miss.Job.Address);
        miss.Job.IsLocalFile = false;
        miss.Job.Address = GetTileUrl(x, y, z);
    }
    return miss;
}

void TNativeMapServer::TakeFailures()
{
    if (!FReceiveTile->HasFailures())
        return;
    for (const TTileJob& job : FReceiveTile->TakeFailures())
        if (job.Service == FTileServer)
            TileFailed(job);
}

void TNativeMapServer::TileFailed(const TTileJob& job)
{
    if (job.IsLocalFile) {
        // The disk file could not be used; the next ask downloads the tile
        // at once and writes it in the file's place.
        DeleteDamagedFile(job.Address);
        return;
    }
    const TTileKey key { job.Z, job.X, job.Y };
    FBackoff.Failed(key, GetTickCountMs());
    const int32_t failures = FBackoff.Failures(key);
    // The thread told the cause (once per host a minute); this is the
    // tile's own detail.
    qCDebug(lcTiles).noquote() << "tile" << key.Text() << "of" << FTileServerInfo->Name << "failed" << failures
                               << (failures == 1 ? "time" : "times") << "; asked again in"
                               << TTileBackoff::DelayMs(failures) << "ms";
}

void TNativeMapServer::DeleteDamagedFile(const QString& path)
{
    if (FTileServerInfo->LocalPath || path.isEmpty())
        return;
    WarnLimited(lcTiles(), QStringLiteral("damaged tile file deleted, the tile is downloaded again"),
        TileFileFolderForLog(path), path);
    QFile::remove(path);
}
