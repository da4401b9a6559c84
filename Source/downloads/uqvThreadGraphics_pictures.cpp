// The image thread: pictures fetched by name, decoded on the main thread.
#include "uqvThreadGraphics.h"

#include "qvLog.h"
#include "uqvThreadGraphics_internal.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <vector>

namespace {
// Prefix of the picture names that carry their PNG data themselves.
const QString DataUriPrefix = QStringLiteral("data:image/png;base64,");
// Above this many queued names, Add drops the older half first.
constexpr int32_t MaxQueuedNames = 200;
// A picture's name fit for a log line: a data text is not echoed, an
// address loses its query and key-like parts.
QString PictureNameForLog(const QString& name)
{
    if (name.startsWith(DataUriPrefix))
        return QStringLiteral("<data text>");
    if (QFileInfo(name).isAbsolute() && !name.contains(QStringLiteral("://")))
        return name;
    return RedactUrl(name);
}
// Handlers are told after this many fetched pictures, or after each one
// once fewer than FewLeft names wait: a burst of icons makes a few repaints.
constexpr int32_t NotifyEvery = 6;
constexpr int32_t FewLeft = 5;
// The stream of a web picture is preset to this size before the GET; the
// decoders ignore unused bytes behind the picture.
constexpr int64_t PresetPictureSize = 32768;
constexpr uint32_t FirstRetryDelayMs = 1000;
constexpr uint32_t MaxRetryDelayMs = 60000;

// Retry state of a queued name whose fetch failed.
class TGraphicRetry : public TObject {
public:
    int32_t Failures = 0;
    // GetTickCountMs value before which the name is not tried again.
    uint32_t NotBefore = 0;
};

// Due when now has reached notBefore (on the wrapping 32-bit clock).
bool IsDue(uint32_t now, uint32_t notBefore) { return uint32_t(now - notBefore) < 0x80000000u; }

// Qt's reader with the process's allocation limit, so a small file that
// announces a huge picture is refused instead of taking gigabytes.
QImage DecodePicture(const QByteArray& data)
{
    QByteArray bytes = data; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(std::max(1, PictureLimits().PictureAllocationLimitMB.load()));
    QImage picture;
    if (!reader.read(&picture))
        return {};
    return picture;
}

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
    for (TThreadStringList* list : { &FSends, &FList, &FStreams }) {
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

QImage TThreadGraphicPool::getGraphic(const QString& url_Filename)
{
    const auto cached = FGraphics.constFind(url_Filename);
    if (cached != FGraphics.cend())
        return *cached;
    std::unique_ptr<TMemoryStream> data;
    {
        // Queueing under this lock keeps the worker from storing the data
        // between our look and the queueing (this lock before the queue's).
        TListLock waiting(FStreams);
        const int32_t i = waiting->IndexOf(url_Filename);
        if (i < 0) {
            Add(url_Filename);
            return {};
        }
        data = TakeObject<TMemoryStream>(*waiting, i);
    }
    QImage picture = DecodePicture(data->Bytes());
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        qCWarning(lcDownloads).noquote() << "picture does not decode:" << PictureNameForLog(url_Filename) << ","
                                         << data->Size() << "bytes";
        return {};
    }
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    FGraphics.insert(url_Filename, picture);
    return picture;
}

bool TThreadGraphicPool::isValid(const QString& url_Filename) const { return FGraphics.contains(url_Filename); }

void TThreadGraphicPool::Add(const QString& Url)
{
    if (_FTerminated.load() || FGraphics.contains(Url))
        return;
    TListLock queue(FList);
    if (queue->IndexOf(Url) >= 0)
        return;
    const int32_t before = queue->Count();
    if (before - 1 >= MaxQueuedNames) {
        while (queue->Count() - 1 > before / 2)
            queue->Delete(queue->Count() - 1);
    }
    queue->InsertObject(0, Url, nullptr);
    setWaitForJob(false);
}

void TThreadGraphicPool::Remove(const QString& Url) { FGraphics.remove(Url); }

void TThreadGraphicPool::Clear() { FList.Clear(); }

QStringList TThreadGraphicPool::QueuedNames() { return ListStrings(FList); }

void TThreadGraphicPool::doTermine() { StopLoop(); }

int32_t TThreadGraphicPool::NextDueIndex(uint32_t now)
{
    TListLock queue(FList);
    for (int32_t i = 0; i < queue->Count(); ++i) {
        const auto* retry = static_cast<const TGraphicRetry*>(queue->Objects(i));
        if (retry == nullptr || IsDue(now, retry->NotBefore))
            return i;
    }
    return -1;
}

int32_t TThreadGraphicPool::FreshCount()
{
    TListLock queue(FList);
    int32_t fresh = 0;
    for (int32_t i = 0; i < queue->Count(); ++i)
        fresh += queue->Objects(i) == nullptr ? 1 : 0;
    return fresh;
}

void TThreadGraphicPool::JobStep()
{
    if (_FTerminated.load())
        return;
    const uint32_t now = GetTickCountMs(); // read before the lock: a test's clock is a call-out
    {
        TListLock queue(FList);
        const int32_t i = NextDueIndex(now);
        if (i < 0)
            return; // empty, or every name waits for its retry time
        Furl = queue->Strings(i);
    }
    auto stream = std::make_unique<TMemoryStream>();
    bool ok = false;
    try {
        ok = FetchPicture(Furl, *stream);
    } catch (...) {
        // Everything: an exception leaving the worker's loop would end the
        // process; the picture counts as failed and waits for its retry.
        qCWarning(lcDownloads) << "picture fetch failed:" << CurrentExceptionText();
        ok = false;
    }
    if (!ok || _FTerminated.load()) {
        JobFailed(Furl);
        return;
    }
    stream->setPosition(0);
    {
        TListLock waiting(FStreams);
        const int32_t old = waiting->IndexOf(Furl);
        if (old >= 0)
            waiting->Delete(old);
        waiting->AddObject(Furl, stream.release());
    }
    int32_t left;
    {
        TListLock queue(FList);
        const int32_t i = queue->IndexOf(Furl);
        if (i >= 0)
            queue->Delete(i);
        left = FreshCount();
    }
    ++FOkForSend;
    if (FOkForSend >= NotifyEvery || left < FewLeft) {
        NotifyHandlers();
        FOkForSend = 0;
    }
    TListLock queue(FList);
    setWaitForJob(queue->Count() == 0);
}

void TThreadGraphicPool::JobFailed(const QString& name)
{
    // The name goes behind the others and waits before its next try, so a
    // picture that cannot be fetched never holds up newer ones.
    const uint32_t now = GetTickCountMs();
    int32_t failures = 0;
    {
        TListLock queue(FList);
        const int32_t i = queue->IndexOf(name);
        if (i < 0)
            return; // cleared meanwhile
        std::unique_ptr<TGraphicRetry> retry = TakeObject<TGraphicRetry>(*queue, i);
        if (!retry)
            retry = std::make_unique<TGraphicRetry>();
        ++retry->Failures;
        retry->NotBefore = now + GraphicRetryDelayMs(retry->Failures);
        failures = retry->Failures;
        queue->AddObject(name, retry.release());
    }
    qCWarning(lcDownloads).noquote() << "picture" << PictureNameForLog(name) << "failed" << failures
                                     << "times; next try in" << GraphicRetryDelayMs(failures) << "ms";
}

bool TThreadGraphicPool::FetchPicture(const QString& name, TMemoryStream& stream)
{
    if (name.startsWith(DataUriPrefix))
        return Base64ToStream(name.mid(DataUriPrefix.size()), stream);
    if (QFileInfo(name).isFile())
        return stream.LoadFromFile(name);
    THttpOptions options;
    options.Abort = &_FTerminated;
    // The HEAD keeps error pages from being fetched as pictures; a server
    // that refuses the method (405, 501) still gets the GET.
    const THttpResult head = FHttp.Head(name, options);
    if (!head.Ok || (head.Status != 200 && head.Status != 405 && head.Status != 501)) {
        qCWarning(lcDownloads).noquote() << "picture refused by its HEAD answer:" << RedactUrl(name) << "status"
                                         << head.Status << head.Error;
        return false;
    }
    stream.setSize(PresetPictureSize);
    stream.setPosition(0);
    const THttpResult answer = FHttp.Get(name, options);
    if (!answer.Success()) {
        qCWarning(lcDownloads).noquote() << "picture download failed:" << RedactUrl(name) << "status" << answer.Status
                                         << (answer.TooLarge ? QStringLiteral("body too large") : answer.Error);
        return false;
    }
    stream.Write(answer.Body);
    stream.setPosition(0);
    return true;
}

void TThreadGraphicPool::NotifyHandlers()
{
    RunOnMainThread(
        [this] {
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
                if (_FTerminated.load())
                    break;
                if (!IsAttached(owner))
                    continue; // detached by a handler called before it
                handler(this);
            }
        },
        &_FTerminated);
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
