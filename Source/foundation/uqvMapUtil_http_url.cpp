// URL splitting and testing, locale names, the desktop's opener.
#include "uqvMapUtil_http.h"

#include "qvLog.h"

#include <QDesktopServices>
#include <QUrl>
#include <QtGlobal>

namespace {
// left := the text before the first ":", right := the text after it; without
// a ":" the whole text goes to left and right keeps its value.
void splitAtColon(const QString& text, QString& left, QString& right)
{
    // Only the first colon splits. "user:pa:ss" gives user "user" and password "pa:ss";
    // "host:8080" gives host "host" and port "8080". Because right is left untouched without a
    // colon, ParseURL presets the port and clears the password before calling this.
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) {
        left = text;
        return;
    }
    left = text.left(colon);
    right = text.mid(colon + 1);
}
} // namespace

void ParseURL(const QString& url, QString& protocol, QString& user, QString& password, QString& host, QString& port,
    QString& path, QString& document, QString& params)
{
    // Every output gets its default first, because the steps below overwrite a part only when the
    // URL holds it.
    protocol = QStringLiteral("http");
    user.clear();
    password.clear();
    params.clear();
    port = QStringLiteral("80");

    QString rest = url;
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        protocol = url.left(scheme);
        rest = url.mid(scheme + 3);
    }
    // The scheme's port is chosen before the host is split, so an explicit ":port" in the URL
    // overrides it.
    if (protocol.compare(QLatin1String("HTTPS"), Qt::CaseInsensitive) == 0)
        port = QStringLiteral("443");
    else if (protocol.compare(QLatin1String("FTP"), Qt::CaseInsensitive) == 0)
        port = QStringLiteral("21");

    // User information: only an "@" in front of the first "/" belongs to it
    // ("/a@b" is a path).
    qsizetype slash = rest.indexOf(u'/');
    const qsizetype at = rest.indexOf(u'@');
    if (at >= 0 && (slash < 0 || at < slash)) {
        const QString info = rest.left(at);
        rest = rest.mid(at + 1);
        splitAtColon(info, user, password);
    }

    // Searched again because cutting off the user information shifted every position in rest.
    slash = rest.indexOf(u'/');
    const QString hostPort = slash < 0 ? rest : rest.left(slash);
    const QString remainder = slash < 0 ? QString() : rest.mid(slash + 1);

    // "[::1]:8080" gives host "::1" and port "8080". Without "]", everything after "[" is the
    // host. When something other than ":" follows "]", the port keeps its scheme default.
    if (hostPort.startsWith(u'[')) {
        // A bracketed IPv6 address: its colons are not the port's.
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0) {
            host = hostPort.mid(1);
        } else {
            host = hostPort.mid(1, close - 1);
            if (close + 1 < hostPort.size() && hostPort.at(close + 1) == u':')
                port = hostPort.mid(close + 2);
        }
    } else {
        splitAtColon(hostPort, host, port);
    }

    path = u'/' + remainder;
    const qsizetype query = remainder.indexOf(u'?');
    if (query >= 0) {
        document = u'/' + remainder.left(query);
        params = remainder.mid(query + 1);
    } else {
        document = path;
    }
    if (host.isEmpty())
        host = QStringLiteral("localhost");
}

bool IsURL(const QString& text)
{
    return text.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

QString CompleteLocaleName(const QString& text)
{
    // "fr" gives "fr_FR"; "en_US" and "" are returned unchanged.
    if (text.isEmpty() || text.contains(u'_'))
        return text;
    return text + u'_' + text.toUpper();
}

QString GetLocaleName(int32_t kind, const QLocale& locale)
{
    QString text;
    switch (kind) {
    case LOCALE_SISO639LANGNAME:
        // A language without a two-letter code falls back to any code Qt knows for it.
        text = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
        if (text.isEmpty())
            text = QLocale::languageToCode(locale.language());
        break;
    case LOCALE_SISO3166CTRYNAME:
        text = QLocale::territoryToCode(locale.territory());
        break;
    case LOCALE_SNAME:
        text = locale.name();
        break;
    case LOCALE_SNATIVELANGNAME:
        text = locale.nativeLanguageName();
        break;
    case LOCALE_SENGLISHLANGUAGENAME:
        text = QLocale::languageToString(locale.language());
        break;
    case LOCALE_SENGLISHCOUNTRYNAME:
        text = QLocale::territoryToString(locale.territory());
        break;
    default:
        break;
    }
    // Every kind passes through here. An ISO 639 code "fr" comes back as "fr_FR", and an unknown
    // kind's empty text stays empty.
    return CompleteLocaleName(text);
}

QString GetLocaleName(int32_t kind) { return GetLocaleName(kind, QLocale()); }

namespace {
// The hook can be replaced from any thread while ShellOpenURL runs, so both access it only under
// this lock.
std::mutex gOpenLock;
std::function<bool(const QString&)> gOpenHook;
} // namespace

void SetShellOpenHook(std::function<bool(const QString& target)> hook)
{
    std::scoped_lock guard(gOpenLock);
    gOpenHook = std::move(hook);
}

bool ShellOpenURL(const QString& target)
{
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return false;
    // The hook is copied under the lock and called outside it, so a hook that calls
    // SetShellOpenHook itself does not deadlock. It receives url.toString(), not the raw target.
    std::function<bool(const QString&)> hook;
    {
        std::scoped_lock guard(gOpenLock);
        hook = gOpenHook;
    }
    if (hook)
        return hook(url.toString());
    return QDesktopServices::openUrl(url);
}

QString HostFromEnvironment(const char* name)
{
    QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty()) {
        // A warning passes without any logging rule: a deployment's
        // start-up script sees the line on standard error.
        qCWarning(lcFoundation, "%s is empty: the default host stays", name);
        return QString();
    }
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    qsizetype schemeEnd = -1;
    // Both prefixes are tested, but at most one can match, because they differ in the fifth
    // character; schemeEnd is then that prefix's length.
    for (const char* scheme : { "http://", "https://" }) {
        if (value.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            schemeEnd = qsizetype(qstrlen(scheme));
    }
    // Requires at least one character after the scheme, then rejects any Unicode space, any
    // control below 0x20 and DEL anywhere in the value.
    bool clean = schemeEnd > 0 && value.size() > schemeEnd;
    for (const QChar c : value)
        clean = clean && !c.isSpace() && c.unicode() >= 0x20 && c.unicode() != 0x7F;
    if (!clean) {
        // The value itself is not echoed: it may hold anything, line breaks included.
        qCWarning(lcFoundation, "%s is not an http or https address: the default host stays", name);
        return QString();
    }
    return value;
}
