// The image thread: pictures fetched by name and decoded on the worker.
#include "uqvThreadGraphics.h"

#include "qvLog.h"
#include "uqvThreadGraphics_internal.h"

#include <QFileInfo>
#include <vector>

namespace {
// Prefix of the picture names that carry their PNG data themselves.
const QString DataUriPrefix = QStringLiteral("data:image/png;base64,");
// Above this many queued names, Add drops the older half first.
constexpr int32_t MaxQueuedNames = 200;
// Where a picture comes from, as the key of its repeated warnings: a host, a
// folder, or the data texts together.
QString PictureSourceForLog(const QString& name)
{
    if (name.startsWith(DataUriPrefix))
        return QStringLiteral("data text");
    if (!name.contains(QStringLiteral("://")))
        return TileFileFolderForLog(name);
    return UrlHostForLog(name);
}
// Handlers are told after this many fetched pictures, or after each one
// once fewer than FewLeft names wait: a burst of icons makes a few repaints.
constexpr int32_t NotifyEvery = 6;
constexpr int32_t FewLeft = 5;
// The stream of a web picture is preset to this size before the GET; the
// decoders ignore unused bytes behind the picture.
constexpr int64_t PresetPictureSize = 32768;
// A failing picture costs one fetch per 5 minutes at most, as a failed
// tile does.
constexpr uint32_t FirstRetryDelayMs = 1000;
constexpr uint32_t MaxRetryDelayMs = 300000;

// A queued request: the side its picture is fitted into and, once it
// failed, its retry state.
class TGraphicRequest : public TObject {
public:
    explicit TGraphicRequest(int32_t maxSide)
        : MaxSide(maxSide)
    {
    }
    int32_t MaxSide = 0;
    int32_t Failures = 0;
    // GetTickCountMs value before which the request is not tried again.
    uint32_t NotBefore = 0;
};

const TGraphicRequest* RequestAt(TStringList& queue, int32_t i)
{
    return static_cast<const TGraphicRequest*>(queue.Objects(i));
}

// Index of the queued request of name and side, or -1.
int32_t IndexOfRequest(TStringList& queue, const QString& name, int32_t maxSide)
{
    for (int32_t i = 0; i < queue.Count(); ++i)
        if (queue.Strings(i) == name && RequestAt(queue, i)->MaxSide == maxSide)
            return i;
    return -1;
}

// Due when now has reached notBefore (on the wrapping 32-bit clock).
bool IsDue(uint32_t now, uint32_t notBefore) { return uint32_t(now - notBefore) < 0x80000000u; }

int64_t PictureCacheBudgetBytes() { return int64_t(std::max(0, PictureLimits().PictureCacheMB.load())) << 20; }

TThreadGraphicPool* gSharedGraphicPool = nullptr;
int32_t gGraphicPoolUsers = 0;
} // namespace

uint32_t GraphicRetryDelayMs(int32_t failures)
{
    if (failures < 1)
        return 0;
    uint32_t delay = FirstRetryDelayMs;
    for (int32_t i = 1; i < failures && delay < MaxRetryDelayMs; ++i)
        delay *= 2;
    return std::min(delay, MaxRetryDelayMs);
}

TThreadGraphicPool::TThreadGraphicPool(bool ACreateSuspended, uint32_t AInterval, const void* owner, TNotifyEvent Event)
    : TQVJobThread(AInterval)
{
    for (TThreadStringList* list : { &FSends, &FList }) {
        TListLock inner(*list);
        inner->setOwnsObjects(true);
        // Names are compared exactly: base64 data and file names are case-sensitive.
        inner->setCaseSensitive(true);
    }
    Attach(owner, std::move(Event));
    if (!ACreateSuspended)
        Start();
}

TThreadGraphicPool::~TThreadGraphicPool()
{
    doTermine();
    WaitFor();
    Clear();
    FCache.Clear();
}

void TThreadGraphicPool::Attach(const void* owner, TNotifyEvent Event)
{
    if (!Event)
        return;
    TListLock sends(FSends);
    for (int32_t i = 0; i < sends->Count(); ++i)
        if (static_cast<TNotifyEventGraphic*>(sends->Objects(i))->Owner == owner)
            return;
    auto* entry = new TNotifyEventGraphic;
    entry->Owner = owner;
    entry->Event = std::move(Event);
    sends->AddObject(QString(), entry);
}

void TThreadGraphicPool::Detach(const void* owner)
{
    TListLock sends(FSends);
    for (int32_t i = 0; i < sends->Count(); ++i) {
        if (static_cast<TNotifyEventGraphic*>(sends->Objects(i))->Owner == owner) {
            sends->Delete(i);
            return;
        }
    }
}

int32_t TThreadGraphicPool::AttachedCount() { return FSends.Count(); }

QImage TThreadGraphicPool::getGraphic(const QString& url_Filename, int32_t maxSide)
{
    const TPictureKey key { url_Filename, std::max(0, maxSide) };
    const uint32_t now = GetTickCountMs();
    // Looked up and queued under the queue's lock: the worker keeps a
    // picture and lets go of its request under it too, so a picture that
    // arrives meanwhile is never asked for again.
    TListLock queue(FList);
    QImage picture = FCache.Find(key, now);
    if (picture.isNull())
        Add(key.Name, key.MaxSide);
    return picture;
}

bool TThreadGraphicPool::isValid(const QString& url_Filename, int32_t maxSide) const
{
    return FCache.Contains({ url_Filename, std::max(0, maxSide) });
}

void TThreadGraphicPool::Add(const QString& Url, int32_t maxSide)
{
    maxSide = std::max(0, maxSide);
    if (Terminated())
        return;
    TListLock queue(FList);
    if (FCache.Contains({ Url, maxSide }) || IndexOfRequest(*queue, Url, maxSide) >= 0)
        return;
    const int32_t before = queue->Count();
    if (before - 1 >= MaxQueuedNames) {
        while (queue->Count() - 1 > before / 2)
            queue->Delete(queue->Count() - 1);
    }
    queue->InsertObject(0, Url, new TGraphicRequest(maxSide));
    setWaitForJob(false);
}

void TThreadGraphicPool::Remove(const QString& Url) { FCache.Remove(Url); }

int32_t TThreadGraphicPool::FailureCount(const QString& Url, int32_t maxSide)
{
    TListLock queue(FList);
    const int32_t i = IndexOfRequest(*queue, Url, std::max(0, maxSide));
    return i < 0 ? 0 : RequestAt(*queue, i)->Failures;
}

void TThreadGraphicPool::Clear() { FList.Clear(); }

QStringList TThreadGraphicPool::QueuedNames() { return ListStrings(FList); }

void TThreadGraphicPool::doTermine() { StopLoop(); }

int32_t TThreadGraphicPool::NextDueIndex(uint32_t now)
{
    TListLock queue(FList);
    for (int32_t i = 0; i < queue->Count(); ++i) {
        const TGraphicRequest* request = RequestAt(*queue, i);
        if (request->Failures == 0 || IsDue(now, request->NotBefore))
            return i;
    }
    return -1;
}

int32_t TThreadGraphicPool::FreshCount()
{
    TListLock queue(FList);
    int32_t fresh = 0;
    for (int32_t i = 0; i < queue->Count(); ++i)
        fresh += RequestAt(*queue, i)->Failures == 0 ? 1 : 0;
    return fresh;
}

void TThreadGraphicPool::JobStep()
{
    if (Terminated())
        return;
    const uint32_t now = GetTickCountMs(); // read before the lock: a test's clock is a call-out
    {
        TListLock queue(FList);
        const int32_t i = NextDueIndex(now);
        if (i < 0)
            return; // empty, or every name waits for its retry time
        FJob = { queue->Strings(i), RequestAt(*queue, i)->MaxSide };
    }
    bool ok = false;
    try {
        TMemoryStream stream;
        ok = FetchPicture(FJob.Name, stream) && !Terminated() && KeepPicture(FJob, stream.Bytes());
    } catch (...) {
        // Everything: an exception leaving the worker's loop would end the
        // process; the picture counts as failed and waits for its retry.
        qCWarning(lcDownloads) << "picture fetch failed:" << CurrentExceptionText();
        ok = false;
    }
    if (!ok) {
        JobFailed(FJob);
        return;
    }
    const int32_t left = FreshCount();
    ++FOkForSend;
    if (FOkForSend >= NotifyEvery || left < FewLeft) {
        NotifyHandlers();
        FOkForSend = 0;
    }
    TListLock queue(FList);
    setWaitForJob(queue->Count() == 0);
}

bool TThreadGraphicPool::KeepPicture(const TPictureKey& job, const QByteArray& bytes)
{
    QString why;
    const QImage picture = DecodeShapePicture(bytes, job.MaxSide, &why);
    if (picture.isNull()) {
        WarnLimited(lcDownloads(), QStringLiteral("picture does not decode"), PictureSourceForLog(job.Name),
            NameForLog(job.Name) + QStringLiteral(", ") + why);
        return false;
    }
    const uint32_t now = GetTickCountMs(); // read before the lock: a test's clock is a call-out
    const int64_t budget = PictureCacheBudgetBytes();
    {
        // Kept and its request let go in one step (see getGraphic).
        TListLock queue(FList);
        if (FCache.Insert(job, picture, budget, now)) {
            const int32_t i = IndexOfRequest(*queue, job.Name, job.MaxSide);
            if (i >= 0)
                queue->Delete(i);
            return true;
        }
    }
    // Told with no lock held: the log is a call-out.
    WarnLimited(lcDownloads(), QStringLiteral("picture not kept beside the pictures in use"),
        PictureSourceForLog(job.Name),
        QStringLiteral("%1 needs %2 bytes, %3 of %4 in use")
            .arg(NameForLog(job.Name))
            .arg(TPictureCache::PictureBytes(picture))
            .arg(FCache.Bytes())
            .arg(budget));
    return false;
}

void TThreadGraphicPool::JobFailed(const TPictureKey& job)
{
    // The request goes behind the others and waits before its next try, so
    // a picture that cannot be fetched never holds up newer ones.
    const uint32_t now = GetTickCountMs();
    int32_t failures = 0;
    {
        TListLock queue(FList);
        const int32_t i = IndexOfRequest(*queue, job.Name, job.MaxSide);
        if (i < 0)
            return; // cleared meanwhile
        std::unique_ptr<TGraphicRequest> request = TakeObject<TGraphicRequest>(*queue, i);
        ++request->Failures;
        request->NotBefore = now + GraphicRetryDelayMs(request->Failures);
        failures = request->Failures;
        queue->AddObject(job.Name, request.release());
    }
    qCDebug(lcDownloads).noquote() << "picture" << NameForLog(job.Name) << "failed" << failures << "times; next try in"
                                   << GraphicRetryDelayMs(failures) << "ms";
}

bool TThreadGraphicPool::FetchPicture(const QString& name, TMemoryStream& stream)
{
    if (name.startsWith(DataUriPrefix))
        return Base64ToStream(name.mid(DataUriPrefix.size()), stream);
    if (QFileInfo(name).isFile())
        return stream.LoadFromFile(name);
    THttpOptions options;
    options.Abort = TerminatedFlag();
    // The HEAD keeps error pages from being fetched as pictures; a server
    // that refuses the method (405, 501) still gets the GET.
    const THttpResult head = FHttp.Head(name, options);
    if (!head.Ok || (head.Status != 200 && head.Status != 405 && head.Status != 501)) {
        WarnLimited(lcDownloads(), QStringLiteral("picture refused by its HEAD answer"), UrlHostForLog(name),
            QStringLiteral("%1 status %2 %3").arg(RedactUrl(name)).arg(head.Status).arg(head.Error));
        return false;
    }
    stream.setSize(PresetPictureSize);
    stream.setPosition(0);
    const THttpResult answer = FHttp.Get(name, options);
    if (!answer.Success()) {
        WarnLimited(lcDownloads(), QStringLiteral("picture download failed"), UrlHostForLog(name),
            QStringLiteral("%1 status %2 %3")
                .arg(RedactUrl(name))
                .arg(answer.Status)
                .arg(answer.TooLarge ? QStringLiteral("body too large") : answer.Error));
        return false;
    }
    stream.Write(answer.Body);
    stream.setPosition(0);
    return true;
}

void TThreadGraphicPool::NotifyHandlers()
{
    Token().HandOver([this] {
        // Copied on the main thread, where handlers are attached and
        // detached, and called with no lock held.
        std::vector<std::pair<const void*, TNotifyEvent>> handlers;
        {
            TListLock sends(FSends);
            for (int32_t i = 0; i < sends->Count(); ++i) {
                const auto* entry = static_cast<const TNotifyEventGraphic*>(sends->Objects(i));
                handlers.emplace_back(entry->Owner, entry->Event);
            }
        }
        FNotifying = true;
        struct TEndNotify {
            bool& Flag;
            ~TEndNotify() { Flag = false; } // a handler may throw
        } endNotify { FNotifying };
        for (const auto& [owner, handler] : handlers) {
            if (Terminated())
                break;
            if (!IsAttached(owner))
                continue; // detached by a handler called before it
            handler(this);
        }
    });
}

bool TThreadGraphicPool::IsAttached(const void* owner)
{
    TListLock sends(FSends);
    for (int32_t i = 0; i < sends->Count(); ++i)
        if (static_cast<const TNotifyEventGraphic*>(sends->Objects(i))->Owner == owner)
            return true;
    return false;
}

TThreadGraphicPool* AttachGraphicPool(const void* owner, TNotifyEvent Event)
{
    if (gSharedGraphicPool == nullptr)
        gSharedGraphicPool = new TThreadGraphicPool(false, 30);
    gSharedGraphicPool->Attach(owner, std::move(Event));
    ++gGraphicPoolUsers;
    return gSharedGraphicPool;
}

void DetachGraphicPool(const void* owner)
{
    if (gSharedGraphicPool == nullptr)
        return;
    gSharedGraphicPool->Detach(owner);
    --gGraphicPoolUsers;
    if (gGraphicPoolUsers < 1)
        StopSharedGraphicPool();
}

TThreadGraphicPool* SharedGraphicPool() { return gSharedGraphicPool; }

int32_t GraphicPoolUsers() { return gGraphicPoolUsers; }

void StopSharedGraphicPool()
{
    TThreadGraphicPool* pool = gSharedGraphicPool;
    gSharedGraphicPool = nullptr;
    gGraphicPoolUsers = 0;
    if (pool == nullptr)
        return;
    pool->doTermine();
    pool->Clear();
    if (pool->Notifying()) {
        // Called from one of its handlers: the worker waits for them to
        // return, so the join comes after.
        PostToMainThread([pool] { delete pool; });
        return;
    }
    delete pool; // joins, serving events meanwhile
}
