#include "qvHttp.h"
#include "qvLog.h"

#include <curl/curl.h>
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
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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

// One transfer on curl, an easy handle that may have served earlier
// transfers: every option is set again, while the handle's connection cache
// survives, so a later request to the same host reuses the connection.
THttpResult perform(CURL* curl, const QString& url, const THttpOptions& options, bool head)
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
    curl_easy_reset(curl);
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

    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    const QByteArray userAgent = HttpUserAgent().toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(lowSpeed));
    const uint32_t totalMs = HttpDefaults().TotalTimeoutMs.load();
    if (totalMs > 0 && uint64_t(totalMs) < uint64_t(total) * 1000)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(totalMs));
    else
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(total));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (head)
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);

    result.Status = static_cast<int32_t>(status);
    if (code == CURLE_OK) {
        result.Ok = true;
    } else {
        result.Body.clear();
        result.TooLarge = transfer.TooLarge;
        result.Error
            = transfer.TooLarge ? QStringLiteral("answer too large") : QString::fromUtf8(curl_easy_strerror(code));
        if (transfer.OutOfMemory) {
            result.Error = QStringLiteral("out of memory for the answer");
            qCWarning(lcPlatform) << "transfer cut off: out of memory for the answer";
        }
    }
    return result;
}
// A one-off transfer on a handle of its own.
THttpResult performOnce(const QString& url, const THttpOptions& options, bool head)
{
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        THttpResult result;
        result.Error = QStringLiteral("no HTTP client");
        return result;
    }
    THttpResult result = perform(curl, url, options, head);
    curl_easy_cleanup(curl);
    return result;
}
} // namespace

THttpResult HttpGet(const QString& url, const THttpOptions& options) { return performOnce(url, options, options.Head); }

THttpResult HttpHead(const QString& url, const THttpOptions& options) { return performOnce(url, options, true); }

THttpClient::~THttpClient()
{
    if (FHandle)
        curl_easy_cleanup(static_cast<CURL*>(FHandle));
}

THttpResult THttpClient::Get(const QString& url, const THttpOptions& options)
{
    initCurlOnce();
    if (!FHandle)
        FHandle = curl_easy_init();
    if (!FHandle) {
        THttpResult result;
        result.Error = QStringLiteral("no HTTP client");
        return result;
    }
    return perform(static_cast<CURL*>(FHandle), url, options, options.Head);
}

THttpResult THttpClient::Head(const QString& url, const THttpOptions& options)
{
    THttpOptions head = options;
    head.Head = true;
    return Get(url, head);
}
