// ParseURL, IsURL, GetLocaleName and ShellOpenURL as tables of cases.
#include "uqvMapUtil_http.h"

#include <gtest/gtest.h>

namespace {
struct UrlParts {
    const char* Protocol;
    const char* User;
    const char* Password;
    const char* Host;
    const char* Port;
    const char* Path;
    const char* Document;
    const char* Params;
};
} // namespace

TEST(ParseURL, SplitsEveryPart)
{
    struct Case {
        const char* Url;
        UrlParts Want;
    };
    // Missing parts take defaults: http, localhost, "/" and the port of the scheme, which is 443
    // for https in any case, 21 for ftp and 80 for http. A given port wins. Path keeps the query,
    // Document is Path up to the first '?', and Params is the rest after it.
    const Case cases[] = {
        { "https://user:pa:ss@host.example:8443/a/b?x=1",
            { "https", "user", "pa:ss", "host.example", "8443", "/a/b?x=1", "/a/b", "x=1" } },
        { "HTTPS://h/", { "HTTPS", "", "", "h", "443", "/", "/", "" } },
        { "ftp://[2001:db8::1]/pub/f.txt", { "ftp", "", "", "2001:db8::1", "21", "/pub/f.txt", "/pub/f.txt", "" } },
        { "http://[::1]:8080/x?", { "http", "", "", "::1", "8080", "/x?", "/x", "" } },
        { "/only/a/path", { "http", "", "", "localhost", "80", "/only/a/path", "/only/a/path", "" } },
        { "", { "http", "", "", "localhost", "80", "/", "/", "" } },
        { "www.example.org", { "http", "", "", "www.example.org", "80", "/", "/", "" } },
        { "http://bob@h", { "http", "bob", "", "h", "80", "/", "/", "" } },
        // An "@" behind the first "/" belongs to the path.
        { "http://h/mail@x?a=b?c", { "http", "", "", "h", "80", "/mail@x?a=b?c", "/mail@x", "a=b?c" } },
        { "gopher://h:70/", { "gopher", "", "", "h", "70", "/", "/", "" } },
        // Unclosed bracket: the rest is the host, nothing is read past it.
        { "http://[::1/p", { "http", "", "", "::1", "80", "/p", "/p", "" } },
        { "http://@:/", { "http", "", "", "localhost", "", "/", "/", "" } },
    };
    for (const auto& c : cases) {
        // Fresh strings for each case keep values from one case out of the next.
        QString protocol, user, password, host, port, path, document, params;
        ParseURL(QString::fromUtf8(c.Url), protocol, user, password, host, port, path, document, params);
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(protocol, QString::fromUtf8(c.Want.Protocol));
        EXPECT_EQ(user, QString::fromUtf8(c.Want.User));
        EXPECT_EQ(password, QString::fromUtf8(c.Want.Password));
        EXPECT_EQ(host, QString::fromUtf8(c.Want.Host));
        EXPECT_EQ(port, QString::fromUtf8(c.Want.Port));
        EXPECT_EQ(path, QString::fromUtf8(c.Want.Path));
        EXPECT_EQ(document, QString::fromUtf8(c.Want.Document));
        EXPECT_EQ(params, QString::fromUtf8(c.Want.Params));
    }
}

TEST(IsURL, HttpColonOrWwwOnly)
{
    const std::pair<const char*, bool> cases[] = {
        { "http://a", true },
        { "HTTP://A", true },
        { "Http:x", true },
        { "www.a.b", true },
        { "WWW.x", true },
        { "https://a", false },
        { "ftp://a", false },
        { "/tmp/x.gpx", false },
        { "", false },
        { "htt", false },
        { " http://a", false },
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(IsURL(QString::fromUtf8(text)), want) << text;
}

TEST(GetLocaleName, LanguageCodesAreCompletedNamesKeptAsTheyAre)
{
    struct Case {
        QLocale Locale;
        int32_t Kind;
        const char* Want;
    };
    // Each kind picks one part of the locale, and the result is then completed: "AT" becomes
    // "AT_AT" and the English name becomes "German_GERMAN". "de_AT" already holds '_' and is kept,
    // and an unknown kind gives an empty string.
    const Case cases[] = {
        { QLocale(QLocale::French, QLocale::France), LOCALE_SISO639LANGNAME, "fr_FR" },
        // The language is completed with itself, not with the territory.
        { QLocale(QLocale::English, QLocale::UnitedStates), LOCALE_SISO639LANGNAME, "en_EN" },
        { QLocale(QLocale::German, QLocale::Austria), LOCALE_SNAME, "de_AT" },
        { QLocale(QLocale::German, QLocale::Austria), LOCALE_SISO3166CTRYNAME, "AT_AT" },
        { QLocale(QLocale::German, QLocale::Austria), LOCALE_SENGLISHLANGUAGENAME, "German_GERMAN" },
        { QLocale(QLocale::German, QLocale::Austria), 0x7777, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetLocaleName(c.Kind, c.Locale), QString::fromUtf8(c.Want)) << c.Want;

    // Without a locale argument the default QLocale is used. It is saved and set back so that
    // later tests are not affected.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    EXPECT_EQ(GetLocaleName(LOCALE_SISO639LANGNAME), QStringLiteral("cs_CS"));
    QLocale::setDefault(saved);
}

TEST(CompleteLocaleName, Table)
{
    // A name without '_' gets '_' and its upper-cased self appended, so "zh-Hans" becomes
    // "zh-Hans_ZH-HANS". Names that hold '_', '_' alone included, and the empty name stay as they
    // are.
    const std::pair<const char*, const char*> cases[]
        = { { "fr", "fr_FR" }, { "pt_BR", "pt_BR" }, { "_", "_" }, { "", "" }, { "zh-Hans", "zh-Hans_ZH-HANS" } };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(CompleteLocaleName(QString::fromUtf8(in)), QString::fromUtf8(want)) << in;
}

TEST(ShellOpenURL, OnlyWebAndMailTargetsReachTheOpener)
{
    QStringList opened;
    // The hook stands in for the system opener. It records each target it is given and reports
    // success.
    SetShellOpenHook([&](const QString& target) {
        opened << target;
        return true;
    });
    // http and https in any case and mailto are passed on. Any other scheme, a plain path, empty
    // text or free text returns false.
    const std::pair<const char*, bool> cases[] = {
        { "https://example.org/a?b=c", true },
        { "HTTP://example.org", true },
        { "mailto:a@b.c", true },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "smb://host/share", false },
        { "", false },
        { "not a url at all", false },
    };
    for (const auto& [target, want] : cases)
        EXPECT_EQ(ShellOpenURL(QString::fromUtf8(target)), want) << target;
    // The hook captures the local list by reference, so it is cleared before the list goes out of
    // scope. The count of 3 equals the true cases, which shows that refused targets never reached
    // it.
    SetShellOpenHook({});
    EXPECT_EQ(opened.size(), 3);
}
