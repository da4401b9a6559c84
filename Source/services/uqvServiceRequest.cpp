// Service hosts, query values, the answer cache and one request.
#include "uqvServiceRequest.h"

#include "qvLog.h"
#include "uqvMapUtil_http.h"
#include "uqvMapUtil_text.h"
#include "uqvMapUtil_tiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtGlobal>
#include <array>
#include <mutex>

namespace {

// One entry per service host, in the order of TServiceHost, so a host's enum value is its index
// here and in gHosts: the environment variable that may replace the host, and the host used while
// no value is set.
struct THostSetting {
    const char* Variable;
    const char* Default;
};

// Indexed by TServiceHost.
constexpr std::array<THostSetting, ServiceHostCount> HostSettings = { {
    { "QV_MAPQUEST_SERVICES_HOST", "http://open.mapquestapi.com" },
    { "QV_XAPI_HOST", "http://overpass-api.de" },
    { "QV_XAPI_MAPQUEST_HOST", "http://open.mapquestapi.com" },
    { "QV_TRAFFIC_ICON_HOST", "http://mapicons.mapsmarker.com" },
    { "QV_ARCGIS_GEOCODE_HOST", "https://geocode.arcgis.com" },
    { "QV_PHOTOS_HOST", "http://www.panoramio.com" },
} };

// Guards every read and write of gHosts, since hosts may be set on one thread while a worker
// thread reads them.
std::mutex gHostLock;
// An empty entry means the host was never set or was reset, so HostValue falls back to the default
// from HostSettings.
std::array<QString, ServiceHostCount> gHosts;

// Fills an empty entry with its default on first use and returns a reference into gHosts; the
// caller must hold gHostLock, and ServiceHost returns a copy before the lock is released.
const QString& HostValue(size_t index)
{
    if (gHosts[index].isEmpty())
        gHosts[index] = QLatin1String(HostSettings[index].Default);
    return gHosts[index];
}

} // namespace

const QString MapQuestCacheFolder = QStringLiteral("OPEN_MAPQUEST_SERVICES");
const QString PlacesCacheFolder = QStringLiteral("PLACES");
const QString ArcGisCacheFolder = QStringLiteral("ARCGIS");

std::atomic<int64_t> ServiceMaxBodyBytes { 16ll * 1024 * 1024 };

// Returns a copy taken under the lock, so a later setServiceHost cannot change a string the caller
// still holds.
QString ServiceHost(TServiceHost host)
{
    std::scoped_lock guard(gHostLock);
    return HostValue(size_t(host));
}

void setServiceHost(TServiceHost host, const QString& value)
{
    QString text = value.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    std::scoped_lock guard(gHostLock);
    gHosts[size_t(host)] = text;
}

void ResetServiceHosts()
{
    std::scoped_lock guard(gHostLock);
    for (QString& host : gHosts)
        host.clear();
}

// Only variables that are set are looked at. An empty result from HostFromEnvironment leaves the
// current host untouched instead of clearing it.
void ApplyServiceHostEnvironment()
{
    for (size_t i = 0; i < HostSettings.size(); ++i) {
        if (!qEnvironmentVariableIsSet(HostSettings[i].Variable))
            continue;
        const QString host = HostFromEnvironment(HostSettings[i].Variable);
        if (!host.isEmpty())
            setServiceHost(TServiceHost(i), host);
    }
}

// Works on UTF-8 bytes, not on UTF-16 units. For example, "é" becomes the bytes C3 A9 and so
// "%C3%A9", and a space becomes "%20". The reserve assumes the worst case of three characters per
// byte.
QString EncodeQueryValue(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = uint8_t(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += QChar(c);
        } else {
            // c >> 4 and c & 15 are each in 0..15, so both always index the 16 digits.
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 15]);
        }
    }
    return out;
}

QString JSONStringText(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A backslash at the very end has no escape letter after it and is copied as it stands.
        if (c != QLatin1Char('\\') || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const char16_t e = raw[i + 1].unicode();
        const char* simple = "\"\\/bfnrt";
        const char16_t decoded[] = { u'"', u'\\', u'/', u'\b', u'\f', u'\n', u'\r', u'\t' };
        bool done = false;
        // The eight one-letter escapes consume two characters: the loop's ++i plus the next
        // iteration's step.
        for (int k = 0; k < 8; ++k)
            if (e == char16_t(simple[k])) {
                out += QChar(decoded[k]);
                ++i;
                done = true;
            }
        if (done)
            continue;
        int value = 0;
        bool hex = e == u'u' && i + 5 < raw.size();
        for (int k = 0; hex && k < 4; ++k) {
            const int digit = HexDigitValue(raw[i + 2 + k].unicode());
            hex = digit >= 0;
            value = value * 16 + digit;
        }
        if (hex) {
            out += QChar(char16_t(value));
            i += 5;
        } else {
            // A bad escape keeps its backslash here; the next iteration copies the following
            // character as plain text.
            out += c;
        }
    }
    return out;
}

TCacheRequest SplitCacheRequest(const QString& text, bool cacheOn)
{
    TCacheRequest result;
    // Only a "{" at the very start opens a cache prefix, and the "}" search starts after it. For
    // "{/c/1234}q", close is 8, the cache file is "/c/1234" and the request is "q". With no "}",
    // indexOf gives -1 and the whole text is the request.
    const qsizetype close = text.startsWith(QLatin1Char('{')) ? text.indexOf(QLatin1Char('}'), 1) : -1;
    if (close < 1) {
        result.Request = text;
        return result;
    }
    // With caching off, the prefix is still cut from the request, so the service never sees the
    // braces.
    if (cacheOn)
        result.CacheFile = text.mid(1, close - 1);
    result.Request = text.mid(close + 1);
    return result;
}

QString ServiceCacheDir(const QString& localCache, const QString& folder)
{
    if (localCache.isEmpty())
        return QString();
    // Trailing slashes are removed so that joining never doubles them. For example, "/tmp/c//"
    // with "PLACES" gives "/tmp/c/PLACES".
    QString root = QDir::fromNativeSeparators(localCache);
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QLatin1Char('/') + folder;
}

QString CachedRequest(const QString& cacheDir, const QString& request)
{
    if (cacheDir.isEmpty())
        return request;
    // The file name is the CRC of the bare request, so the same request always maps to the same
    // file. The braces are the prefix that SplitCacheRequest later cuts off again.
    return QLatin1Char('{') + cacheDir + QLatin1Char('/') + CRC32Str(request) + QLatin1Char('}') + request;
}

bool CacheFileInside(const QString& file, const QString& dir)
{
    if (file.isEmpty() || dir.isEmpty())
        return false;
    // A relative file name is resolved against dir, and both paths are cleaned. For example,
    // "/c/ARCGIS/../x" becomes "/c/x" and is refused.
    const QString cleanDir = QDir::cleanPath(QDir(dir).absolutePath());
    const QString cleanFile = QDir::cleanPath(QDir(dir).absoluteFilePath(file));
    // The added "/" keeps a sibling folder such as "/c/ARCGIS2/f" from passing as a file inside
    // "/c/ARCGIS".
    if (!cleanFile.startsWith(cleanDir + QLatin1Char('/')))
        return false;
    // Directly inside: the name is a CRC, never a sub-folder.
    return !cleanFile.mid(cleanDir.size() + 1).contains(QLatin1Char('/'));
}

bool ReadCacheFile(const QString& file, const QString& dir, QByteArray& bytes)
{
    if (!CacheFileInside(file, dir))
        return false;
    QFile in(file);
    // An empty file or one above the body limit counts as no cache entry, so the request goes to
    // the network and the write replaces the file.
    if (!in.exists() || in.size() <= 0 || in.size() > ServiceMaxBodyBytes.load())
        return false;
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcServices) << "cache file not read:" << file << in.errorString();
        return false;
    }
    bytes = in.readAll();
    return !bytes.isEmpty();
}

bool WriteCacheFile(const QString& file, const QByteArray& bytes)
{
    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcServices) << "cache folder not created:" << info.absolutePath();
        return false;
    }
    // QSaveFile writes to a temporary file and only commit() puts it in place. A failed or partial
    // write therefore leaves the earlier file untouched, and a reader never sees half an answer.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qCWarning(lcServices) << "cache file not written:" << file << out.errorString();
        return false;
    }
    return true;
}

TServiceAnswer FetchServiceAnswer(
    const QString& url, const QString& cacheFile, const QString& cacheDir, const std::atomic<bool>* stop)
{
    TServiceAnswer answer;
    QString file = cacheFile;
    // A cache path from the request text that leads outside the cache folder is dropped for both
    // reading and writing. The request still runs, just without caching.
    if (!file.isEmpty() && !CacheFileInside(file, cacheDir)) {
        qCWarning(lcServices) << "cache file outside the cache folder ignored; request runs uncached";
        file.clear();
    }
    if (!file.isEmpty() && ReadCacheFile(file, cacheDir, answer.Body)) {
        answer.Ok = true;
        answer.FromCache = true;
        return answer;
    }
    THttpOptions options;
    options.Abort = stop;
    // The limit is read once per request, so a change made during a transfer does not apply to
    // that transfer.
    options.MaxBodyBytes = ServiceMaxBodyBytes.load();
    const THttpResult result = HttpGet(url, options);
    if (!result.Ok) {
        answer.Error = result.Error;
    } else if (result.Status != 200) {
        answer.Error = QStringLiteral("HTTP status %1").arg(result.Status);
    } else if (result.Body.isEmpty()) {
        answer.Error = QStringLiteral("empty answer");
    } else {
        answer.Ok = true;
        answer.Body = result.Body;
    }
    if (!answer.Ok) {
        // A failure caused by the stop flag is a cancel, not an error, so it is not logged.
        if (!(stop && stop->load()))
            qCWarning(lcServices) << "request failed:" << RedactUrl(url) << answer.Error;
        // No partial body reaches the caller on failure.
        answer.Body.clear();
        return answer;
    }
    // Written is set only when the file was actually written, so ForgetCachedAnswer removes only a
    // file that this call produced.
    if (!file.isEmpty() && WriteCacheFile(file, answer.Body))
        answer.Written = file;
    return answer;
}

void ForgetCachedAnswer(const TServiceAnswer& answer)
{
    if (answer.Written.isEmpty())
        return;
    qCWarning(lcServices) << "answer without a result not kept in the cache";
    if (!QFile::remove(answer.Written))
        qCWarning(lcServices) << "cache file of an answer without a result not removed:" << answer.Written;
}

TServiceAnswer FetchCachedRequest(const QString& prefix, const QString& text, const QString& cacheDir,
    const std::atomic<bool>* stop, const QString& suffix)
{
    // The cache switch is read once here, so the split and the fetch agree even if the switch
    // changes meanwhile.
    const TCacheRequest split = SplitCacheRequest(text, CacheWebServices.load());
    return FetchServiceAnswer(prefix + split.Request + suffix, split.CacheFile, cacheDir, stop);
}

namespace {
// Characters an answer is decoded or escaped by between two looks at the
// stop flag: a few milliseconds of work.
constexpr qsizetype AnswerPiece = qsizetype(1) << 20;

// Relaxed order is enough: the flag only says "end", and no data is handed over through it.
bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }
} // namespace

QString AnswerText(const QByteArray& body, const std::atomic<bool>* stop)
{
    // A piece is cut before a character's continuation bytes, so no
    // character straddles two pieces. As QString::fromUtf8 does, a byte
    // order mark at the start is dropped and one further on is kept; a
    // sequence cut short at the very end gives a replacement character,
    // which only a decoder keeping no state gives for the last piece.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // last is for a body that fits in one piece, so a byte order mark at its start is dropped.
    // lastAfterFirst is for the final piece of a longer body: its start is not the start of the
    // text, so a byte order mark there is kept as a character.
    QStringDecoder last(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QStringDecoder lastAfterFirst(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text;
    qsizetype used = 0;
    for (qsizetype at = 0; at < body.size();) {
        if (Stopped(stop))
            return QString();
        qsizetype end = std::min(at + AnswerPiece, body.size());
        // Steps back over at most three continuation bytes (10xxxxxx) to the lead byte of the
        // character. end > at + 1 keeps every piece non-empty.
        for (int back = 0; back < 3 && end < body.size() && end > at + 1 && (uint8_t(body[end]) & 0xC0) == 0x80; ++back)
            --end;
        const QByteArrayView piece(body.constData() + at, end - at);
        // UTF-16 never takes more units than UTF-8 bytes: one allocation.
        const qsizetype room = piece.size() + 4;
        if (used + room > text.size())
            text.resize(std::max(used + room, qsizetype(body.size()) + 4));
        QStringDecoder& into = end < body.size() ? decoder : (at == 0 ? last : lastAfterFirst);
        // appendToBuffer returns the position just after the last unit it wrote, which becomes the
        // new fill mark.
        used = into.appendToBuffer(text.data() + used, piece) - text.constData();
        at = end;
    }
    // Cuts the buffer down to the units actually decoded. This is fewer than the bytes whenever
    // the text has multi-byte characters.
    text.resize(used);
    return text;
}

QString EscapedAnswer(const QString& text, const std::atomic<bool>* stop)
{
    QString out;
    out.reserve(text.size());
    const QChar* const begin = text.constData();
    const QChar* const end = begin + text.size();
    const QChar* run = begin; // start of the characters not yet copied
    for (const QChar* p = begin; p < end; ++p) {
        // The stop flag is checked at index 0 and then once every AnswerPiece characters.
        if ((p - begin) % AnswerPiece == 0 && Stopped(stop))
            return QString();
        const char16_t c = p->unicode();
        if (c != u'\r' && c != u'\n' && c != u'=')
            continue;
        // Characters are copied in runs between escaped ones rather than one at a time. For
        // example, "a=b\r\n" becomes "a#61#b#13##10#", where the number is the character's code.
        out.append(run, p - run);
        out += QLatin1Char('#') + QString::number(c) + QLatin1Char('#');
        run = p + 1;
    }
    out.append(run, end - run);
    return out;
}
