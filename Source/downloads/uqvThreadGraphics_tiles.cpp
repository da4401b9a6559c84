// Tile jobs, their queues, the received list and the tile download threads
// of the tile servers.
#include "uqvThreadGraphics.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHashFunctions>
#include <QImageReader>

namespace {
// Above this many queued jobs `get` cuts the queue back to CutQueueTo, the
// newest: after a fast pan the tiles at the end are no longer on screen.
constexpr int32_t MaxQueuedTiles = 100;
constexpr int32_t CutQueueTo = 51;
} // namespace

TPictureLimits& PictureLimits()
{
    static TPictureLimits limits;
    return limits;
}

bool TilePictureTooLarge(const QByteArray& data)
{
    if (data.isEmpty())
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

size_t qHash(const TTileJobId& id, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(id.Service), id.Z, id.X, id.Y);
}

// ---------------------------------------------------------------------------
// Tile jobs

TTileInfo::TTileInfo(TTileJob job, TOnMapServerTileStream getTileStream)
    : FJob(std::move(job))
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

// ---------------------------------------------------------------------------
// Queue with a hash index

bool TTileJobQueue::Push(TList::iterator before, std::unique_ptr<TTileInfo> job)
{
    if (!job || FIndex.contains(job->Id()))
        return false;
    const TTileJobId id = job->Id();
    FIndex.insert(id, FOrder.insert(before, std::move(job)));
    return true;
}

bool TTileJobQueue::PushFront(std::unique_ptr<TTileInfo> job) { return Push(FOrder.begin(), std::move(job)); }

bool TTileJobQueue::PushBack(std::unique_ptr<TTileInfo> job) { return Push(FOrder.end(), std::move(job)); }

bool TTileJobQueue::ExchangeWithFront(const TTileJobId& id)
{
    const auto found = FIndex.find(id);
    if (found == FIndex.end())
        return false;
    const TList::iterator entry = found.value();
    const TList::iterator front = FOrder.begin();
    if (entry == front)
        return true;
    // The jobs change places; each identity's position follows its job.
    std::swap(*entry, *front);
    found.value() = front;
    FIndex[(*entry)->Id()] = entry;
    return true;
}

std::unique_ptr<TTileInfo> TTileJobQueue::TakeAt(TList::iterator it)
{
    std::unique_ptr<TTileInfo> job = std::move(*it);
    FOrder.erase(it);
    FIndex.remove(job->Id());
    return job;
}

std::unique_ptr<TTileInfo> TTileJobQueue::TakeFront() { return FOrder.empty() ? nullptr : TakeAt(FOrder.begin()); }

std::unique_ptr<TTileInfo> TTileJobQueue::TakeBack()
{
    return FOrder.empty() ? nullptr : TakeAt(std::prev(FOrder.end()));
}

std::unique_ptr<TTileInfo> TTileJobQueue::Take(const TTileJobId& id)
{
    const auto found = FIndex.constFind(id);
    if (found == FIndex.constEnd())
        return nullptr;
    return TakeAt(found.value());
}

std::vector<std::unique_ptr<TTileInfo>> TTileJobQueue::TakeAll()
{
    std::vector<std::unique_ptr<TTileInfo>> jobs;
    jobs.reserve(FOrder.size());
    for (auto& job : FOrder)
        jobs.push_back(std::move(job));
    FOrder.clear();
    FIndex.clear();
    return jobs;
}

QStringList TTileJobQueue::Addresses() const
{
    QStringList addresses;
    addresses.reserve(Count());
    for (const auto& job : FOrder)
        addresses << job->Job().ResolvedAddress();
    return addresses;
}

// ---------------------------------------------------------------------------
// Received list

int32_t TTileReceivedList::Count()
{
    std::scoped_lock guard(FLock);
    return FTiles.Count();
}

bool TTileReceivedList::Contains(const TTileJobId& id)
{
    std::scoped_lock guard(FLock);
    return FTiles.Contains(id);
}

void TTileReceivedList::InsertFront(std::unique_ptr<TTileInfo> tile)
{
    std::unique_lock guard(FLock);
    if (tile && FTiles.Contains(tile->Id())) {
        guard.unlock();
        return; // the duplicate and its pooled stream go outside the lock
    }
    if (!tile)
        return;
    FByAddress.insert(tile->Url(), tile->Id());
    FTiles.PushFront(std::move(tile));
}

std::unique_ptr<TTileInfo> TTileReceivedList::Forget(std::unique_ptr<TTileInfo> tile)
{
    if (tile) {
        const auto found = FByAddress.constFind(tile->Url());
        if (found != FByAddress.constEnd() && found.value() == tile->Id())
            FByAddress.erase(found);
    }
    return tile;
}

std::unique_ptr<TTileInfo> TTileReceivedList::TakeFront()
{
    std::scoped_lock guard(FLock);
    return Forget(FTiles.TakeFront());
}

std::unique_ptr<TTileInfo> TTileReceivedList::Take(const TTileJobId& id)
{
    std::scoped_lock guard(FLock);
    return Forget(FTiles.Take(id));
}

std::unique_ptr<TTileInfo> TTileReceivedList::TakeByAddress(const QString& address)
{
    std::scoped_lock guard(FLock);
    const auto found = FByAddress.constFind(address);
    if (found == FByAddress.constEnd())
        return nullptr;
    return Forget(FTiles.Take(found.value()));
}

void TTileReceivedList::Clear()
{
    std::vector<std::unique_ptr<TTileInfo>> taken;
    {
        std::scoped_lock guard(FLock);
        taken = FTiles.TakeAll();
        FByAddress.clear();
        FFailures.clear();
        FHasFailures = false;
    }
}

QStringList TTileReceivedList::Addresses()
{
    std::scoped_lock guard(FLock);
    return FTiles.Addresses();
}

void TTileReceivedList::AddFailure(const TTileJob& job)
{
    std::scoped_lock guard(FLock);
    FFailures.push_back(job);
    FHasFailures = true;
}

std::vector<TTileJob> TTileReceivedList::TakeFailures()
{
    std::vector<TTileJob> failures;
    std::scoped_lock guard(FLock);
    failures.swap(FFailures);
    FHasFailures = false;
    return failures;
}

// ---------------------------------------------------------------------------
// Download thread

TThreadTilePool::TThreadTilePool(bool ACreateSuspended, uint32_t AInterval, TNotifyEvent Event,
    TTileReceivedList* SendList, TTileReceivedList* Failures)
    : TQVJobThread(AInterval)
    , FNotifyEvent(std::move(Event))
    , FSendList(SendList)
    , FFailures(Failures)
{
    if (!ACreateSuspended)
        Start();
}

TThreadTilePool::~TThreadTilePool()
{
    doTermine();
    WaitFor();
}

bool TThreadTilePool::get(const TTileJob& job, const TOnMapServerTileStream& FGetTileStream)
{
    if (_FTerminated.load())
        return true;
    const TTileJobId id = job.Id();
    {
        std::scoped_lock guard(FQueueLock);
        if (InProgress(id))
            return true;
    }
    if (FSendList && FSendList->Contains(id))
        return true;

    std::vector<std::unique_ptr<TTileInfo>> cut;
    bool result;
    {
        std::scoped_lock guard(FQueueLock);
        if (FList.ExchangeWithFront(id)) {
            result = true;
        } else {
            FList.PushFront(std::make_unique<TTileInfo>(job, FGetTileStream));
            if (FList.Count() - 1 < MaxQueuedTiles)
                return false; // a sleeping worker stays asleep until the tile is asked again
            while (FList.Count() > CutQueueTo)
                cut.push_back(FList.TakeBack());
            result = false;
        }
        setWaitForJob(FList.Count() == 0);
    }
    return result; // cut jobs are freed here, outside the lock
}

void TThreadTilePool::add(const TTileJob& job, const TOnMapServerTileStream& FGetTileStream)
{
    if (_FTerminated.load())
        return;
    const TTileJobId id = job.Id();
    std::scoped_lock guard(FQueueLock);
    if (InProgress(id) || FList.Contains(id))
        return;
    FList.PushBack(std::make_unique<TTileInfo>(job, FGetTileStream));
    setWaitForJob(false);
}

void TThreadTilePool::add(std::vector<TTileJob> jobs, const TOnMapServerTileStream& FGetTileStream)
{
    if (_FTerminated.load() || jobs.empty())
        return;
    std::scoped_lock guard(FQueueLock);
    FList.Reserve(FList.Count() + static_cast<int32_t>(jobs.size()));
    for (TTileJob& job : jobs) {
        const TTileJobId id = job.Id();
        if (!InProgress(id) && !FList.Contains(id))
            FList.PushBack(std::make_unique<TTileInfo>(std::move(job), FGetTileStream));
    }
    setWaitForJob(false);
}

bool TThreadTilePool::isPending(const TTileJobId& id)
{
    if (_FTerminated.load())
        return false;
    std::scoped_lock guard(FQueueLock);
    if (InProgress(id))
        return true;
    return FList.ExchangeWithFront(id);
}

void TThreadTilePool::PriorityTile(const TTileJobId& id)
{
    if (_FTerminated.load())
        return;
    std::scoped_lock guard(FQueueLock);
    FList.ExchangeWithFront(id);
}

void TThreadTilePool::Clear()
{
    std::vector<std::unique_ptr<TTileInfo>> jobs;
    std::scoped_lock guard(FQueueLock);
    jobs = FList.TakeAll();
}

int32_t TThreadTilePool::Count()
{
    std::scoped_lock guard(FQueueLock);
    return FList.Count();
}

QStringList TThreadTilePool::QueuedUrls()
{
    std::scoped_lock guard(FQueueLock);
    return FList.Addresses();
}

QString TThreadTilePool::InProgressUrl()
{
    std::scoped_lock guard(FQueueLock);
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
        std::scoped_lock guard(FQueueLock);
        FSendTileInfo = FList.TakeFront();
        if (!FSendTileInfo)
            return;
        // A deferred address is built now, on this thread.
        if (FSendTileInfo->FJob.Address.isEmpty())
            FSendTileInfo->FJob.Address = FSendTileInfo->FJob.ResolvedAddress();
        FInProgress = FSendTileInfo->Id();
        FSendUrl = FSendTileInfo->Url();
    }
    TTileInfo& job = *FSendTileInfo;
    try {
        if (!(FSendList && FSendList->Contains(job.Id()))) {
            FStream.Clear();
            job.setStream(&FStream);
            job.FError = false;
            job.FSave = false;
            const bool ok = FetchJob(job);
            if (!_FTerminated.load()) {
                job.FError = !ok;
                if (ok)
                    Deliver(job);
                else if (FFailures)
                    FFailures->AddFailure(job.Job());
            }
        }
    } catch (...) {
        // A failed step drops its job; the next one goes on.
    }
    std::unique_ptr<TTileInfo> done;
    {
        std::scoped_lock guard(FQueueLock);
        done = std::move(FSendTileInfo);
        FInProgress.reset();
        FSendUrl.clear();
        setWaitForJob(FList.Count() == 0);
    }
    done->setStream(nullptr);
}

bool TThreadTilePool::FetchJob(TTileInfo& job)
{
    const int64_t maxBytes = HttpDefaults().TileMaxBodyBytes.load();
    bool ok = false;
    if (job.IsLocalFile() && QFileInfo(job.Url()).isFile()) {
        if (QFileInfo(job.Url()).size() > maxBytes)
            return false;
        ok = FStream.LoadFromFile(job.Url());
    } else if (job.GetTileStream() && job.TileServer() == tsOwnerDraw) {
        const TOnMapServerTileStream provider = job.GetTileStream();
        const int32_t x = job.X();
        const int32_t y = job.Y();
        const int32_t z = job.Z();
        if (!RunOnMainThread([&] { provider(FStream, x, y, z); }, &_FTerminated))
            return false;
        ok = FStream.Size() > 0;
    } else {
        THttpOptions options;
        options.Abort = &_FTerminated;
        options.MaxBodyBytes = maxBytes;
        const THttpResult answer = FHttp.Get(job.Url(), options);
        if (!answer.Success())
            return false; // an error page is never a tile
        FStream.setBytes(answer.Body);
        ++FGetCount;
        ok = true;
    }
    // A picture announcing more pixels than any tile has is refused before
    // anyone decodes it.
    return ok && !TilePictureTooLarge(FStream.Bytes());
}

void TThreadTilePool::Deliver(TTileInfo& job)
{
    if (FSendList) {
        auto stream = MemoryStreamFactory->GetMemoryStream();
        stream->Write(FStream.Bytes());
        stream->setPosition(0);
        // The copy carries the job (address, tile, source, file) and flags.
        auto copy = std::make_unique<TTileInfo>(job.Job(), TOnMapServerTileStream());
        copy->FError = job.FError;
        copy->FSave = job.FSave;
        copy->setOwnedStream(std::move(stream));
        FSendList->InsertFront(std::move(copy));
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
