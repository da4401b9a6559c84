// HTTP GET and HEAD over libcurl. HttpGet and HttpHead use one easy handle per
// call, so any thread may call them; a THttpClient keeps one handle (and so
// its connections) for the life of the thread that owns it. Only http and
// https addresses are fetched; redirects are followed (at most 5); a stalled
// or refused transfer never hangs for ever.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

// Start value of the User-Agent sent by every HTTP client of the component.
extern const char* const QVUserAgent;

// The User-Agent of every HTTP request of the process (the host program may
// name itself). Read at the start of each transfer; any thread.
void setHttpUserAgent(const QString& value);
QString HttpUserAgent();

struct THttpOptions {
    // The owner's stop flag: when it turns true the transfer is aborted.
    const std::atomic<bool>* Abort = nullptr;
    // Time to establish the connection.
    uint32_t ConnectTimeoutMs = 10000;
    // A transfer slower than 1 byte/s for this many seconds is aborted.
    uint32_t LowSpeedSeconds = 15;
    // The whole transfer (connection, answer, body) ends after this many
    // seconds, so an answer that trickles in just above the low-speed limit
    // cannot hold a thread for ever either.
    uint32_t TotalTimeoutSeconds = 300;
    // Bodies larger than this are refused (the transfer fails): no picture,
    // tile or answer the component handles comes near 64 MiB.
    int64_t MaxBodyBytes = 64ll * 1024 * 1024;
    bool Head = false;
};

struct THttpResult {
    // The transfer completed (whatever the status code).
    bool Ok = false;
    // HTTP status of the final answer, 0 when none arrived.
    int32_t Status = 0;
    QByteArray Body;
    // Why the transfer failed; empty when Ok.
    QString Error;
    // The body was refused for exceeding MaxBodyBytes.
    bool TooLarge = false;
    // A 200 answer arrived whole.
    bool Success() const { return Ok && Status == 200; }
};

// Tunables for the whole process (tests shorten them). Values read at the
// start of each call.
struct THttpDefaults {
    std::atomic<uint32_t> ConnectTimeoutMs { 10000 };
    std::atomic<uint32_t> LowSpeedSeconds { 15 };
    std::atomic<uint32_t> TotalTimeoutSeconds { 300 };
    // TotalTimeoutMs: 0: the whole-transfer limit is TotalTimeoutSeconds;
    // otherwise the smaller of the two. The other limits count whole
    // seconds; this one lets a test end a stalled transfer in a fraction of one.
    std::atomic<uint32_t> TotalTimeoutMs { 0 };
    // TileTotalTimeoutSeconds: 30: the whole transfer of one map tile (a tile
    // of tens of kilobytes takes well under a second); a tile thread held by
    // a host that drips its answer is free again after it.
    std::atomic<uint32_t> TileTotalTimeoutSeconds { 30 };
    // TileMaxBodyBytes: 8 MiB: a map tile is tens of kilobytes; a larger
    // answer is no tile and is refused while it arrives.
    std::atomic<int64_t> TileMaxBodyBytes { 8ll * 1024 * 1024 };
};
THttpDefaults& HttpDefaults();

// GET (or HEAD with options.Head) of url. Options left at their defaults take
// the process-wide HttpDefaults().
THttpResult HttpGet(const QString& url, const THttpOptions& options = {});
THttpResult HttpHead(const QString& url, const THttpOptions& options = {});

// A persistent HTTP client: one libcurl easy handle kept from the first
// request to the destructor, so successive requests to a host reuse its
// connection (keep-alive; HTTP/2 where the server agrees over TLS). Same
// options and results as HttpGet. Not shared between threads: each download
// thread owns one and makes all its requests through it.
class THttpClient {
public:
    THttpClient() = default;
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    THttpResult Get(const QString& url, const THttpOptions& options = {});
    THttpResult Head(const QString& url, const THttpOptions& options = {});

private:
    // The libcurl easy handle (CURL*), created by the first request.
    void* FHandle = nullptr;
};

// True when url starts with "http://" or "https://" (any case).
bool IsHttpAddress(const QString& url);
