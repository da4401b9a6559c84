#include "qvLog.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <exception>

// Quiet by default: debug, info and warning messages pass only when a logging
// rule switches the category on.
Q_LOGGING_CATEGORY(lcPlatform, "qv.platform", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcFoundation, "qv.foundation", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcGraphics, "qv.graphics", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcDownloads, "qv.downloads", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcTiles, "qv.tiles", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcServices, "qv.services", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcFormats, "qv.formats", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcShapes, "qv.shapes", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcMap, "qv.map", QtCriticalMsg)

QString RedactUrl(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return QStringLiteral("<address>");
    // Some services carry their key as a path segment: long runs of letters
    // and digits are left out too (tile paths keep their z/x/y).
    QStringList segments = parsed.path().split(QLatin1Char('/'));
    static const QRegularExpression keyLike(QStringLiteral("^[A-Za-z0-9_\\-]{16,}$"));
    for (QString& segment : segments)
        if (keyLike.match(segment).hasMatch())
            segment = QStringLiteral("...");
    return parsed.scheme() + QStringLiteral("://") + parsed.host()
        + (parsed.port() >= 0 ? QLatin1Char(':') + QString::number(parsed.port()) : QString())
        + segments.join(QLatin1Char('/'));
}

QString CurrentExceptionText()
{
    try {
        if (const std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) { // anything else thrown has no text to give
        return QStringLiteral("unknown exception");
    }
    return QStringLiteral("no exception");
}
