// HTTP download into a stream, file and URL helpers, and the process-wide
// defaults every map of the process shares.
#pragma once

#include "qvHttp.h"
#include "qvThreads.h"
#include "qvTypes.h"
#include "uqvMapUtil_stream.h"

#include <QLocale>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

// ---------------------------------------------------------------------------
// Download and files

// GETs url into stream, written from the stream's current position, with the
// component's User-Agent, on the calling thread (any thread). True unless the
// transfer fails (no connection, unknown host, not an http/https address, a
// time-out, aborted through abort): the status is not judged, so a 404 page
// is a success and lands in the stream. The status of the answer (0 when
// none arrived) goes to *status when given, for callers that must tell a 200
// from an error page. Time-outs: HttpDefaults().
bool HTTPGetToStream(
    const QString& url, TMemoryStream& stream, int32_t* status = nullptr, const std::atomic<bool>* abort = nullptr);

// The contents of the file called name when it exists, else the answer of
// HTTPGetToStream(name); the bytes are read as UTF-8. Empty when the download
// fails. A file that exists but cannot be read gives an empty text too, with
// *ok set to false (*ok is true otherwise).
QString LoadTextFromUrlOrFile(const QString& name, bool* ok = nullptr);

// Decodes standard base64 text (line breaks allowed) into stream from
// position 0 and rewinds it. False for text that is not base64; the stream is
// then unchanged.
bool Base64ToStream(const QString& text, TMemoryStream& stream);

// From the start of the stream, one character per byte (Latin-1), up to the
// first zero byte or the end. The stream's position is left alone.
QString StreamToWideString(const TMemoryStream& stream);

// GetTickCountMs and WaitMs come from qvThreads.h.

// ---------------------------------------------------------------------------
// Locale and URLs

// Kinds of locale information for GetLocaleName (the values of the Windows
// locale constants, which callers pass).
constexpr int32_t LOCALE_SNATIVELANGNAME = 0x04;
constexpr int32_t LOCALE_SISO639LANGNAME = 0x59;
constexpr int32_t LOCALE_SISO3166CTRYNAME = 0x5A;
constexpr int32_t LOCALE_SNAME = 0x5C;
constexpr int32_t LOCALE_SENGLISHLANGUAGENAME = 0x1001;
constexpr int32_t LOCALE_SENGLISHCOUNTRYNAME = 0x1002;

// The information of the given kind for the user's default locale (QLocale()),
// completed as CompleteLocaleName does. Empty for an unknown kind.
QString GetLocaleName(int32_t kind);
// The same for a given locale.
QString GetLocaleName(int32_t kind, const QLocale& locale);
// A text without "_" becomes text + "_" + the text in upper case ("fr" gives
// "fr_FR"); a text with "_" and an empty text stay as they are.
QString CompleteLocaleName(const QString& text);

// Splits url into its parts. Defaults: protocol "http", port "80" ("443" for
// https, "21" for ftp, any case), user, password and params empty; host
// "localhost" when the URL has none; path is "/" and everything after the
// first "/" behind the host, document the path without its "?" query.
void ParseURL(const QString& url, QString& protocol, QString& user, QString& password, QString& host, QString& port,
    QString& path, QString& document, QString& params);

// The value of the environment variable name as a host setting: scheme and
// host, optionally a path prefix, trailing slashes dropped. Empty, with one
// line on standard error that never echoes the value, when the variable is
// empty or not an http or https address without blanks or control characters.
QString HostFromEnvironment(const char* name);

// True when the text, lower-cased, begins with "http:" or "www." ("https:"
// does not count: callers rely on that).
bool IsURL(const QString& text);

// Hands target to the desktop's opener (browser, mail program). Only http,
// https and mailto targets are handed over; anything else is ignored and
// gives false.
bool ShellOpenURL(const QString& target);
// Replaces the desktop's opener (tests); an empty function restores it.
void SetShellOpenHook(std::function<bool(const QString& target)> hook);

// ---------------------------------------------------------------------------
// Process-wide defaults

// A text setting shared by every thread: written on the main thread, read
// anywhere. Its start value is the built-in one, or, when envName is given
// and that environment variable is set and not empty, the variable's value.
// Service keys live here: never print or log their values.
class TSharedText {
public:
    constexpr TSharedText(const char* startValue, const char* envName = nullptr)
        : FStart(startValue)
        , FEnvName(envName)
    {
    }
    TSharedText(const TSharedText&) = delete;
    TSharedText& operator=(const TSharedText&) = delete;

    QString get() const;
    void set(const QString& value);
    operator QString() const { return get(); }
    TSharedText& operator=(const QString& value)
    {
        set(value);
        return *this;
    }
    // Back to the start value (the environment is read again).
    void reset();
    // The value reset() assigns.
    QString StartValue() const;

private:
    const char* FStart;
    const char* FEnvName;
    mutable std::mutex FLock;
    // Empty until first read or written: then the start value.
    mutable std::optional<QString> FValue;
};

// High-speed (no interpolation) flag of every bitmap copy of tiles and shapes.
extern std::atomic<bool> BitmapHighSpeed;
// Most shapes drawn in one pass (half of it while the map moves).
extern std::atomic<int32_t> MaxShapesPerPass;
// Most removed shape groups kept for reuse.
extern std::atomic<int32_t> MaxRecycledShapes;
// Duration of an animated pan, ms.
extern std::atomic<int32_t> PanAnimationDuration;
// While shape lists load in bulk, pending events are pumped this often, ms.
extern std::atomic<int32_t> LoadMessagesInterval;
// During the first this many ms of a paint pass, disk-cached tiles are read at once.
extern std::atomic<int32_t> DirectTileLoadTime;
// Time budget for selecting the shapes to draw while the map moves, ms.
extern std::atomic<int32_t> ShapesToDrawMovingTime;
// The same on a map at rest, ms.
extern std::atomic<int32_t> ShapesToDrawTime;
// Time budget for drawing shapes while the map moves, ms.
extern std::atomic<int32_t> DrawShapesMovingTime;
// The same on a map at rest, ms (the application lowers it to 750).
extern std::atomic<int32_t> DrawShapesTime;
// On a shown map at rest, a frame whose shapes take longer than this (ms) is
// finished in parts at the next turns of the event loop, the budgets above
// counting over all its parts; 0 or less: every frame in one pass.
extern std::atomic<int32_t> DrawShapesPartTime;
// Answers of web services are kept in and read from the disk cache.
extern std::atomic<bool> CacheWebServices;
// Colour of new shapes and of cluster markers.
extern std::atomic<TAlphaColor> DefaultShapeColor;
// Value of the operating-system key in style-sheet conditions ("windows").
extern TSharedText StyleOS;
// Service keys (environment: QV_BING_KEY, QV_CLOUDMADE_KEY, QV_MAPQUEST_KEY,
// QV_HERE_ID, QV_HERE_CODE).
extern TSharedText DefaultBingKey;
extern TSharedText DefaultCloudMadeKey;
extern TSharedText DefaultMapQuestKey;
extern TSharedText DefaultHereID;
extern TSharedText DefaultHereCode;

// Assigns every default above its start value again (the environment is read
// again for the keys). The values hold their start values from process start
// without this call; tests use it to undo their changes.
void AssignStartDefaults();
