// HTTP GET and HEAD over libcurl. One easy handle per call, so any thread may
// call. Only http and https addresses are fetched; redirects are followed (at
// most 5); a stalled or refused transfer never hangs for ever.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

// User-Agent sent by every HTTP client of the component.
extern const char* const QVUserAgent;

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
    // A 200 answer arrived whole.
    bool Success() const { return Ok && Status == 200; }
};

// Tunables for the whole process (tests shorten them). Values read at the
// start of each call.
struct THttpDefaults {
    std::atomic<uint32_t> ConnectTimeoutMs { 10000 };
    std::atomic<uint32_t> LowSpeedSeconds { 15 };
    std::atomic<uint32_t> TotalTimeoutSeconds { 300 };
};
THttpDefaults& HttpDefaults();

// GET (or HEAD with options.Head) of url. Options left at their defaults take
// the process-wide HttpDefaults().
THttpResult HttpGet(const QString& url, const THttpOptions& options = {});
THttpResult HttpHead(const QString& url, const THttpOptions& options = {});

// True when url starts with "http://" or "https://" (any case).
bool IsHttpAddress(const QString& url);
