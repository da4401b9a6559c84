// Tile jobs, their queues, the received list and the tile download threads
// of the tile servers.
#include "uqvThreadGraphics.h"

#include "qvLog.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <algorithm>
#include <cstdint>
#include <utility>

namespace {
// Above this many queued jobs `get` cuts the queue back to CutQueueTo, the
// newest: after a fast pan the tiles at the end are no longer on screen.
constexpr int32_t MaxQueuedTiles = 100;
constexpr int32_t CutQueueTo = 51;
} // namespace

QString TileFileFolderForLog(const QString& path)
{
    // <cache>/<folder>/<z>/<x>/<y>: the part before the zoom.
    const QString folder = path.section(QLatin1Char('/'), 0, -4);
    return folder.isEmpty() ? QStringLiteral("<disk cache>") : folder;
}

namespace {

// Where a tile job's failure happened, the host of a warning: the tile
// host, or the disk cache folder of a file.
QString TileSourceForLog(const TTileInfo& job)
{
    if (job.IsLocalFile())
        return TileFileFolderForLog(job.Url());
    if (job.TileServer() == tsOwnerDraw && job.GetTileStream())
        return QStringLiteral("owner-draw provider");
    return UrlHostForLog(job.Url());
}

// The tile a line is about: its disk file, or its address without a query.
QString TileAddressForLog(const TTileInfo& job) { return job.IsLocalFile() ? job.Url() : RedactUrl(job.Url()); }

} // namespace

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

TTileInfo::TTileInfo(TTileInfo&& other) noexcept
    : FJob(std::move(other.FJob))
    , FError(other.FError)
    , FBytes(std::move(other.FBytes))
    , FPicture(std::move(other.FPicture))
    , FMeasure(other.FMeasure)
    , FGetTileStream(std::move(other.FGetTileStream))
    , FLast(other.FLast)
    , FSave(other.FSave)
{
    // A moved-from std::function is only "valid": leave it plainly empty.
    other.FGetTileStream = nullptr;
}

TTileInfo& TTileInfo::operator=(TTileInfo&& other) noexcept
{
    if (this == &other)
        return *this;
    FJob = std::move(other.FJob);
    FError = other.FError;
    FBytes = std::move(other.FBytes);
    FPicture = std::move(other.FPicture);
    FMeasure = other.FMeasure;
    FGetTileStream = std::move(other.FGetTileStream);
    other.FGetTileStream = nullptr;
    FLast = other.FLast;
    FSave = other.FSave;
    return *this;
}

// ---------------------------------------------------------------------------
// Queue with a hash index

void TTileJobQueue::Reserve(int32_t count)
{
    if (count <= 0)
        return;
    FSlots.reserve(static_cast<size_t>(count));
    GrowIndex(count);
}

uint32_t TTileJobQueue::IdHash(const TTileJobId& id)
{
    // The four fields mixed into 64 bits, then a full avalanche: tile
    // columns and rows in a box differ in their low bits only.
    uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(id.X)) << 32) ^ static_cast<uint32_t>(id.Y);
    h ^= (static_cast<uint64_t>(static_cast<uint32_t>(id.Z)) << 48)
        ^ (static_cast<uint64_t>(static_cast<uint32_t>(id.Service)) << 40);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

int32_t TTileJobQueue::FindBucket(const TTileJobId& id, uint32_t hash) const
{
    if (FBuckets.empty())
        return NoSlot;
    const size_t mask = FBuckets.size() - 1;
    for (size_t b = hash & mask;; b = (b + 1) & mask) {
        const TBucket& bucket = FBuckets[b];
        if (bucket.Slot == NoSlot)
            return NoSlot;
        if (bucket.Hash == hash && FSlots[static_cast<size_t>(bucket.Slot)].Info.Id() == id)
            return static_cast<int32_t>(b);
    }
}

void TTileJobQueue::GrowIndex(int32_t count)
{
    size_t size = FBuckets.empty() ? 16 : FBuckets.size();
    while (size < static_cast<size_t>(count) * 2)
        size *= 2;
    if (size == FBuckets.size())
        return;
    std::vector<TBucket> old(size);
    old.swap(FBuckets);
    const size_t mask = size - 1;
    for (const TBucket& bucket : old) {
        if (bucket.Slot == NoSlot)
            continue;
        size_t b = bucket.Hash & mask;
        while (FBuckets[b].Slot != NoSlot)
            b = (b + 1) & mask;
        FBuckets[b] = bucket;
    }
}

void TTileJobQueue::RemoveBucket(int32_t bucket)
{
    // Entries after the hole that may sit in it move back, so every entry
    // stays reachable from its home bucket without a gap.
    const size_t mask = FBuckets.size() - 1;
    size_t hole = static_cast<size_t>(bucket);
    for (size_t b = (hole + 1) & mask; FBuckets[b].Slot != NoSlot; b = (b + 1) & mask) {
        const size_t home = FBuckets[b].Hash & mask;
        if (((b - home) & mask) >= ((b - hole) & mask)) {
            FBuckets[hole] = FBuckets[b];
            hole = b;
        }
    }
    FBuckets[hole] = TBucket();
}

template <typename... Args> bool TTileJobQueue::Insert(const TTileJobId& id, bool atFront, Args&&... args)
{
    if (static_cast<size_t>(FCount + 1) * 2 > FBuckets.size())
        GrowIndex(FCount + 1);
    return InsertHashed(id, IdHash(id), atFront, std::forward<Args>(args)...);
}

template <typename... Args>
bool TTileJobQueue::InsertHashed(const TTileJobId& id, uint32_t hash, bool atFront, Args&&... args)
{
    // One probe finds a listed job or the empty bucket of the new one.
    const size_t mask = FBuckets.size() - 1;
    size_t b = hash & mask;
    for (; FBuckets[b].Slot != NoSlot; b = (b + 1) & mask)
        if (FBuckets[b].Hash == hash && FSlots[static_cast<size_t>(FBuckets[b].Slot)].Info.Id() == id)
            return false;
    int32_t slot;
    if (FFree != NoSlot) {
        slot = FFree;
        TSlot& reused = FSlots[static_cast<size_t>(slot)];
        FFree = reused.Next;
        reused.Info = TTileInfo(std::forward<Args>(args)...);
    } else {
        slot = static_cast<int32_t>(FSlots.size());
        FSlots.emplace_back(std::in_place, std::forward<Args>(args)...);
    }
    FBuckets[b] = TBucket { hash, slot };
    TSlot& entry = FSlots[static_cast<size_t>(slot)];
    if (atFront) {
        entry.Prev = NoSlot;
        entry.Next = FHead;
        if (FHead != NoSlot)
            FSlots[static_cast<size_t>(FHead)].Prev = slot;
        FHead = slot;
        if (FTail == NoSlot)
            FTail = slot;
    } else {
        entry.Prev = FTail;
        entry.Next = NoSlot;
        if (FTail != NoSlot)
            FSlots[static_cast<size_t>(FTail)].Next = slot;
        FTail = slot;
        if (FHead == NoSlot)
            FHead = slot;
    }
    ++FCount;
    return true;
}

bool TTileJobQueue::PushFront(std::unique_ptr<TTileInfo> job)
{
    return job && Insert(job->Id(), true, std::move(*job));
}

bool TTileJobQueue::PushBack(std::unique_ptr<TTileInfo> job)
{
    return job && Insert(job->Id(), false, std::move(*job));
}

bool TTileJobQueue::EmplaceFront(TTileJob job, const TOnMapServerTileStream& getTileStream)
{
    return Insert(job.Id(), true, std::move(job), getTileStream);
}

bool TTileJobQueue::EmplaceBack(TTileJob job, const TOnMapServerTileStream& getTileStream)
{
    // The bulk path of precharging: the duplicate test is the index's own
    // probe, and the job is built straight in its slot.
    return Insert(job.Id(), false, std::move(job), getTileStream);
}

int32_t TTileJobQueue::AppendAll(
    std::vector<TTileJob>&& jobs, const TOnMapServerTileStream& getTileStream, const std::optional<TTileJobId>& skip)
{
    const size_t n = jobs.size();
    if (n == 0)
        return 0;
    Reserve(FCount + static_cast<int32_t>(std::min<size_t>(n, INT32_MAX - FCount)));
    // The buckets of a large batch are scattered over a table far larger
    // than the caches: the bucket of a job a few places ahead is fetched
    // while the current one goes in.
    constexpr size_t Ahead = 8;
    std::vector<uint32_t> hashes(n);
    for (size_t i = 0; i < n; ++i)
        hashes[i] = IdHash(jobs[i].Id());
    const size_t mask = FBuckets.size() - 1;
    int32_t added = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i + Ahead < n)
            __builtin_prefetch(&FBuckets[hashes[i + Ahead] & mask]);
        const TTileJobId id = jobs[i].Id();
        if (skip && *skip == id)
            continue;
        if (static_cast<size_t>(FCount + 1) * 2 > FBuckets.size())
            GrowIndex(FCount + 1); // only past INT32_MAX / 2 jobs
        if (InsertHashed(id, hashes[i], false, std::move(jobs[i]), getTileStream))
            ++added;
    }
    return added;
}

bool TTileJobQueue::ExchangeWithFront(const TTileJobId& id)
{
    const int32_t found = FindBucket(id, IdHash(id));
    if (found == NoSlot)
        return false;
    const int32_t slot = FBuckets[static_cast<size_t>(found)].Slot;
    if (slot == FHead)
        return true;
    // The jobs change places; each identity's bucket follows its job (both
    // found before the swap, while the slots still match their buckets).
    TSlot& entry = FSlots[static_cast<size_t>(slot)];
    TSlot& front = FSlots[static_cast<size_t>(FHead)];
    const TTileJobId frontId = front.Info.Id();
    const int32_t frontBucket = FindBucket(frontId, IdHash(frontId));
    std::swap(entry.Info, front.Info);
    FBuckets[static_cast<size_t>(found)].Slot = FHead;
    FBuckets[static_cast<size_t>(frontBucket)].Slot = slot;
    return true;
}

void TTileJobQueue::Unlink(int32_t slot)
{
    TSlot& entry = FSlots[static_cast<size_t>(slot)];
    if (entry.Prev != NoSlot)
        FSlots[static_cast<size_t>(entry.Prev)].Next = entry.Next;
    else
        FHead = entry.Next;
    if (entry.Next != NoSlot)
        FSlots[static_cast<size_t>(entry.Next)].Prev = entry.Prev;
    else
        FTail = entry.Prev;
}

std::unique_ptr<TTileInfo> TTileJobQueue::TakeAt(int32_t slot, int32_t bucket)
{
    Unlink(slot);
    RemoveBucket(bucket);
    TSlot& entry = FSlots[static_cast<size_t>(slot)];
    auto job = std::make_unique<TTileInfo>(std::move(entry.Info));
    --FCount;
    if (FCount == 0) {
        // Empty: the slots start over; the memory of a large batch goes.
        constexpr size_t KeptSlots = 256;
        if (FSlots.capacity() > KeptSlots) {
            std::vector<TSlot>().swap(FSlots);
            std::vector<TBucket>().swap(FBuckets);
        } else {
            FSlots.clear();
        }
        FHead = FTail = FFree = NoSlot;
        return job;
    }
    entry.Info = TTileInfo();
    entry.Prev = NoSlot;
    entry.Next = FFree;
    FFree = slot;
    return job;
}

const TTileInfo* TTileJobQueue::Front() const
{
    return FHead == NoSlot ? nullptr : &FSlots[static_cast<size_t>(FHead)].Info;
}

std::unique_ptr<TTileInfo> TTileJobQueue::TakeFront()
{
    if (FHead == NoSlot)
        return nullptr;
    const TTileJobId id = FSlots[static_cast<size_t>(FHead)].Info.Id();
    return TakeAt(FHead, FindBucket(id, IdHash(id)));
}

std::unique_ptr<TTileInfo> TTileJobQueue::TakeBack()
{
    if (FTail == NoSlot)
        return nullptr;
    const TTileJobId id = FSlots[static_cast<size_t>(FTail)].Info.Id();
    return TakeAt(FTail, FindBucket(id, IdHash(id)));
}

std::unique_ptr<TTileInfo> TTileJobQueue::Take(const TTileJobId& id)
{
    const int32_t found = FindBucket(id, IdHash(id));
    if (found == NoSlot)
        return nullptr;
    return TakeAt(FBuckets[static_cast<size_t>(found)].Slot, found);
}

void TTileJobQueue::Swap(TTileJobQueue& other) noexcept
{
    std::swap(FSlots, other.FSlots);
    std::swap(FHead, other.FHead);
    std::swap(FTail, other.FTail);
    std::swap(FFree, other.FFree);
    std::swap(FCount, other.FCount);
    std::swap(FBuckets, other.FBuckets);
}

QStringList TTileJobQueue::Addresses() const
{
    QStringList addresses;
    addresses.reserve(Count());
    for (int32_t slot = FHead; slot != NoSlot; slot = FSlots[static_cast<size_t>(slot)].Next)
        addresses << FSlots[static_cast<size_t>(slot)].Info.Job().ResolvedAddress();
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

std::unique_ptr<TTileInfo> TTileReceivedList::InsertFront(std::unique_ptr<TTileInfo> tile)
{
    std::scoped_lock guard(FLock);
    if (!tile || FTiles.Contains(tile->Id()))
        return tile;
    FByAddress.insert(tile->Url(), tile->Id());
    FTiles.PushFront(std::move(tile));
    return nullptr;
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
    TTileJobQueue taken; // freed after the lock
    {
        std::scoped_lock guard(FLock);
        FTiles.Swap(taken);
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

TThreadTilePool::TThreadTilePool(bool ACreateSuspended, uint32_t AInterval, TOnTileDelivered Event,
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
    if (Terminated())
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
            FList.EmplaceFront(job, FGetTileStream);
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
    if (Terminated())
        return;
    const TTileJobId id = job.Id();
    std::scoped_lock guard(FQueueLock);
    if (InProgress(id))
        return;
    FList.EmplaceBack(job, FGetTileStream);
    setWaitForJob(false);
}

void TThreadTilePool::add(std::vector<TTileJob> jobs, const TOnMapServerTileStream& FGetTileStream)
{
    if (Terminated() || jobs.empty())
        return;
    std::scoped_lock guard(FQueueLock);
    FList.AppendAll(std::move(jobs), FGetTileStream, FInProgress);
    setWaitForJob(false);
}

bool TThreadTilePool::isPending(const TTileJobId& id)
{
    if (Terminated())
        return false;
    std::scoped_lock guard(FQueueLock);
    if (InProgress(id))
        return true;
    return FList.ExchangeWithFront(id);
}

void TThreadTilePool::PriorityTile(const TTileJobId& id)
{
    if (Terminated())
        return;
    std::scoped_lock guard(FQueueLock);
    FList.ExchangeWithFront(id);
}

void TThreadTilePool::Clear()
{
    TTileJobQueue jobs; // freed after the lock
    std::scoped_lock guard(FQueueLock);
    FList.Swap(jobs);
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
    Terminate();
    Clear();
    StopLoop();
}

bool TThreadTilePool::NextJobAsksNoHost()
{
    std::scoped_lock guard(FQueueLock);
    const TTileInfo* next = FList.Front();
    return next != nullptr && next->IsLocalFile();
}

void TThreadTilePool::JobStep()
{
    if (Terminated() || FSendTileInfo)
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
    try {
        TTileInfo& job = *FSendTileInfo;
        // A tile read from the disk cache, or one already delivered, asked
        // nothing of the host.
        FSkipPause = job.IsLocalFile() || (FSendList && FSendList->Contains(job.Id()));
        if (!(FSendList && FSendList->Contains(job.Id()))) {
            job.FError = false;
            job.FSave = false;
            const bool ok = FetchJob(job);
            if (ok && !Terminated())
                DecodeJob(job);
            if (!Terminated()) {
                job.FError = !ok;
                if (ok)
                    Deliver(FSendTileInfo);
                else if (FFailures)
                    FFailures->AddFailure(job.Job());
            }
        }
    } catch (...) {
        // Everything: an exception leaving the worker's loop would end the
        // process. The job is dropped (a later paint asks for it again) and
        // the next one goes on.
        WarnLimited(lcDownloads(), QStringLiteral("tile job dropped by an exception"),
            FSendTileInfo ? TileSourceForLog(*FSendTileInfo) : QString(), CurrentExceptionText());
    }
    std::unique_ptr<TTileInfo> done; // freed after the lock
    {
        std::scoped_lock guard(FQueueLock);
        done = std::move(FSendTileInfo);
        FInProgress.reset();
        FSendUrl.clear();
        setWaitForJob(FList.Count() == 0);
    }
}

bool TThreadTilePool::FetchJob(TTileInfo& job)
{
    const int64_t maxBytes = HttpDefaults().TileMaxBodyBytes.load();
    if (job.IsLocalFile() && QFileInfo(job.Url()).isFile()) {
        if (QFileInfo(job.Url()).size() > maxBytes) {
            WarnLimited(lcDownloads(), QStringLiteral("tile file refused: larger than %1 bytes").arg(maxBytes),
                TileSourceForLog(job), job.Url());
            return false;
        }
        QFile file(job.Url());
        if (file.open(QIODevice::ReadOnly))
            job.FBytes = file.readAll();
        if (!file.isOpen() || file.error() != QFileDevice::NoError) {
            WarnLimited(lcDownloads(), QStringLiteral("tile file not read"), TileSourceForLog(job),
                job.Url() + QStringLiteral(", ") + file.errorString());
            return false;
        }
    } else if (job.GetTileStream() && job.TileServer() == tsOwnerDraw) {
        const TOnMapServerTileStream provider = job.GetTileStream();
        const int32_t x = job.X();
        const int32_t y = job.Y();
        const int32_t z = job.Z();
        TMemoryStream stream;
        if (!Token().HandOver([&] { provider(stream, x, y, z); }))
            return false; // stopped: the owner is going
        if (stream.Size() == 0) {
            WarnLimited(lcDownloads(), QStringLiteral("owner-draw tile left empty by its provider"),
                TileSourceForLog(job), QStringLiteral("tile %1/%2/%3").arg(z).arg(x).arg(y));
            return false;
        }
        job.FBytes = stream.Bytes();
    } else {
        THttpOptions options;
        options.Abort = TerminatedFlag();
        options.MaxBodyBytes = maxBytes;
        // A tile has its own, shorter limit on the whole transfer: a host
        // that drips bytes just fast enough for the low-speed limit must not
        // hold one of the few tile threads for minutes.
        options.TotalTimeoutSeconds = std::max<uint32_t>(
            1, std::min(HttpDefaults().TileTotalTimeoutSeconds.load(), HttpDefaults().TotalTimeoutSeconds.load()));
        THttpResult answer = FHttp.Get(job.Url(), options);
        if (!answer.Success()) {
            // An error page is never a tile. The cause is the key of the
            // line: the status, or the refusal, or a transfer that failed
            // (whose error text varies and goes with the detail).
            if (!Terminated()) {
                const QString cause = answer.TooLarge
                    ? QStringLiteral("tile body refused: larger than %1 bytes").arg(maxBytes)
                    : answer.Ok ? QStringLiteral("tile download failed: status %1").arg(answer.Status)
                                : QStringLiteral("tile download failed: no answer");
                WarnLimited(lcDownloads(), cause, TileSourceForLog(job),
                    answer.Ok || answer.TooLarge ? RedactUrl(job.Url())
                                                 : RedactUrl(job.Url()) + QStringLiteral(", ") + answer.Error);
            }
            return false;
        }
        job.FBytes = std::move(answer.Body);
        ++FGetCount;
    }
    // A picture announcing more pixels than any tile has is refused before
    // anyone decodes it.
    if (TilePictureTooLarge(job.FBytes)) {
        WarnLimited(lcDownloads(),
            QStringLiteral("tile refused: its picture header announces a side above %1 pixels")
                .arg(PictureLimits().TileMaxPixelSide.load()),
            TileSourceForLog(job), TileAddressForLog(job));
        return false;
    }
    job.FMeasure = {};
    if (job.FJob.BodyCheck) {
        QString why;
        if (!job.FJob.BodyCheck->Measure(job.FBytes, job.FMeasure, why)) {
            WarnLimited(lcDownloads(), QStringLiteral("tile body refused by its check"), TileSourceForLog(job),
                TileAddressForLog(job) + QStringLiteral(", ") + why);
            return false;
        }
    }
    return true;
}

void TThreadTilePool::DecodeJob(TTileInfo& job)
{
    if (!job.FJob.DecodePicture)
        return;
    QString why;
    job.FPicture = DecodeTilePicture(job.FBytes, QImage(), &why);
    if (job.FPicture.isNull())
        WarnLimited(lcDownloads(), QStringLiteral("tile picture does not decode"), TileSourceForLog(job),
            TileAddressForLog(job) + QStringLiteral(", ") + why);
}

void TThreadTilePool::Deliver(std::unique_ptr<TTileInfo>& job)
{
    if (FSendList) {
        // The tile itself goes: its bytes and picture move, nothing is copied.
        // It reaches the list and the job is let go under the queue's lock,
        // so an ask finds the tile in progress or waiting in the list, never
        // its job still in progress once the owner has taken the tile (the
        // ask would then make no job and the tile would stay missing).
        std::unique_ptr<TTileInfo> refused; // a duplicate, freed after the lock
        {
            std::scoped_lock guard(FQueueLock);
            refused = FSendList->InsertFront(std::move(job));
            FInProgress.reset();
            FSendUrl.clear();
        }
        // The map's tick that takes it may sleep for want of work.
        if (!refused)
            WakeSleepingTimers();
        return;
    }
    job->FLast = Count() == 0;
    TTileInfo& tile = *job;
    Token().HandOver([this, &tile] {
        const TOnTileDelivered handler = FNotifyEvent; // the handler may replace itself
        if (handler && !Terminated())
            handler(tile);
    });
}
