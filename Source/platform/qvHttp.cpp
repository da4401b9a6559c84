#include "qvHttp.h"
#include "qvLog.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <new>

const char* const QVUserAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0; MAAU)";

namespace {
std::mutex gUserAgentLock;
QString& UserAgentText()
{
    static QString text = QString::fromLatin1(QVUserAgent);
    return text;
}
} // namespace

void setHttpUserAgent(const QString& value)
{
    std::scoped_lock guard(gUserAgentLock);
    UserAgentText() = value;
}

QString HttpUserAgent()
{
    std::scoped_lock guard(gUserAgentLock);
    return UserAgentText();
}

THttpDefaults& HttpDefaults()
{
    static THttpDefaults defaults;
    return defaults;
}

bool IsHttpAddress(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

namespace {
// libcurl is opened at the first transfer, not linked: with its TLS, Kerberos
// and LDAP libraries it costs a start-up of the program some 25 ms of
// loading and initialising, paid even when every tile comes from the disk
// cache. The functions used are looked up once.
struct TCurlApi {
    bool Loaded = false;
    QString Error;
    CURLcode (*GlobalInit)(long) = nullptr;
    CURL* (*EasyInit)() = nullptr;
    void (*EasyCleanup)(CURL*) = nullptr;
    void (*EasyReset)(CURL*) = nullptr;
    CURLcode (*EasySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*EasyStrerror)(CURLcode) = nullptr;
    CURLM* (*MultiInit)() = nullptr;
    CURLMcode (*MultiCleanup)(CURLM*) = nullptr;
    CURLMcode (*MultiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*MultiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*MultiPerform)(CURLM*, int*) = nullptr;
    CURLMcode (*MultiPoll)(CURLM*, curl_waitfd*, unsigned int, int, int*) = nullptr;
    CURLMsg* (*MultiInfoRead)(CURLM*, int*) = nullptr;
    const char* (*MultiStrerror)(CURLMcode) = nullptr;
};

template <typename F> bool LookUp(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

TCurlApi LoadCurl()
{
    TCurlApi api;
    void* library = nullptr;
    // The name of each build of libcurl 7 and 8 on Linux (the plain name
    // comes with the development files only).
    for (const char* name : { "libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so" })
        if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr)
            break;
    if (library == nullptr) {
        api.Error = QString::fromLocal8Bit(dlerror());
        return api;
    }
    // Kept open for the process's life: handles live until their owners go.
    api.Loaded = LookUp(library, "curl_global_init", api.GlobalInit) && LookUp(library, "curl_easy_init", api.EasyInit)
        && LookUp(library, "curl_easy_cleanup", api.EasyCleanup) && LookUp(library, "curl_easy_reset", api.EasyReset)
        && LookUp(library, "curl_easy_setopt", api.EasySetopt) && LookUp(library, "curl_easy_getinfo", api.EasyGetinfo)
        && LookUp(library, "curl_easy_strerror", api.EasyStrerror) && LookUp(library, "curl_multi_init", api.MultiInit)
        && LookUp(library, "curl_multi_cleanup", api.MultiCleanup)
        && LookUp(library, "curl_multi_add_handle", api.MultiAddHandle)
        && LookUp(library, "curl_multi_remove_handle", api.MultiRemoveHandle)
        && LookUp(library, "curl_multi_perform", api.MultiPerform) && LookUp(library, "curl_multi_poll", api.MultiPoll)
        && LookUp(library, "curl_multi_info_read", api.MultiInfoRead)
        && LookUp(library, "curl_multi_strerror", api.MultiStrerror);
    if (!api.Loaded)
        api.Error = QStringLiteral("libcurl lacks a function we call");
    else
        api.GlobalInit(CURL_GLOBAL_DEFAULT);
    return api;
}

// The loaded library; Loaded false (logged once with its cause) when it
// could not be opened.
const TCurlApi& Curl()
{
    static const TCurlApi api = [] {
        TCurlApi loaded = LoadCurl();
        if (!loaded.Loaded)
            qCWarning(lcPlatform) << "no HTTP client: libcurl not loaded:" << loaded.Error;
        return loaded;
    }();
    return api;
}

// A new easy handle, null when libcurl is missing.
CURL* NewHandle()
{
    const TCurlApi& curl = Curl();
    return curl.Loaded ? curl.EasyInit() : nullptr;
}

// A new multi handle (it drives one transfer at a time and keeps the
// connections for the next), null when libcurl is missing.
CURLM* NewMulti()
{
    const TCurlApi& curl = Curl();
    return curl.Loaded ? curl.MultiInit() : nullptr;
}

// AbortPollMs: 50: the longest a transfer waiting on a silent host sleeps
// before it looks at its owner's stop flag again. libcurl's own progress
// callback comes about once a second while nothing arrives, far too late for
// an owner that is going away; a wake-up every 50 ms costs nothing
// measurable, and data arriving wakes the wait at once.
constexpr int AbortPollMs = 50;

struct TTransfer {
    QByteArray* Body;
    int64_t Max;
    bool TooLarge = false;
    const std::atomic<bool>* Abort;
    // The body could not grow: the transfer was cut off.
    bool OutOfMemory = false;
};

// C callbacks: no exception may leave them.
size_t writeBody(char* data, size_t size, size_t count, void* user) noexcept
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    if (t->Body->size() + static_cast<int64_t>(n) > t->Max) {
        t->TooLarge = true;
        return 0;
    }
    try {
        t->Body->append(data, static_cast<qsizetype>(n));
    } catch (const std::bad_alloc&) {
        // Out of memory for the body: the transfer fails instead (logged
        // once it has ended; nothing is logged inside a C callback).
        t->OutOfMemory = true;
        return 0;
    }
    return n;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    auto* t = static_cast<TTransfer*>(user);
    return (t->Abort && t->Abort->load()) ? 1 : 0;
}

// Runs the transfer set up on curl through multi until it ends or abort
// turns true (then CURLE_ABORTED_BY_CALLBACK): the wait for the host is
// sliced into AbortPollMs, so a stop is seen within that time even while no
// byte arrives. No busy loop: each slice sleeps in poll until data, one of
// libcurl's timers or the slice's end.
CURLcode drive(CURL* curl, CURLM* multi, const std::atomic<bool>* abort)
{
    const TCurlApi& api = Curl();
    CURLMcode failure = api.MultiAddHandle(multi, curl);
    if (failure != CURLM_OK) {
        qCWarning(lcPlatform) << "transfer not started:" << api.MultiStrerror(failure);
        return CURLE_FAILED_INIT;
    }
    CURLcode code = CURLE_OK;
    bool ended = false;
    for (;;) {
        int running = 0;
        failure = api.MultiPerform(multi, &running);
        if (failure != CURLM_OK || running == 0)
            break;
        if (abort && abort->load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            ended = true;
            break;
        }
        failure = api.MultiPoll(multi, nullptr, 0, AbortPollMs, nullptr);
        if (failure != CURLM_OK)
            break;
    }
    int left = 0;
    while (CURLMsg* message = api.MultiInfoRead(multi, &left))
        if (!ended && message->msg == CURLMSG_DONE && message->easy_handle == curl) {
            code = message->data.result;
            ended = true;
        }
    if (!ended) {
        qCWarning(lcPlatform) << "transfer broken off:" << api.MultiStrerror(failure);
        code = CURLE_RECV_ERROR;
    }
    // The connection stays in multi's cache for the next transfer, unless
    // the transfer was cut off in the middle.
    api.MultiRemoveHandle(multi, curl);
    return code;
}

// One transfer on curl, an easy handle that may have served earlier
// transfers: every option is set again, while the handle's connection cache
// survives, so a later request to the same host reuses the connection.
THttpResult perform(CURL* curl, CURLM* multi, const QString& url, const THttpOptions& options, bool head)
{
    THttpResult result;
    if (!IsHttpAddress(url)) {
        result.Error = QStringLiteral("not an http or https address");
        return result;
    }
    if (options.Abort && options.Abort->load()) {
        result.Error = QStringLiteral("aborted");
        return result;
    }
    Curl().EasyReset(curl);
    const QByteArray address = url.toUtf8();
    TTransfer transfer { &result.Body, options.MaxBodyBytes, false, options.Abort };
    const THttpOptions defaults;
    const uint32_t connectMs = options.ConnectTimeoutMs != defaults.ConnectTimeoutMs
        ? options.ConnectTimeoutMs
        : HttpDefaults().ConnectTimeoutMs.load();
    const uint32_t lowSpeed = options.LowSpeedSeconds != defaults.LowSpeedSeconds
        ? options.LowSpeedSeconds
        : HttpDefaults().LowSpeedSeconds.load();
    const uint32_t total = options.TotalTimeoutSeconds != defaults.TotalTimeoutSeconds
        ? options.TotalTimeoutSeconds
        : HttpDefaults().TotalTimeoutSeconds.load();

    Curl().EasySetopt(curl, CURLOPT_URL, address.constData());
    const QByteArray userAgent = HttpUserAgent().toUtf8();
    Curl().EasySetopt(curl, CURLOPT_USERAGENT, userAgent.constData());
    Curl().EasySetopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    Curl().EasySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().EasySetopt(curl, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
    Curl().EasySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().EasySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    Curl().EasySetopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    Curl().EasySetopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    Curl().EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().EasySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
    Curl().EasySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().EasySetopt(curl, CURLOPT_LOW_SPEED_TIME, long(lowSpeed));
    const uint32_t totalMs = HttpDefaults().TotalTimeoutMs.load();
    if (totalMs > 0 && uint64_t(totalMs) < uint64_t(total) * 1000)
        Curl().EasySetopt(curl, CURLOPT_TIMEOUT_MS, long(totalMs));
    else
        Curl().EasySetopt(curl, CURLOPT_TIMEOUT, long(total));
    Curl().EasySetopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    Curl().EasySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    Curl().EasySetopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    Curl().EasySetopt(curl, CURLOPT_XFERINFODATA, &transfer);
    Curl().EasySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (head)
        Curl().EasySetopt(curl, CURLOPT_NOBODY, 1L);

    const CURLcode code = drive(curl, multi, options.Abort);
    long status = 0;
    Curl().EasyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);

    result.Status = static_cast<int32_t>(status);
    if (code == CURLE_OK) {
        result.Ok = true;
    } else {
        result.Body.clear();
        result.TooLarge = transfer.TooLarge;
        result.Error
            = transfer.TooLarge ? QStringLiteral("answer too large") : QString::fromUtf8(Curl().EasyStrerror(code));
        if (code == CURLE_ABORTED_BY_CALLBACK && !transfer.TooLarge)
            result.Error = QStringLiteral("aborted");
        if (transfer.OutOfMemory) {
            result.Error = QStringLiteral("out of memory for the answer");
            qCWarning(lcPlatform) << "transfer cut off: out of memory for the answer";
        }
    }
    return result;
}
// A one-off transfer on handles of its own.
THttpResult performOnce(const QString& url, const THttpOptions& options, bool head)
{
    CURL* curl = NewHandle();
    CURLM* multi = curl ? NewMulti() : nullptr;
    THttpResult result;
    if (multi)
        result = perform(curl, multi, url, options, head);
    else
        result.Error = QStringLiteral("no HTTP client");
    if (multi)
        Curl().MultiCleanup(multi);
    if (curl)
        Curl().EasyCleanup(curl);
    return result;
}
} // namespace

THttpResult HttpGet(const QString& url, const THttpOptions& options) { return performOnce(url, options, options.Head); }

THttpResult HttpHead(const QString& url, const THttpOptions& options) { return performOnce(url, options, true); }

namespace {
// FHandle of a THttpClient: the easy handle and the multi handle that
// drives its transfers and keeps their connections for the next.
struct TClientHandles {
    CURL* Easy = nullptr;
    CURLM* Multi = nullptr;
};
} // namespace

THttpClient::~THttpClient()
{
    auto* handles = static_cast<TClientHandles*>(FHandle);
    if (!handles)
        return;
    if (handles->Multi)
        Curl().MultiCleanup(handles->Multi);
    if (handles->Easy)
        Curl().EasyCleanup(handles->Easy);
    delete handles;
}

THttpResult THttpClient::Get(const QString& url, const THttpOptions& options)
{
    if (!FHandle) {
        auto handles = std::make_unique<TClientHandles>();
        handles->Easy = NewHandle();
        handles->Multi = handles->Easy ? NewMulti() : nullptr;
        if (!handles->Multi) {
            if (handles->Easy)
                Curl().EasyCleanup(handles->Easy);
            THttpResult result;
            result.Error = QStringLiteral("no HTTP client");
            return result;
        }
        FHandle = handles.release();
    }
    const auto* handles = static_cast<const TClientHandles*>(FHandle);
    return perform(handles->Easy, handles->Multi, url, options, options.Head);
}

THttpResult THttpClient::Head(const QString& url, const THttpOptions& options)
{
    THttpOptions head = options;
    head.Head = true;
    return Get(url, head);
}
