// Failures the component hides from its user are told without any logging
// rule, once per cause and host a minute; debug and info stay off.
#include "LogCapture.h"
#include "TestSupport.h"
#include "qvLog.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(LogDefaults, WarningsPassWithoutARuleDebugAndInfoDoNot)
{
    // An empty rule leaves each category on its own default levels.
    TLogCapture defaults { QString() }; // no rule: the categories' own defaults
    for (const QLoggingCategory* category : { &lcPlatform(), &lcFoundation(), &lcGraphics(), &lcDownloads(), &lcTiles(),
             &lcServices(), &lcFormats(), &lcShapes(), &lcMap() }) {
        SCOPED_TRACE(category->categoryName());
        EXPECT_TRUE(category->isCriticalEnabled());
        EXPECT_TRUE(category->isWarningEnabled());
        EXPECT_FALSE(category->isInfoEnabled());
        EXPECT_FALSE(category->isDebugEnabled());
    }
    qCDebug(lcTiles) << "a detail";
    qCInfo(lcTiles) << "an event";
    qCWarning(lcTiles) << "a failure";
    // Only the warning reaches the capture, because debug and info are off by default.
    ASSERT_EQ(defaults.Entries().size(), 1u);
    EXPECT_EQ(defaults.Count("qv.tiles", QtWarningMsg, { QStringLiteral("a failure") }), 1);
}

TEST(TWarningLimiter, OncePerKeyAMinuteTellingWhatWasHeldBack)
{
    TWarningLimiter limiter;
    const QString down = QStringLiteral("down|a");
    // The start is 65536 ms before the 32-bit tick wraps, so the last two steps (at 500000) fall
    // after the wrap and the elapsed time must be taken modulo 2^32.
    const uint32_t start = 0xFFFF0000u; // across the clock's wrap
    struct Step {
        const char* Key;
        uint32_t At;
        int32_t Allowed;
    };
    // Allow gives 0 for a first line, -1 for a line held back, and a positive count of the lines
    // held back since the last one told: the two at 1 and 59999 make it 2 at 60000, and the one at
    // 60001 makes it 1 at 500000.
    const Step steps[] = {
        { "down|a", 0, 0 }, // the first line is told
        { "down|a", 1, -1 },
        { "down|b", 2, 0 }, // another host
        { "refused|a", 3, 0 }, // another cause
        { "down|a", 59999, -1 },
        { "down|a", 60000, 2 }, // a minute later, with the two held back
        { "down|a", 60001, -1 },
        { "down|a", 500000, 1 },
        { "down|b", 500000, 0 },
    };
    for (const Step& s : steps)
        EXPECT_EQ(limiter.Allow(QString::fromLatin1(s.Key), start + s.At), s.Allowed) << s.Key << " at " << s.At;
    // Three keys remain: down|a, down|b and refused|a.
    EXPECT_EQ(limiter.Count(), 3);
}

TEST(TWarningLimiter, KeysStayBounded)
{
    TWarningLimiter limiter;
    // Every key is new, so each is told with 0, while the stored keys never exceed MaxKeys.
    for (int32_t i = 0; i < 3 * TWarningLimiter::MaxKeys; ++i)
        EXPECT_EQ(limiter.Allow(QString::number(i), 1000 + static_cast<uint32_t>(i)), 0);
    EXPECT_LE(limiter.Count(), TWarningLimiter::MaxKeys);
}

TEST(WarnLimited, OneLinePerCauseAndHostAMinuteOnTheInjectableClock)
{
    // The fake clock stands still, so the twenty repeats fall within one interval until the Step
    // below.
    FakeClock clock;
    TLogCapture log { QString() };
    const QString host = QStringLiteral("http://127.0.0.1:8123");
    const QString other = QStringLiteral("http://127.0.0.1:8124");
    EXPECT_TRUE(WarnLimited(lcTiles(), QStringLiteral("tile download failed, status 503"), host,
        QStringLiteral("http://127.0.0.1:8123/osm/12/3/5.png")));
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(WarnLimited(lcTiles(), QStringLiteral("tile download failed, status 503"), host));
    // The limiter's key holds both cause and host, so another host is told at once.
    EXPECT_TRUE(WarnLimited(lcTiles(), QStringLiteral("tile download failed, status 503"), other));
    EXPECT_TRUE(WarnLimited(lcTiles(), QStringLiteral("tile download failed, status 404"), host));
    // The same cause and host in another layer is another line.
    EXPECT_TRUE(WarnLimited(lcServices(), QStringLiteral("tile download failed, status 503"), host));
    // A step of exactly IntervalMs makes the line due again, as at 60000 in the limiter's steps.
    clock.Step(TWarningLimiter::IntervalMs);
    EXPECT_TRUE(WarnLimited(lcTiles(), QStringLiteral("tile download failed, status 503"), host));

    // Four tiles lines are told: the first, the other host, the 404, and the one after the step.
    EXPECT_EQ(log.Count("qv.tiles", QtWarningMsg), 4);
    EXPECT_EQ(log.Count("qv.services", QtWarningMsg), 1);
    // A told line is the message, then the host in parentheses, then the full address after a
    // colon.
    EXPECT_EQ(log.Count("qv.tiles", QtWarningMsg,
                  { QStringLiteral("tile download failed, status 503 (http://127.0.0.1:8123): http://127.0.0.1:8123/"
                                   "osm/12/3/5.png") }),
        1);
    // Only the line after the step carries the count of the twenty held back.
    EXPECT_EQ(log.Count("qv.tiles", QtWarningMsg, { QStringLiteral("; 20 more since the last line") }), 1);
}

TEST(WarnLimited, NothingWhenTheCategorysWarningsAreOff)
{
    FakeClock clock;
    TLogCapture log(QStringLiteral("qv.tiles.warning=false"));
    EXPECT_FALSE(WarnLimited(lcTiles(), QStringLiteral("tile file not written"), QStringLiteral("/cache/OSM")));
    // With the category's warnings off, WarnLimited returns false and nothing is logged.
    EXPECT_TRUE(log.Entries().empty());
}

TEST(WarnLimited, ThreadsTogetherTellOneLine)
{
    FakeClock clock;
    TLogCapture log { QString() };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                WarnLimited(lcDownloads(), QStringLiteral("tile download failed"), QStringLiteral("http://host:1"));
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads make 800 calls with one key at one fake instant and only one line comes out, so
    // no two threads both find the key due.
    EXPECT_EQ(log.Count("qv.downloads", QtWarningMsg), 1);
}

TEST(UrlHostForLog, SchemeHostAndPortOnly)
{
    // The path, the query and its key are dropped, leaving scheme, host and port.
    EXPECT_EQ(UrlHostForLog(QStringLiteral("http://127.0.0.1:4000/osm/a/1/2/3.png?key=secret")),
        QStringLiteral("http://127.0.0.1:4000"));
    // The user name and password are dropped from the host.
    EXPECT_EQ(UrlHostForLog(QStringLiteral("https://user:pw@tiles.example.org/x")),
        QStringLiteral("https://tiles.example.org"));
    // A string with no scheme is told as "<address>".
    EXPECT_EQ(UrlHostForLog(QStringLiteral("/cache/OSM/1/2/3")), QStringLiteral("<address>"));
}

TEST(LogNames, AFileOrAddressIsToldWithoutItsKeyOrData)
{
    struct TCase {
        const char* Name;
        const char* Told;
    };
    const TCase cases[] = {
        { "/home/someone/maps/city.kml", "/home/someone/maps/city.kml" },
        { "http://127.0.0.1:8080/x.kml?key=SECRET", "http://127.0.0.1:8080/x.kml" },
        { "https://user:pw@example.com/pic.png", "https://example.com/pic.png" },
        { "data:image/png;base64,iVBORw0KGgo=", "<data text>" },
        { "DATA:text/plain,hello", "<data text>" },
    };
    for (const TCase& c : cases) {
        const QString told = NameForLog(QString::fromLatin1(c.Name));
        EXPECT_EQ(told, QString::fromLatin1(c.Told)) << c.Name;
        // Neither the key's value nor the password may survive in what is told.
        EXPECT_FALSE(told.contains(QStringLiteral("SECRET")) || told.contains(QStringLiteral("pw"))) << c.Name;
    }
}
