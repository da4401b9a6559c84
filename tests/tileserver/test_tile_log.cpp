// Failures the tile road hides from the map's user are told without any
// logging rule, as one warning line per cause and host a minute.
#include "LogCapture.h"
#include "TileTestSupport.h"
#include "qvLog.h"

#include <QFile>
#include <functional>

namespace {

const QColor LogGreen(30, 180, 90);

} // namespace

class TileLogTest : public TileServerTest {
protected:
    // Tiles of one view, two on each of threads A, B and C.
    const std::vector<std::pair<int32_t, int32_t>> ViewTiles
        = { { 3, 5 }, { 3, 4 }, { 2, 5 }, { 5, 5 }, { 5, 4 }, { 4, 5 } };
    void TearDown() override
    {
        HttpDefaults().TileMaxBodyBytes = MaxBody;
        TileServerTest::TearDown();
    }

    const int64_t MaxBody = HttpDefaults().TileMaxBodyBytes.load();
    FakeClock Clock;
};

TEST_F(TileLogTest, EachHiddenFailureIsOneWarningLinePerHostAMinute)
{
    struct Case {
        const char* Name;
        LoopbackServer::Route Route;
        // Done before the view is painted.
        std::function<void()> Before;
        const char* Category;
        QString Line;
        // Where it happened: the line names it.
        std::function<QString()> Host;
    };
    const QByteArray good = MakeTilePicture("PNG", LogGreen);
    const QString notAFolder = CacheDir + QStringLiteral("/a-file");
    WriteFileBytes(notAFolder, "not a folder");
    const std::vector<Case> cases = {
        { "a host failing", { 503, good }, [] {}, "qv.downloads", QStringLiteral("tile download failed: status 503"),
            [&] { return Server.BaseUrl(); } },
        { "a body refused", { 200, QByteArray(8192, 'x') }, [] { HttpDefaults().TileMaxBodyBytes = 4096; },
            "qv.downloads", QStringLiteral("tile body refused: larger than"), [&] { return Server.BaseUrl(); } },
        { "the cache folder not writable", { 200, good }, [&] { Tiles->setLocalCache(notAFolder); }, "qv.tiles",
            QStringLiteral("tile file not written"), [&] { return notAFolder + QStringLiteral("/OSM"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Tiles->ClearCache();
        Tiles->setLocalCache(CacheDir);
        c.Before();
        for (const auto& [x, y] : ViewTiles)
            ServeTile(x, y, 12, c.Route);
        TLogCapture log { QString() }; // no rule: what a user sees
        for (const auto& [x, y] : ViewTiles)
            PaintAndSettle(x, y, 12);
        EXPECT_EQ(
            log.Count(c.Category, QtWarningMsg, { c.Line, QStringLiteral("(") + c.Host() + QStringLiteral(")") }), 1);
        // Nothing else is told, and no detail without a rule.
        EXPECT_EQ(log.Entries().size(), 1u);
        // A minute later the failure is told again, with what was held back.
        Clock.Step(TWarningLimiter::IntervalMs);
        Tiles->ClearCache();
        PaintAndSettle(3, 5, 12);
        EXPECT_EQ(log.Count(c.Category, QtWarningMsg, { c.Line, QStringLiteral("; 5 more since the last line") }), 1);
        EXPECT_EQ(log.Entries().size(), 2u);
        HttpDefaults().TileMaxBodyBytes = MaxBody;
    }
}
