// Download threads of the map: a pool of reusable memory streams, the tile
// download threads of the tile servers (which also decode tile pictures),
// and the one image thread of the process that fetches the pictures of
// shapes.
#pragma once

#include "uqvMapUtil.h"
#include "uqvThreadGraphics_provider.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Worker thread base

// A worker (TJoinableThread) running Execute. Created suspended or not;
// Start runs it once. WaitFor joins it and, on the main thread, keeps
// serving hand-overs meanwhile (the worker may be waiting for one), but no
// event of the platform. A subclass stops its loop and calls WaitFor in its
// own destructor, before its members go (the worker's own destructor, which
// stops and joins, comes after them).
class TQVThread : public TObject {
public:
    TQVThread() = default;
    ~TQVThread() override = default;
    TQVThread(const TQVThread&) = delete;
    TQVThread& operator=(const TQVThread&) = delete;

    void Start();
    void WaitFor();
    // Execute has returned (or the thread never started).
    bool Finished() const { return FThread.Finished(); }

protected:
    virtual void Execute() = 0;
    // Stopped for good: the worker's stop, also the abort flag of transfers
    // and what cancels the worker's hand-overs (Token().HandOver).
    bool Terminated() const { return FThread.StopRequested(); }
    const std::atomic<bool>* TerminatedFlag() const { return FThread.Token().Flag(); }
    const TStopToken& Token() const { return FThread.Token(); }
    void Terminate() { FThread.RequestStop(); }

private:
    TJoinableThread FThread;
};

// A worker that sleeps until work arrives, then runs one job every FInterval
// ms (at once after a job that asked no host, and before one that will ask
// none) until its queue is empty; it
// can be paused and is stopped for good.
// Subclasses give the job step and wake the worker with setWaitForJob(false).
class TQVJobThread : public TQVThread {
public:
    bool Pause() const { return FPause.load(); }
    // True holds the worker before its next job; false lets it go on.
    void setPause(bool value);
    // The worker sleeps until work arrives.
    bool WaitForJob() const { return FWaitForJob.load(); }

protected:
    explicit TQVJobThread(uint32_t AInterval)
        : FInterval(AInterval)
    {
    }
    void Execute() final;
    virtual void JobStep() = 0;
    // True when the next job will ask nothing of a host (a disk read): it
    // follows without the pause.
    virtual bool NextJobAsksNoHost() { return false; }
    // True puts the worker to sleep after its current job, false wakes it;
    // once stopped, always false.
    void setWaitForJob(bool value);
    // Stopped for good: every wait ends.
    void StopLoop();

    // FInterval: pause between jobs, ms.
    const uint32_t FInterval;
    // Set by a job step that asked nothing of a host (a disk read): the next
    // job follows without the pause, which only spaces out requests.
    bool FSkipPause = false;

private:
    TAutoResetEvent FEventJob;
    TAutoResetEvent FEventPause;
    TAutoResetEvent FEvent;
    std::atomic<bool> FWaitForJob { true };
    std::atomic<bool> FPause { false };
};

// ---------------------------------------------------------------------------
// Memory-stream pool

// Reusable memory streams shared by every thread: at most FMaxCache (25)
// are kept. Tiles no longer travel in them (a delivered tile carries its
// bytes, implicitly shared).
class TMemoryStreamFactory : public TObject {
public:
    TMemoryStreamFactory() = default;
    ~TMemoryStreamFactory() override;
    TMemoryStreamFactory(const TMemoryStreamFactory&) = delete;
    TMemoryStreamFactory& operator=(const TMemoryStreamFactory&) = delete;

    // The first pooled stream (empty, position 0), or a new one.
    std::unique_ptr<TMemoryStream> GetMemoryStream();
    // Empties the stream and keeps it while fewer than 25 are pooled, else
    // frees it. Null is ignored.
    void ReleaseMemoryStream(std::unique_ptr<TMemoryStream> value);
    // Streams pooled now.
    int32_t PooledCount();
    // Frees the pooled streams; later releases free their stream at once.
    // Called when the unit ends.
    void Close();

private:
    std::vector<std::unique_ptr<TMemoryStream>> FStreams;
    std::mutex FCritSect;
    int32_t FMaxCache = 25;
    bool FClosed = false;
};

// The process-wide pool, created when the program starts.
extern TMemoryStreamFactory* const MemoryStreamFactory;

// ---------------------------------------------------------------------------
// Tile jobs and tile download threads

// Owner-draw tile provider: writes the picture of tile (x, y, z) into
// TileStream (which arrives empty). Runs on the main thread. Left empty, the
// tile counts as failed.
using TOnMapServerTileStream = std::function<void(TMemoryStream& TileStream, int32_t x, int32_t y, int32_t z)>;

// Limits on pictures from outside, for the whole process (tests lower them).
struct TPictureLimits {
    // TileMaxPixelSide: 1024: twice the largest tile (512 pixels); a tile
    // whose header announces a wider or taller picture is refused before it
    // is decoded (a small compressed file can announce gigabytes of pixels).
    std::atomic<int32_t> TileMaxPixelSide { 1024 };
    // PictureAllocationLimitMB: 64: the most memory the decoder may take for
    // one picture of a shape (icons and images are far below it).
    std::atomic<int32_t> PictureAllocationLimitMB { 64 };
    // PictureCacheMB: 256: decoded pictures the image thread keeps, in MiB
    // of pixels (four bytes a pixel); beyond it the least recently asked go.
    // Four photos of 3,800 x 3,800 fill it; thousands of icons do not.
    std::atomic<int32_t> PictureCacheMB { 256 };
};
TPictureLimits& PictureLimits();

// True when data starts with a picture header (PNG, JPEG, ...) that announces
// a side above PictureLimits().TileMaxPixelSide. Reads the header only.
bool TilePictureTooLarge(const QByteArray& data);
// True when data, after an optional UTF-8 byte-order mark and blanks, opens
// a JSON object or array: no picture format starts so.
bool StartsAsJsonText(const QByteArray& data);

// The folder of one source in the disk cache that holds a tile file
// (<cache>/<folder>/<z>/<x>/<y>), the "host" of a warning about the file.
QString TileFileFolderForLog(const QString& path);

// Identity of a tile job: one tile of one service. Queues and the received
// list hold at most one job per identity.
struct TTileJobId {
    TTileServer Service = tsNone;
    int32_t Z = 0;
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TTileJobId&, const TTileJobId&) = default;
};
size_t qHash(const TTileJobId& id, size_t seed = 0) noexcept;

// Builds the address of a tile on the thread that fetches it, for jobs
// whose Address is left empty: asking for many tiles at once (a precharged
// box) then costs no address per tile up front. Called from any thread.
class TTileAddressBuilder {
public:
    virtual ~TTileAddressBuilder() = default;
    virtual QString Address(int32_t x, int32_t y, int32_t z) const = 0;
};

// What a tile's body check counted: a vector tile's shapes and vertices.
struct TTileMeasure {
    // Shapes: -1 when no check ran.
    int32_t Shapes = -1;
    // Vertices: the positions the shapes hold; -1 when not counted.
    int64_t Vertices = -1;
};

// Checks the bytes of a tile on the download thread, before anything caches
// or parses them (a vector tile must be a whole JSON object within the shape
// and vertex limits). Called from any thread: implementations keep no state.
class TTileBodyCheck {
public:
    virtual ~TTileBodyCheck() = default;
    // Fills what the body holds; false when it is refused (then why says why).
    virtual bool Measure(const QByteArray& body, TTileMeasure& measure, QString& why) const = 0;
    // The shapes the body holds, or -1 when it is refused.
    int32_t Check(const QByteArray& body, QString& why) const
    {
        TTileMeasure measure;
        return Measure(body, measure, why) ? measure.Shapes : -1;
    }
};

// One tile asked for: built in one place by the tile server and carried
// unchanged through a thread's queue, the download and the received list.
struct TTileJob {
    TTileServer Service = tsNone;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
    // What the thread fetches: the tile's URL, or its disk-cache file when
    // IsLocalFile.
    QString Address;
    // The tile's disk-cache file; empty without a disk cache.
    QString LocalFilename;
    // Address is the server's own disk-cache file: read as a file, never
    // fetched (an address from elsewhere is never opened as a local path).
    bool IsLocalFile = false;
    // Asked by a paint for a tile on screen (not precharging or a download).
    bool Visible = false;
    // A picture tile: the thread decodes its bytes before handing it over.
    bool DecodePicture = false;
    // Gives the address when Address is empty (built by the thread).
    std::shared_ptr<const TTileAddressBuilder> AddressBuilder;
    // Checks the fetched bytes (downloaded or read from the disk cache);
    // null: none.
    std::shared_ptr<const TTileBodyCheck> BodyCheck;
    TTileJobId Id() const { return { Service, Z, X, Y }; }
    // Address, or the one AddressBuilder gives when it is empty.
    QString ResolvedAddress() const
    {
        return Address.isEmpty() && AddressBuilder ? AddressBuilder->Address(X, Y, Z) : Address;
    }
};

// One tile job or one delivered tile.
//
// Life of a job: queued (owned by the thread's queue) -> in progress (owned
// by the worker) -> fetched (its bytes set; a picture job's bytes decoded on
// the worker into Picture) -> delivered (the same object moves into the
// owner's received list, or is handed by reference to the typed delivery
// event on the main thread) or failed (its job recorded as a failure for
// the owner) -> freed. Bytes and picture are implicitly shared: nothing is
// copied on the way.
class TTileInfo {
public:
    TTileInfo() = default;
    TTileInfo(TTileJob job, TOnMapServerTileStream getTileStream);
    TTileInfo(const TTileInfo&) = delete;
    TTileInfo& operator=(const TTileInfo&) = delete;
    // Moves the job, its flags, bytes and picture.
    TTileInfo(TTileInfo&& other) noexcept;
    TTileInfo& operator=(TTileInfo&& other) noexcept;

    const TTileJob& Job() const { return FJob; }
    TTileJobId Id() const { return FJob.Id(); }
    // Disk-cache file name the server gave with the request.
    const QString& LocalFilename() const { return FJob.LocalFilename; }
    // URL of the tile, or the path of a local file to read (IsLocalFile).
    const QString& Url() const { return FJob.Address; }
    bool IsLocalFile() const { return FJob.IsLocalFile; }
    TTileServer TileServer() const { return FJob.Service; }
    int32_t X() const { return FJob.X; }
    int32_t Y() const { return FJob.Y; }
    int32_t Z() const { return FJob.Z; }
    // Error: the job failed.
    bool Error() const { return FError; }
    void setError(bool value) { FError = value; }
    // The tile's data as fetched (the body, the file, or what the owner-draw
    // provider wrote); empty until fetched.
    const QByteArray& Bytes() const { return FBytes; }
    void setBytes(QByteArray value) { FBytes = std::move(value); }
    // Decoded: a picture job's bitmap, decoded on the download thread; null
    // for other jobs and for bytes that do not decode (see Undecodable).
    const QImage& Picture() const { return FPicture; }
    void setPicture(QImage value) { FPicture = std::move(value); }
    // Undecodable: the job asked for a picture and its bytes gave none (cut
    // off, damaged, not a picture).
    bool Undecodable() const { return FJob.DecodePicture && FPicture.isNull(); }
    // Measure: what the job's body check counted (a vector tile's shapes
    // and vertices); -1 each when no check ran.
    const TTileMeasure& Measure() const { return FMeasure; }
    const TOnMapServerTileStream& GetTileStream() const { return FGetTileStream; }
    // Last: the queue was empty when this tile was delivered by the delivery event.
    bool Last() const { return FLast; }
    // Save: a flag for the owner; the worker sets it false for every job.
    bool Save() const { return FSave; }
    void setSave(bool value) { FSave = value; }

private:
    friend class TThreadTilePool;
    TTileJob FJob;
    bool FError = false;
    QByteArray FBytes;
    QImage FPicture;
    TTileMeasure FMeasure;
    TOnMapServerTileStream FGetTileStream;
    bool FLast = false;
    bool FSave = false;
};

// A delivered tile handed to its owner on the main thread (servers without a
// received list). The tile belongs to the worker: the handler copies what it
// keeps (bytes and picture are shared, not copied).
using TOnTileDelivered = std::function<void(TTileInfo& tile)>;

// Decodes a tile picture (PNG or JPEG, format read from its bytes) into a
// bitmap in Format_ARGB32_Premultiplied or Format_RGB32; null when it does
// not decode, is cut short, or announces a side above
// PictureLimits().TileMaxPixelSide (then why, when given, says why). Reuses
// reuse's memory when it fits. Any thread: the download threads decode, so
// the main thread only stores.
QImage DecodeTilePicture(const QByteArray& data, QImage reuse = QImage(), QString* why = nullptr);
// Pictures DecodeTilePicture has decoded in the process (for tests and
// statistics: a refused picture is never decoded).
int64_t TileDecodeCount();

// An ordered list of tile jobs found by identity through a hash index:
// insertion at either end, exchange with the front, removal at either end or
// by identity, all without walking the list. Not locked: its owner locks.
//
// The jobs are kept by value in one array of slots linked both ways by slot
// number, with freed slots reused, and the index maps an identity to its
// slot: queueing a job costs no allocation of its own (a precharged box
// queues tens of thousands at once). A job becomes a TTileInfo of its own
// only when it is taken out.
class TTileJobQueue {
public:
    TTileJobQueue() = default;
    TTileJobQueue(const TTileJobQueue&) = delete;
    TTileJobQueue& operator=(const TTileJobQueue&) = delete;
    TTileJobQueue(TTileJobQueue&&) noexcept = default;
    TTileJobQueue& operator=(TTileJobQueue&&) noexcept = default;

    int32_t Count() const { return FCount; }
    bool Contains(const TTileJobId& id) const { return FindBucket(id, IdHash(id)) != NoSlot; }
    // Room for count jobs in the slots and the index.
    void Reserve(int32_t count);
    // Adds a job at the front or the end; false (and the job is freed) when
    // a job of that identity is listed already.
    bool PushFront(std::unique_ptr<TTileInfo> job);
    bool PushBack(std::unique_ptr<TTileInfo> job);
    // The same for a job not yet made into a TTileInfo: nothing is built
    // when its identity is listed already.
    bool EmplaceFront(TTileJob job, const TOnMapServerTileStream& getTileStream);
    bool EmplaceBack(TTileJob job, const TOnMapServerTileStream& getTileStream);
    // Appends many jobs in their order, each unless its identity is listed
    // or is skip (the job in progress); returns how many were added. The
    // index is sized once and looked ahead into while the jobs go in.
    int32_t AppendAll(std::vector<TTileJob>&& jobs, const TOnMapServerTileStream& getTileStream,
        const std::optional<TTileJobId>& skip);
    // The job of id changes places with the front job; false when absent.
    bool ExchangeWithFront(const TTileJobId& id);
    // The front job, left in place; null when empty.
    const TTileInfo* Front() const;
    // Null when empty or absent.
    std::unique_ptr<TTileInfo> TakeFront();
    std::unique_ptr<TTileInfo> TakeBack();
    std::unique_ptr<TTileInfo> Take(const TTileJobId& id);
    // Exchanges the contents of two queues: an owner empties its queue into
    // a local one under its lock and lets the jobs go after unlocking.
    void Swap(TTileJobQueue& other) noexcept;
    // Addresses of the jobs, front first (built for jobs that defer theirs).
    QStringList Addresses() const;

private:
    static constexpr int32_t NoSlot = -1;
    struct TSlot {
        // The job is built in its slot (no TTileInfo moved in).
        template <typename... Args>
        explicit TSlot(std::in_place_t, Args&&... args)
            : Info(std::forward<Args>(args)...)
        {
        }
        TTileInfo Info;
        int32_t Prev = NoSlot;
        int32_t Next = NoSlot;
    };
    // One entry of the index: the identity's hash and its slot (NoSlot:
    // empty). The identity itself is read from the slot.
    struct TBucket {
        uint32_t Hash = 0;
        int32_t Slot = NoSlot;
    };
    static uint32_t IdHash(const TTileJobId& id);
    // The bucket of id, or NoSlot.
    int32_t FindBucket(const TTileJobId& id, uint32_t hash) const;
    // Room in the index for count identities at most half full.
    void GrowIndex(int32_t count);
    void RemoveBucket(int32_t bucket);
    // Lists a job built from args at the front or the end unless id is
    // listed (then nothing is built).
    template <typename... Args> bool Insert(const TTileJobId& id, bool atFront, Args&&... args);
    // The same with the index already roomy enough and the hash given.
    template <typename... Args> bool InsertHashed(const TTileJobId& id, uint32_t hash, bool atFront, Args&&... args);
    std::unique_ptr<TTileInfo> TakeAt(int32_t slot, int32_t bucket);
    void Unlink(int32_t slot);

    // The slots (listed and free), the first and last listed, the first
    // free one (free slots are chained through Next).
    std::vector<TSlot> FSlots;
    int32_t FHead = NoSlot;
    int32_t FTail = NoSlot;
    int32_t FFree = NoSlot;
    int32_t FCount = 0;
    // Where each identity stands: open addressing with linear probing over
    // a power-of-two table kept at most half full; a removal shifts the
    // entries behind it back, so no deleted marks build up.
    std::vector<TBucket> FBuckets;
};

// The owner's list of tiles the threads delivered, newest first, and the
// jobs that failed since the owner last looked. Any thread.
class TTileReceivedList {
public:
    int32_t Count();
    bool Contains(const TTileJobId& id);
    // Inserts a delivered tile at the front unless one of that identity
    // waits; then the tile is handed back, for the caller to free outside
    // its locks. Wakes no timer: the caller does, holding no lock.
    [[nodiscard]] std::unique_ptr<TTileInfo> InsertFront(std::unique_ptr<TTileInfo> tile);
    std::unique_ptr<TTileInfo> TakeFront();
    std::unique_ptr<TTileInfo> Take(const TTileJobId& id);
    // The waiting tile fetched from address, null when none.
    std::unique_ptr<TTileInfo> TakeByAddress(const QString& address);
    // Frees every waiting tile (outside the lock) and forgets the failures.
    void Clear();
    // Addresses of the waiting tiles, front first.
    QStringList Addresses();

    // A job failed (error status, transfer failure, refused body or header).
    void AddFailure(const TTileJob& job);
    bool HasFailures() const { return FHasFailures.load(); }
    std::vector<TTileJob> TakeFailures();

private:
    std::unique_ptr<TTileInfo> Forget(std::unique_ptr<TTileInfo> tile);

    std::mutex FLock;
    TTileJobQueue FTiles;
    // Address -> identity of the waiting tiles.
    QHash<QString, TTileJobId> FByAddress;
    std::vector<TTileJob> FFailures;
    // Failures are waiting: lets the owner skip the lock on every paint.
    std::atomic<bool> FHasFailures { false };
};

// A worker thread with a queue of tile jobs, newest first: it reads a tile
// from a file of the disk cache, asks an owner-draw provider on the main
// thread, or downloads it over HTTP (success only on status 200, bodies up
// to HttpDefaults().TileMaxBodyBytes, a picture header within
// PictureLimits().TileMaxPixelSide), decodes a picture job's bytes
// (DecodeTilePicture) and hands the tile itself to its owner: moved to the
// front of the owner's received list, or, without one, passed to the
// delivery event on the main thread. A failed job is recorded in the failure
// list when one is given; a picture that does not decode is delivered marked
// Undecodable, so the owner reports it and deletes a damaged disk file.
//
// States of the worker: asleep (FWaitForJob: until work arrives) -> running
// (one job per FInterval ms) -> paused (Pause) -> stopped (doTermine, for
// good). A new tile asked by `get` on an empty queue leaves a sleeping worker
// asleep; the next `get` of a queued tile, any `add`, or an overflowing queue
// wakes it. The queue keeps at most 100 jobs: the 101st cuts it back to the
// 51 newest. Jobs are found by identity (service and tile) through a hash.
//
// The thread keeps one HTTP client for its life, so its downloads reuse one
// connection per host.
//
// Threads: every method but the worker's loop belongs to the owner's thread
// (the main thread). The queue and the job in progress are read only under
// the queue's lock; the received list only under its own. The one nesting:
// the worker hands a tile to the received list and lets go of its job under
// the queue's lock (queue, then list; never the other way). Stopping aborts
// a running transfer and cancels a pending hand-over to the main thread, so
// the destructor returns promptly even with stalled downloads.
class TThreadTilePool : public TQVJobThread {
public:
    TThreadTilePool(bool ACreateSuspended, uint32_t AInterval, TOnTileDelivered Event, TTileReceivedList* SendList,
        TTileReceivedList* Failures = nullptr);
    ~TThreadTilePool() override;

    // Asks for a tile. True when it needs no new job: stopped, in progress,
    // delivered and waiting in the received list, or queued (then moved to
    // the front). False when a job was created (at the front).
    bool get(const TTileJob& job, const TOnMapServerTileStream& FGetTileStream = {});
    // Appends a job unless stopped, in progress or queued; wakes the worker.
    void add(const TTileJob& job, const TOnMapServerTileStream& FGetTileStream = {});
    // The same for many jobs, in their order, under one lock and one wake-up.
    void add(std::vector<TTileJob> jobs, const TOnMapServerTileStream& FGetTileStream = {});
    // In progress or queued (a queued tile moves to the front).
    bool isPending(const TTileJobId& id);
    // Moves a queued tile to the front.
    void PriorityTile(const TTileJobId& id);
    // Frees every queued job.
    void Clear();
    // Queued jobs.
    int32_t Count();
    // Stops for good: the queue is emptied, every wait ends, a running
    // transfer is aborted and a pending hand-over cancelled.
    void doTermine();
    // Delivery handler used without a received list; runs on the main thread.
    const TOnTileDelivered& NotifyEvent() const { return FNotifyEvent; }
    void setNotifyEvent(TOnTileDelivered value) { FNotifyEvent = std::move(value); }
    // Successful HTTP downloads.
    int32_t GetCount() const { return FGetCount.load(); }
    // Queued addresses, front first (for owners and tests).
    QStringList QueuedUrls();
    // The address of the job in progress; empty between jobs.
    QString InProgressUrl();

protected:
    void JobStep() override;
    bool NextJobAsksNoHost() override;

private:
    // Fetches the job's bytes into it; false (logged with its cause) when
    // the job failed or its bytes are refused.
    bool FetchJob(TTileInfo& job);
    // Decodes a picture job's bytes (worker).
    static void DecodeJob(TTileInfo& job);
    // Hands the tile over; takes it from job when it goes to the received list.
    void Deliver(std::unique_ptr<TTileInfo>& job);
    bool InProgress(const TTileJobId& id) const { return FInProgress && *FInProgress == id; }

    std::atomic<int32_t> FGetCount { 0 };
    TOnTileDelivered FNotifyEvent;
    // FQueueLock guards FList, FInProgress and FSendUrl.
    std::mutex FQueueLock;
    TTileJobQueue FList;
    // The job in progress (worker only) and, under FQueueLock, its identity
    // and address.
    std::unique_ptr<TTileInfo> FSendTileInfo;
    std::optional<TTileJobId> FInProgress;
    QString FSendUrl;
    TTileReceivedList* FSendList;
    TTileReceivedList* FFailures;
    // The thread's own connection (worker only).
    THttpClient FHttp;
};

// ---------------------------------------------------------------------------
// Image thread and picture cache

// One attached handler of the image thread; Owner identifies it.
class TNotifyEventGraphic : public TObject {
public:
    const void* Owner = nullptr;
    TNotifyEvent Event;
};

// Delay before a picture that failed (not fetched, refused by the decoder,
// no room in the cache) is tried again: 1 s after the first failure,
// doubling up to 5 min, as for a failed tile. Failures below 1 give 0.
uint32_t GraphicRetryDelayMs(int32_t failures);

// Decodes a picture of a shape (any format Qt reads, told by its content)
// into Format_ARGB32_Premultiplied, within PictureLimits().
// PictureAllocationLimitMB. maxSide above 0 scales it while decoding to fit
// a square of that side, keeping its proportions (a JPEG is then decoded
// small, never whole); a smaller picture keeps its size. Null when it does
// not decode (then why, when given, says why). Any thread.
QImage DecodeShapePicture(const QByteArray& data, int32_t maxSide = 0, QString* why = nullptr);

// A decoded picture's place in the picture cache: its name and the side it
// was fitted into (0: its own size).
struct TPictureKey {
    QString Name;
    int32_t MaxSide = 0;
    friend bool operator==(const TPictureKey&, const TPictureKey&) = default;
};
size_t qHash(const TPictureKey& key, size_t seed = 0) noexcept;

// Decoded pictures bounded by their bytes, least recently asked out. A
// picture asked within InUseMs is on screen, and one a shape still holds
// would free nothing: neither is let go for a newcomer, which is refused
// instead when nothing else makes room (and waits out a failure's delay),
// so a view needing more than the budget does not fetch and decode in a
// loop.
// Any thread: one lock of its own, taken last.
class TPictureCache {
public:
    // InUseMs: 2000: a map at rest paints on change only; two seconds
    // cover the paints of one movement.
    static constexpr uint32_t InUseMs = 2000;

    // The picture of key, marked as asked at now; null when not kept.
    QImage Find(const TPictureKey& key, uint32_t now);
    bool Contains(const TPictureKey& key) const;
    // Keeps picture under key (replacing an older one), letting go of the
    // least recently asked pictures not in use until it fits within
    // budgetBytes; false (nothing let go) when it cannot fit so.
    bool Insert(const TPictureKey& key, const QImage& picture, int64_t budgetBytes, uint32_t now);
    // Forgets every picture of the name, whatever its side.
    void Remove(const QString& name);
    void Clear();
    int64_t Bytes() const;
    int32_t Count() const;
    // Decoded bytes of a picture as the cache counts them.
    static int64_t PictureBytes(const QImage& picture) { return int64_t(picture.sizeInBytes()); }

private:
    struct TEntry {
        TPictureKey Key;
        QImage Picture;
        uint32_t LastAsked = 0;
    };
    void Drop(std::list<TEntry>::iterator entry);

    mutable std::mutex FLock;
    // Most recently asked first.
    std::list<TEntry> FOrder;
    QHash<TPictureKey, std::list<TEntry>::iterator> FIndex;
    int64_t FBytes = 0;
};

// Pictures the picture caches of the process let go to make room: a holder
// of a picture (a marker) checks its picture again when this moved.
uint32_t PictureCacheEvictions();

// The one image thread of the process: fetches pictures by name (a file, an
// http/https address, or a "data:image/png;base64," text), newest request
// first, decodes them itself and keeps them in a cache bounded by
// PictureLimits().PictureCacheMB of decoded pixels.
//
// Life of a request (a name and the side it is fitted into, 0 for its own
// size): queued (Add) -> fetched and decoded by the worker -> kept in the
// cache (attached handlers told on the main thread) -> asked by getGraphic
// -> let go as least recently asked, or removed (Remove); asked again, it is
// fetched again by the normal road (a file or data text is read again, a
// web picture downloaded again: encoded bytes are not kept). A request that
// fails (not fetched, refused by the decoder, no room beside the pictures in
// use) moves behind the others and is held back (GraphicRetryDelayMs, by
// GetTickCountMs), so it never delays newer names and never loops.
//
// Threads: Add, Remove, isValid, getGraphic, Attach, Detach and Clear belong
// to the main thread; the cache has its own lock, taken inside the queue's.
// The worker tells the handlers by one synchronous hand-over holding no lock
// of the pool; stopping cancels it, aborts a running transfer, and the
// destructor joins while serving events.
class TThreadGraphicPool : public TQVJobThread, public TQVPictureProvider {
public:
    // A null Event attaches nothing (owner is its identity, see Attach).
    TThreadGraphicPool(bool ACreateSuspended, uint32_t AInterval, const void* owner = nullptr, TNotifyEvent Event = {});
    ~TThreadGraphicPool() override;

    // Attaches a handler of owner, called with the pool as sender when
    // pictures arrived. Ignored when Event is empty or owner already has one.
    void Attach(const void* owner, TNotifyEvent Event);
    // Removes the handler of owner; nothing when there is none.
    void Detach(const void* owner);
    int32_t AttachedCount();

    QImage getGraphic(const QString& url_Filename) override { return getGraphic(url_Filename, 0); }
    bool isValid(const QString& url_Filename) const override { return isValid(url_Filename, 0); }
    // The same for the picture fitted into a square of maxSide (0: its own
    // size), for a caller that draws it no larger.
    QImage getGraphic(const QString& url_Filename, int32_t maxSide);
    bool isValid(const QString& url_Filename, int32_t maxSide) const;
    // Queues a name (front) unless stopped, queued or decoded already. Above
    // 200 queued names the older half is dropped first.
    void Add(const QString& Url, int32_t maxSide = 0);
    // Forgets the decoded pictures of a name.
    void Remove(const QString& Url);
    // Decoded pictures kept, and their bytes.
    int32_t CachedCount() const { return FCache.Count(); }
    int64_t CachedBytes() const { return FCache.Bytes(); }
    // Failures of a queued request so far (0 when none or not queued).
    int32_t FailureCount(const QString& Url, int32_t maxSide = 0);
    // Empties the queue.
    void Clear();
    // Queued names, front first (for tests).
    QStringList QueuedNames();
    // Stops for good: every wait ends, a running transfer is aborted, a
    // pending hand-over is cancelled.
    void doTermine();
    // The attached handlers are being called (main thread). The pool must
    // not be freed from inside a handler: the worker waits for it to return.
    bool Notifying() const { return FNotifying; }

protected:
    void JobStep() override;

private:
    bool IsAttached(const void* owner);
    bool FetchPicture(const QString& name, TMemoryStream& stream);
    // Decodes the fetched bytes of the job and keeps the picture; false
    // (logged with its cause) when refused.
    bool KeepPicture(const TPictureKey& job, const QByteArray& bytes);
    void NotifyHandlers();
    void JobFailed(const TPictureKey& job);
    // Index of the first queued name that may be fetched now, or -1.
    int32_t NextDueIndex(uint32_t now);
    // Queued names that have not failed yet.
    int32_t FreshCount();

    // FOkForSend: pictures fetched since the handlers were last told (worker only).
    int32_t FOkForSend = 0;
    // Attached handlers (owned TNotifyEventGraphic objects).
    TThreadStringList FSends;
    // Requests waiting to be fetched, first next: text = name, object = its
    // side and retry state (owned).
    TThreadStringList FList;
    // Decoded pictures, bounded by their bytes.
    TPictureCache FCache;
    // The current job (worker only).
    TPictureKey FJob;
    // FNotifying: the handlers are being called (main thread only).
    bool FNotifying = false;
    // The thread's own connection (worker only).
    THttpClient FHttp;
};

// The shared image thread: created by the first attach (interval 30 ms),
// stopped and freed when the last user detaches (when that happens inside
// one of its handlers, it is freed once the handlers have run). Main thread
// only.
TThreadGraphicPool* AttachGraphicPool(const void* owner, TNotifyEvent Event);
void DetachGraphicPool(const void* owner);
// The shared image thread, or null.
TThreadGraphicPool* SharedGraphicPool();
// Users counted by AttachGraphicPool and DetachGraphicPool.
int32_t GraphicPoolUsers();
