// Tile jobs and the tile download threads of the tile servers.
#include "uqvThreadGraphics.h"

#include <QFileInfo>

namespace {
// Above this many queued jobs `get` cuts the queue back to CutQueueTo, the
// newest: after a fast pan the tiles at the end are no longer on screen.
constexpr int32_t MaxQueuedTiles = 100;
constexpr int32_t CutQueueTo = 51;
} // namespace

TTileInfo::TTileInfo(const QString& url, TTileServer tileServer, int32_t x, int32_t y, int32_t z,
    const QString& localFilename, TOnMapServerTileStream getTileStream, bool isLocalFile)
    : FLocalFilename(localFilename)
    , Furl(url)
    , FIsLocalFile(isLocalFile)
    , FTileServer(tileServer)
    , FX(x)
    , FY(y)
    , FZ(z)
    , FGetTileStream(std::move(getTileStream))
{
}

TTileInfo::~TTileInfo() { ReleaseStream(); }

void TTileInfo::setStream(TMemoryStream* stream)
{
    ReleaseStream();
    FStream = stream;
}

void TTileInfo::setOwnedStream(std::unique_ptr<TMemoryStream> stream)
{
    ReleaseStream();
    FStream = stream.get();
    FOwnedStream = std::move(stream);
}

void TTileInfo::ReleaseStream()
{
    if (FOwnedStream)
        MemoryStreamFactory->ReleaseMemoryStream(std::move(FOwnedStream));
    FOwnedStream.reset();
    FStream = nullptr;
}

TThreadTilePool::TThreadTilePool(
    bool ACreateSuspended, uint32_t AInterval, TNotifyEvent Event, TThreadStringList* SendList)
    : TQVJobThread(AInterval)
    , FNotifyEvent(std::move(Event))
    , FSendList(SendList)
{
    FList.LockList()->setOwnsObjects(true);
    FList.UnlockList();
    if (!ACreateSuspended)
        Start();
}

TThreadTilePool::~TThreadTilePool()
{
    doTermine();
    WaitFor();
}

bool TThreadTilePool::get(const QString& Url, TTileServer TileServer, int32_t X, int32_t Y, int32_t Z,
    const QString& local_filename, const TOnMapServerTileStream& FGetTileStream, bool isLocalFile)
{
    if (_FTerminated.load())
        return true;
    {
        TListLock queue(FList);
        if (!FSendUrl.isEmpty() && FSendUrl.compare(Url, Qt::CaseInsensitive) == 0)
            return true;
    }
    if (FSendList && FSendList->IndexOf(Url) >= 0)
        return true;

    TListLock queue(FList);
    bool result;
    const int32_t i = queue->IndexOf(Url);
    if (i >= 0) {
        if (i > 0 && i < queue->Count())
            queue->Exchange(i, 0);
        result = true;
    } else {
        queue->InsertObject(
            0, Url, new TTileInfo(Url, TileServer, X, Y, Z, local_filename, FGetTileStream, isLocalFile));
        if (queue->Count() - 1 < MaxQueuedTiles)
            return false; // a sleeping worker stays asleep until the tile is asked again
        while (queue->Count() > CutQueueTo)
            queue->Delete(queue->Count() - 1);
        result = false;
    }
    setWaitForJob(queue->Count() == 0);
    return result;
}

void TThreadTilePool::add(const QString& Url, TTileServer TileServer, int32_t X, int32_t Y, int32_t Z,
    const QString& local_filename, const TOnMapServerTileStream& FGetTileStream, bool isLocalFile)
{
    if (_FTerminated.load())
        return;
    TListLock queue(FList);
    if (!FSendUrl.isEmpty() && FSendUrl.compare(Url, Qt::CaseInsensitive) == 0)
        return;
    if (queue->IndexOf(Url) >= 0)
        return;
    queue->AddObject(Url, new TTileInfo(Url, TileServer, X, Y, Z, local_filename, FGetTileStream, isLocalFile));
    setWaitForJob(false);
}

bool TThreadTilePool::isPending(const QString& Url)
{
    if (_FTerminated.load())
        return false;
    TListLock queue(FList);
    if (!FSendUrl.isEmpty() && FSendUrl.compare(Url, Qt::CaseInsensitive) == 0)
        return true;
    const int32_t i = queue->IndexOf(Url);
    if (i > 0)
        queue->Exchange(i, 0);
    return i >= 0;
}

void TThreadTilePool::PriorityTile(const QString& Url)
{
    if (_FTerminated.load())
        return;
    TListLock queue(FList);
    const int32_t i = queue->IndexOf(Url);
    if (i > 0)
        queue->Exchange(i, 0);
}

void TThreadTilePool::Clear() { FList.Clear(); }

int32_t TThreadTilePool::Count() { return FList.Count(); }

QStringList TThreadTilePool::QueuedUrls() { return ListStrings(FList); }

QString TThreadTilePool::InProgressUrl()
{
    TListLock queue(FList);
    return FSendUrl;
}

void TThreadTilePool::doTermine()
{
    _FTerminated = true;
    Clear();
    StopLoop();
}

void TThreadTilePool::JobStep()
{
    if (_FTerminated.load() || FSendTileInfo)
        return;
    {
        TListLock queue(FList);
        if (queue->Count() == 0)
            return;
        FSendTileInfo = TakeObject<TTileInfo>(*queue, 0);
        FSendUrl = FSendTileInfo->Url();
    }
    TTileInfo& job = *FSendTileInfo;
    try {
        if (!(FSendList && FSendList->IndexOf(job.Url()) >= 0)) {
            FStream.Clear();
            job.setStream(&FStream);
            job.FError = false;
            job.FSave = false;
            const bool ok = FetchJob(job);
            if (!_FTerminated.load()) {
                job.FError = !ok;
                if (ok)
                    Deliver(job);
            }
        }
    } catch (...) {
        // A failed step drops its job; the next one goes on.
    }
    std::unique_ptr<TTileInfo> done;
    {
        TListLock queue(FList);
        done = std::move(FSendTileInfo);
        FSendUrl.clear();
        setWaitForJob(queue->Count() == 0);
    }
    done->setStream(nullptr);
}

bool TThreadTilePool::FetchJob(TTileInfo& job)
{
    if (job.IsLocalFile() && QFileInfo(job.Url()).isFile())
        return FStream.LoadFromFile(job.Url());
    if (job.GetTileStream() && job.TileServer() == tsOwnerDraw) {
        const TOnMapServerTileStream provider = job.GetTileStream();
        const int32_t x = job.X();
        const int32_t y = job.Y();
        const int32_t z = job.Z();
        if (!RunOnMainThread([&] { provider(FStream, x, y, z); }, &_FTerminated))
            return false;
        return FStream.Size() > 0;
    }
    THttpOptions options;
    options.Abort = &_FTerminated;
    const THttpResult answer = HttpGet(job.Url(), options);
    if (!answer.Success())
        return false; // an error page is never a tile
    FStream.setBytes(answer.Body);
    ++FGetCount;
    return true;
}

void TThreadTilePool::Deliver(TTileInfo& job)
{
    if (FSendList) {
        auto stream = MemoryStreamFactory->GetMemoryStream();
        stream->Write(FStream.Bytes());
        stream->setPosition(0);
        // The copy carries what the owner stores: address, tile, source, flags.
        auto copy = std::make_unique<TTileInfo>(
            job.Url(), job.TileServer(), job.X(), job.Y(), job.Z(), QString(), TOnMapServerTileStream(), false);
        copy->FError = job.FError;
        copy->FSave = job.FSave;
        copy->setOwnedStream(std::move(stream));
        TListLock received(*FSendList);
        if (received->IndexOf(job.Url()) < 0)
            received->InsertObject(0, job.Url(), copy.release());
        return;
    }
    job.FLast = Count() == 0;
    FStream.setPosition(0);
    RunOnMainThread(
        [this, &job] {
            const TNotifyEvent handler = FNotifyEvent; // the handler may replace itself
            if (handler && !_FTerminated.load())
                handler(&job);
        },
        &_FTerminated);
}
