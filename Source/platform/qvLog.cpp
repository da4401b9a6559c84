/*
 * Makes log lines from failures the user never sees, and keeps those lines free of keys. The
 * redaction helpers rebuild an address from its scheme, host, port and path, so the query, user
 * information and fragment are dropped. Warnings that repeat go through WarnLimited, which asks
 * one process-wide TWarningLimiter, behind a mutex, whether a line may be written.
 * ResetWarningLimits empties that same limiter.
 */
#include "qvLog.h"

#include "qvThreads.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <mutex>

// Warnings and critical messages pass by default; debug and info only when a
// logging rule switches the category on.
Q_LOGGING_CATEGORY(lcPlatform, "qv.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFoundation, "qv.foundation", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGraphics, "qv.graphics", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDownloads, "qv.downloads", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTiles, "qv.tiles", QtWarningMsg)
Q_LOGGING_CATEGORY(lcServices, "qv.services", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFormats, "qv.formats", QtWarningMsg)
Q_LOGGING_CATEGORY(lcShapes, "qv.shapes", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMap, "qv.map", QtWarningMsg)

QString RedactUrl(const QString& url)
{
    const QUrl parsed(url);
    // An address that fails to parse, or has no scheme, is not echoed in any part.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return QStringLiteral("<address>");
    // Some services carry their key as a path segment: long runs of letters
    // and digits are left out too (tile paths keep their z/x/y).
    QStringList segments = parsed.path().split(QLatin1Char('/'));
    // The hyphen is escaped so the class holds letters, digits, underscore and hyphen. A z/x/y
    // tile segment such as "12" is far below the 16-character floor.
    static const QRegularExpression keyLike(QStringLiteral("^[A-Za-z0-9_\\-]{16,}$"));
    for (QString& segment : segments)
        if (keyLike.match(segment).hasMatch())
            segment = QStringLiteral("...");
    // QUrl::port() is -1 when the address names none, so no colon is written then. A path that
    // starts with "/" splits into a leading empty segment, and the join puts the slash back.
    return parsed.scheme() + QStringLiteral("://") + parsed.host()
        + (parsed.port() >= 0 ? QLatin1Char(':') + QString::number(parsed.port()) : QString())
        + segments.join(QLatin1Char('/'));
}

QString CurrentExceptionText()
{
    try {
        // Rethrowing the handled exception is the only way to reach its what(). Called outside any
        // catch block, there is nothing current and the "no exception" text is returned.
        if (const std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) { // anything else thrown has no text to give
        return QStringLiteral("unknown exception");
    }
    return QStringLiteral("no exception");
}

QString UrlHostForLog(const QString& url)
{
    const QUrl parsed(url);
    // Unlike RedactUrl, an address with an empty host (a file address, say) gives "<address>"
    // here.
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return QStringLiteral("<address>");
    return parsed.scheme() + QStringLiteral("://") + parsed.host()
        + (parsed.port() >= 0 ? QLatin1Char(':') + QString::number(parsed.port()) : QString());
}

QString NameForLog(const QString& name)
{
    if (name.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return QStringLiteral("<data text>");
    // The "://" test keeps an address whose path happens to look absolute going through redaction.
    if (QFileInfo(name).isAbsolute() && !name.contains(QStringLiteral("://")))
        return name;
    return RedactUrl(name);
}

int32_t TWarningLimiter::Allow(const QString& key, uint32_t now)
{
    auto found = FKeys.find(key);
    if (found == FKeys.end()) {
        // The table is pruned only when a new key arrives and it is full. Stale keys go first; if
        // all 1024 were told within the last minute, the whole table is dropped.
        if (Count() >= MaxKeys) {
            FKeys.removeIf([now](const auto& entry) { return now - entry.value().Told >= IntervalMs; });
            if (Count() >= MaxKeys)
                FKeys.clear();
        }
        FKeys.insert(key, TKey { now, 0 });
        return 0;
    }
    TKey& entry = found.value();
    // An unsigned difference: the 32-bit clock wraps.
    if (now - entry.Told < IntervalMs) {
        // Saturates rather than wrapping into a negative count.
        if (entry.Held < INT32_MAX)
            ++entry.Held;
        return -1;
    }
    // Example: a key told at 1000 and held back at 2000 and 3000 has Held 2. At 61000 the gap is
    // 60000, not below IntervalMs, so 2 is returned and the clock restarts at 61000. With wrap,
    // Told 4294967000 and now 100 still give a gap of 396.
    const int32_t held = entry.Held;
    entry = TKey { now, 0 };
    return held;
}

namespace {

// One limiter for the whole process. The mutex guards it because WarnLimited may be called from
// any thread.
struct TSharedLimiter {
    std::mutex Lock;
    TWarningLimiter Limiter;
};

TSharedLimiter& SharedLimiter()
{
    static TSharedLimiter shared;
    return shared;
}

} // namespace

bool WarnLimited(const QLoggingCategory& category, const QString& cause, const QString& host, const QString& detail)
{
    // A disabled category returns before the limiter, so its failures are neither counted nor held
    // back.
    if (!category.isWarningEnabled())
        return false;
    // The 0x1F separator keeps pairs such as cause "a b" with host "c" apart from cause "a" with
    // host "b c", unless a part itself holds that character.
    const QString key = QLatin1String(category.categoryName()) + QChar(0x1F) + cause + QChar(0x1F) + host;
    const uint32_t now = GetTickCountMs();
    int32_t held;
    {
        TSharedLimiter& shared = SharedLimiter();
        // Only the limiter call is locked; the line is built and written outside the lock.
        std::scoped_lock guard(shared.Lock);
        held = shared.Limiter.Allow(key, now);
    }
    if (held < 0)
        return false;
    QString line = cause;
    if (!host.isEmpty())
        line += QStringLiteral(" (") + host + QLatin1Char(')');
    if (!detail.isEmpty())
        line += QStringLiteral(": ") + detail;
    if (held > 0)
        line += QStringLiteral("; %1 more since the last line").arg(held);
    // Logging under the category's name lets QT_LOGGING_RULES and the message handler see it as
    // that category. noquote() keeps the QString from being printed in quotes.
    QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning().noquote() << line;
    return true;
}

void ResetWarningLimits()
{
    TSharedLimiter& shared = SharedLimiter();
    std::scoped_lock guard(shared.Lock);
    shared.Limiter.Clear();
}
