// The logging categories of the component, one per layer.
//
// Warnings pass by default: a failure the component hides from its user (a
// host that fails, a body refused, a file that cannot be written) is one
// warning line, so it is seen without any logging rule. Debug and info
// messages (per-item details) stay off unless a rule switches them on:
//   QT_LOGGING_RULES="qv.*=true"          (every layer, debug and up)
//   QT_LOGGING_RULES="qv.tiles.debug=true"
//   QT_LOGGING_RULES="qv.*.warning=false" (silence)
// Failures are logged with their cause; a failure that may repeat (per tile,
// per request) goes through WarnLimited, so it is told at most once per cause
// and host a minute. A message never holds a service key or a whole address
// that carries one (see RedactUrl).
#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcFoundation)
Q_DECLARE_LOGGING_CATEGORY(lcGraphics)
Q_DECLARE_LOGGING_CATEGORY(lcDownloads)
Q_DECLARE_LOGGING_CATEGORY(lcTiles)
Q_DECLARE_LOGGING_CATEGORY(lcServices)
Q_DECLARE_LOGGING_CATEGORY(lcFormats)
Q_DECLARE_LOGGING_CATEGORY(lcShapes)
Q_DECLARE_LOGGING_CATEGORY(lcMap)

// An address fit for a log line: scheme, host and path, without the query
// (where keys and tokens travel), without user information and without path
// segments that look like a key.
QString RedactUrl(const QString& url);

// A file name or address fit for a log line: an absolute file path as it
// is, a "data:" text not echoed ("<data text>"), anything else as
// RedactUrl gives it.
QString NameForLog(const QString& name);

// The text of the exception being handled, for a log line in a catch block;
// "unknown exception" when it is not a std::exception.
QString CurrentExceptionText();

// The scheme, host and port of an address, for the host of a log line;
// "<address>" when it has none.
QString UrlHostForLog(const QString& url);

// Which lines of a repeating failure are told (pure: the caller gives the
// time, GetTickCountMs): the first of each key (a cause and a host), then at
// most one a minute, which tells how many were held back since the last.
class TWarningLimiter {
public:
    // IntervalMs: 1 minute: a host that fails for an hour costs sixty lines,
    // not one per tile asked.
    static constexpr uint32_t IntervalMs = 60000;
    // MaxKeys: 1024: more causes and hosts than that at once are not real;
    // past it the keys told over a minute ago go (or, failing that, all).
    static constexpr int32_t MaxKeys = 1024;

    // For a line of key at now: the number of lines held back since the
    // last one told (0 for the first), or -1 when this one is held back.
    int32_t Allow(const QString& key, uint32_t now);
    int32_t Count() const { return static_cast<int32_t>(FKeys.size()); }
    void Clear() { FKeys.clear(); }

private:
    struct TKey {
        // GetTickCountMs value of the last line told.
        uint32_t Told = 0;
        // Lines held back since.
        int32_t Held = 0;
    };
    QHash<QString, TKey> FKeys;
};

// Tells a failure the component hides from its user as one warning line of
// category: "cause (host): detail", at most once per category, cause and
// host a minute on the process-wide limiter (the next line told says how
// many were held back). cause is a fixed text (a status number at most: it
// is the key), host where it happened (UrlHostForLog of an address, a cache
// folder), detail what differs from one line to the next (an address
// redacted, an error text). Any thread. True when the line was written.
bool WarnLimited(
    const QLoggingCategory& category, const QString& cause, const QString& host, const QString& detail = QString());
// Forgets what the process-wide limiter has told (tests).
void ResetWarningLimits();
