// The logging categories of the component, one per layer.
//
// Every category is quiet by default (only critical messages pass), so a
// library user sees nothing unless asked. Switch them on with
//   QT_LOGGING_RULES="qv.*=true"          (every layer, debug and up)
//   QT_LOGGING_RULES="qv.tiles.warning=true"
// Failures are logged with qCWarning and their cause; a message never holds a
// service key or a whole address that carries one (see RedactUrl).
#pragma once

#include <QLoggingCategory>
#include <QString>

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

// The text of the exception being handled, for a log line in a catch block;
// "unknown exception" when it is not a std::exception.
QString CurrentExceptionText();
