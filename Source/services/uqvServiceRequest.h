// What every web-service client of the component shares: the service hosts,
// the encoding of query values, the disk cache of answers, one request with
// its verdict, and the queue that runs requests of one type on a worker
// thread, one after the other.
//
// Lifetime of an asynchronous request (TServiceQueue):
//   queued   -> a line of the queue, waiting for the worker slot;
//   running  -> the worker thread fetches and parses into a result of its
//               own; it touches nothing of the client;
//   handed   -> the worker posts the result to the main thread and ends;
//   done     -> on the main thread, when the queue still exists and the
//               request was not cancelled: the worker is joined, the done
//               handler applies the result and raises the client's event,
//               then the next line starts.
// Cancelling (Abort, destruction) sets the request's stop flag: the transfer
// and the reading of its answer end at once, the result is dropped and
// nothing is called back. The owner joins its workers; a worker never waits
// for the main thread, so a join never waits on the event loop. An owner of
// several queues tells all of them (Stop) before it joins any, so their
// workers wind down side by side.
#pragma once

#include "qvHttp.h"
#include "qvTypes.h"
#include "uqvMapUtil_threads.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Hosts: each a setting whose default is the real service; tests point them
// at a server on 127.0.0.1. Scheme and host, no trailing slash.

enum class TServiceHost : uint8_t {
    MapQuest, // MapQuest Open: geocoding, reverse, directions, guidance, elevation, static map
    Xapi, // the Overpass XAPI endpoint of the places search
    XapiMapQuest, // the MapQuest Open XAPI endpoint, the places search's other endpoint
    TrafficIcons, // host of the default traffic incident icons
    ArcGisGeocode, // ArcGIS World geocoding
    Photos, // the geotagged photo search, its photo pages and its logo
};
constexpr int ServiceHostCount = 6;

QString ServiceHost(TServiceHost host);
void setServiceHost(TServiceHost host, const QString& value);
// Every service host back to its default.
void ResetServiceHosts();
// Replaces the hosts whose environment variable is set (QV_MAPQUEST_SERVICES_HOST,
// QV_XAPI_HOST, QV_XAPI_MAPQUEST_HOST, QV_TRAFFIC_ICON_HOST,
// QV_ARCGIS_GEOCODE_HOST, QV_PHOTOS_HOST); an empty or non-http(s) value is ignored.
void ApplyServiceHostEnvironment();

// ---------------------------------------------------------------------------
// Query values

// The text as UTF-8, every byte outside A-Z a-z 0-9 - . _ ~ as "%" and two
// upper-case hexadecimal digits (a space as "%20"), so any script reaches
// the service intact.
QString EncodeQueryValue(const QString& text);

// The text of a JSON string as the JSON reader passes it (quotes gone,
// escapes as they stood): every escape of the JSON grammar decoded; a bad
// escape is kept as it stands.
QString JSONStringText(QStringView raw);

// ---------------------------------------------------------------------------
// Answer cache

// Names of the cache folders of the clients, below the client's LocalCache.
extern const QString MapQuestCacheFolder; // "OPEN_MAPQUEST_SERVICES"
extern const QString PlacesCacheFolder; // "PLACES"
extern const QString ArcGisCacheFolder; // "ARCGIS"

// When a reader of an answer must end: its owner's stop flag, or a point the
// reader chose (a limit reached). The parser's abort flag is Halt; the
// reader looks at Ended from its callbacks, which carries the owner's stop
// into Halt.
class TReaderEnd {
public:
    explicit TReaderEnd(const std::atomic<bool>* outer)
        : FOuter(outer)
    {
    }
    bool Ended() const
    {
        if (FOuter && FOuter->load(std::memory_order_relaxed))
            Halt.store(true, std::memory_order_relaxed);
        return Halt.load(std::memory_order_relaxed);
    }
    void End() { Halt.store(true, std::memory_order_relaxed); }
    mutable std::atomic<bool> Halt { false };

private:
    const std::atomic<bool>* FOuter; // may be null
};

// A request text, optionally carrying its cache file in front:
// "{" path "}" request.
struct TCacheRequest {
    QString CacheFile; // empty: the request runs uncached
    QString Request;
};
// The cache file and the request of text: when text begins with "{" and a
// "}" follows at position 2 or later, the path lies between them and the
// request follows; otherwise the whole text is the request. With cacheOn
// false the cache file is dropped.
TCacheRequest SplitCacheRequest(const QString& text, bool cacheOn);

// The folder of a client's cache: localCache "/" folder; empty when
// localCache is empty.
QString ServiceCacheDir(const QString& localCache, const QString& folder);
// "{" dir "/" CRC-32 of request "}" request, or request alone when dir is
// empty.
QString CachedRequest(const QString& cacheDir, const QString& request);
// True when file names a file directly inside dir (both made absolute and
// cleaned: no ".." or other folder gets out of it).
bool CacheFileInside(const QString& file, const QString& dir);

// The bytes of a cache file inside dir holding at least one byte (and no
// more than ServiceMaxBodyBytes); false when there is none.
bool ReadCacheFile(const QString& file, const QString& dir, QByteArray& bytes);
// Writes bytes whole (temporary file, then rename), creating the folder.
bool WriteCacheFile(const QString& file, const QByteArray& bytes);

// ---------------------------------------------------------------------------
// One request

// Largest answer body a service client accepts: 16 MiB is far above any
// answer the services give for one view; a larger one is refused while it
// arrives. Tests lower it.
extern std::atomic<int64_t> ServiceMaxBodyBytes;

// The outcome of one request.
struct TServiceAnswer {
    // A 200 answer with a body arrived, or a non-empty cache file was read.
    bool Ok = false;
    // The body came from the cache file.
    bool FromCache = false;
    QByteArray Body;
    // Why it failed, for the log; empty when Ok.
    QString Error;
    // The cache file written from this fresh answer; empty when none.
    QString Written;
};

// Removes the cache file written from answer: an answer that arrived whole
// but holds no result (an HTML page, a truncated or foreign document sent
// with 200) must not answer the next request from the cache.
void ForgetCachedAnswer(const TServiceAnswer& answer);

// The answer of url: the cache file when it lies inside cacheDir and holds
// at least one byte; otherwise a GET (aborted when stop turns true). An
// answer that is not a 200 or has an empty body is a failure: never cached.
// A fresh answer is written to the cache file whole. Any thread.
TServiceAnswer FetchServiceAnswer(
    const QString& url, const QString& cacheFile, const QString& cacheDir, const std::atomic<bool>* stop);

// The cache-carrying request text resolved and fetched: prefix + request +
// suffix, the cache file honoured when CacheWebServices is on and the file
// lies inside cacheDir.
TServiceAnswer FetchCachedRequest(const QString& prefix, const QString& text, const QString& cacheDir,
    const std::atomic<bool>* stop, const QString& suffix = QString());

// An answer's bytes as UTF-8 text, decoded a piece at a time so that a stop
// is seen within one piece (decoding 16 MiB takes a few hundred ms on a busy
// machine); empty once stop turns true.
QString AnswerText(const QByteArray& body, const std::atomic<bool>* stop);
// The text with every CR, LF and "=" escaped as the component's text format
// escapes them ("#13#", "#10#", "#61#"), in one pass that looks at stop as
// it goes; empty once stop turns true.
QString EscapedAnswer(const QString& text, const std::atomic<bool>* stop);

// ---------------------------------------------------------------------------
// Worker results and the request queue

// What a worker hands over: it is filled on the worker thread and applied on
// the main thread.
struct TServiceResult {
    bool Ok = false;
    // Result lines (name=value lines, heights, route lines, ...).
    QStringList Lines;
    // Search results: one list of name=value lines per place.
    std::vector<QStringList> Items;
    // A picture (static map).
    QByteArray Bytes;
};

class TServiceQueue {
public:
    // Runs on the worker thread (or on the calling thread for a
    // synchronous call) and gives the result. It carries everything it needs
    // (host, request text, key, cache folder), watches stop and touches
    // nothing of the client.
    using TJob = std::function<TServiceResult(const std::atomic<bool>& stop)>;
    // Runs on the main thread as a request starts: the job of a line.
    using TPrepare = std::function<TJob(const QString& line)>;
    // Runs on the main thread with the line as given to Add.
    using TDone = std::function<void(const QString& line, TServiceResult& result)>;

    // maxWorkers: 1 runs the requests one after the other; 0 starts each at
    // once (requests that bypass the queue).
    TServiceQueue(TPrepare prepare, TDone done, int32_t maxWorkers = 1);
    // Cancels every request and joins the workers; nothing is called back.
    ~TServiceQueue();
    TServiceQueue(const TServiceQueue&) = delete;
    TServiceQueue& operator=(const TServiceQueue&) = delete;

    // Appends each line of lines (main thread) and starts what may start.
    // done and prepare, when given, replace the queue's own for these lines.
    void Add(const QString& lines, TDone done = nullptr, TPrepare prepare = nullptr);
    // Drops the waiting lines and tells the running requests to stop,
    // without waiting for them (main thread); Abort, the next request or the
    // destructor joins them.
    void Stop();
    // Stop, then joins the workers (main thread).
    void Abort();
    // Requests waiting or running.
    int32_t Pending() const;
    bool Running() const { return !FWorkers.empty(); }

private:
    struct TLine {
        QString Text;
        TDone Done;
        TPrepare Prepare;
    };
    // A request's worker; its stop is the request's cancel.
    struct TWorker {
        TJoinableThread Thread;
    };
    void Pump();
    void Finished(const TWorker* worker, const QString& line, const TDone& done, TServiceResult& result);
    // Joins and forgets the workers told to stop.
    void JoinStopped();

    TPrepare FPrepare;
    TDone FDone;
    int32_t FMaxWorkers;
    std::deque<TLine> FLines; // waiting requests
    // running, handed over or told to stop, not yet joined
    std::list<TWorker> FWorkers;
    // alive: true while the queue exists (main thread only); looked at after
    // a call that may free the queue (a handler, a join serving hand-overs).
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
