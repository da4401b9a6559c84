// Tile hosts and the Bing REST host taken from the environment at start-up:
// a good value reaches the URLs the catalogue builds, a bad one leaves the
// default and says so in one line on standard error.
#include "TestSupport.h"
#include "uqvBingRest.h"
#include "uqvNativeTileServer.h"

#include <QByteArray>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Pairs each tile-host environment variable with the host it sets and one service whose URLs are
// built on that host, so a value can be checked all the way into a built URL.
struct TVariableCase {
    const char* Name;
    TTileHost Host;
    TTileServer Service; // a service built on that host
};

// The tests index this array and a vector of values in the same order, so the two must stay
// aligned.
const TVariableCase Variables[] = {
    { "QV_OSM_HOST", TTileHost::OSM, tsOSM },
    { "QV_MAPQUEST_HOST", TTileHost::MapQuest, tsOpenMapQuestSat },
    { "QV_CLOUDMADE_HOST", TTileHost::CloudMade, tsCloudMade },
    { "QV_OPENCYCLEMAP_HOST", TTileHost::OpenCycleMap, tsOpenCycleMap },
    { "QV_OPNV_HOST", TTileHost::OPNV, tsOPNV },
    { "QV_ARCGIS_HOST", TTileHost::ArcGis, tsArcGisWorldTopoMap },
    { "QV_HERE_HOST", TTileHost::Here, tsHereNormal },
    { "QV_VECTORMAPZEN_HOST", TTileHost::VectorMapZen, tsVectorMapZen },
};

} // namespace

// Clears every variable and setting around each test.
class TileHostEnvTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Unsets every variable and resets both host settings, so no value from one test or from the
    // process environment leaks into the next; it runs both before and after each test.
    static void Clear()
    {
        for (const auto& v : Variables)
            qunsetenv(v.Name);
        qunsetenv("QV_BING_REST_HOST");
        ResetTileHostSettings();
        ResetBingRestHost();
    }
    // Runs ApplyTileHostEnvironment and returns what it wrote to stderr.
    static std::string Apply()
    {
        ::testing::internal::CaptureStderr();
        ApplyTileHostEnvironment();
        return ::testing::internal::GetCapturedStderr();
    }
};

namespace {

// Counts newline characters, so a message with no final newline counts as zero lines; for example,
// "a\nb\n" gives 2.
size_t LineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

} // namespace

TEST_F(TileHostEnvTest, EveryVariableReachesTheUrlsOfItsServices)
{
    std::vector<QString> values;
    int port = 40000;
    for (const auto& v : Variables) {
        values.push_back(QStringLiteral("http://127.0.0.1:%1/%2").arg(port++).arg(QLatin1String(v.Name)));
        qputenv(v.Name, values.back().toUtf8());
    }
    qputenv("QV_BING_REST_HOST", "https://127.0.0.1:39999/bing/"); // the trailing slash goes
    EXPECT_EQ(Apply(), "");
    TTileUrlParams params;
    params.Key = QStringLiteral("k");
    params.Style = QStringLiteral("s");
    for (size_t i = 0; i < std::size(Variables); ++i) {
        const auto& v = Variables[i];
        SCOPED_TRACE(v.Name);
        EXPECT_EQ(TileHostSetting(v.Host), values[i]);
        // Tile x=3, y=3 at zoom 5; the check only needs the URL to begin with the host and a
        // slash, not the rest of the path.
        const QString url = BuildTileUrl(v.Service, params, 3, 3, 5);
        EXPECT_TRUE(url.startsWith(values[i] + QLatin1Char('/'))) << url.toStdString();
    }
    EXPECT_EQ(BingRestHost(), QStringLiteral("https://127.0.0.1:39999/bing"));
}

TEST_F(TileHostEnvTest, SubHostPlaceholderAndSchemeCaseAreKept)
{
    // The spaces at both ends and the trailing slashes are expected to go, while the upper-case
    // scheme and the {s} placeholder stay, as the expected URLs below show.
    qputenv("QV_OSM_HOST", "  HTTPS://127.0.0.1:8443/{s}//  ");
    EXPECT_EQ(Apply(), "");
    TTileUrlParams params;
    // The sub-host comes from the tile coordinates: (3,3) gives "a" and (2,3) gives "c" at zoom 5.
    EXPECT_EQ(BuildTileUrl(tsOSM, params, 3, 3, 5), QStringLiteral("HTTPS://127.0.0.1:8443/a/5/3/3.png"));
    EXPECT_EQ(BuildTileUrl(tsOSM, params, 2, 3, 5), QStringLiteral("HTTPS://127.0.0.1:8443/c/5/2/3.png"));
}

TEST_F(TileHostEnvTest, BadValueLeavesTheDefaultWithOneLineOnStderr)
{
    const QString osmDefault = TileHostSetting(TTileHost::OSM);
    const QString bingDefault = BingRestHost();
    // Covers empty and blank values, other schemes, a missing scheme, a missing host, a space and
    // a control character; each one must be rejected.
    const char* const bad[] = { "", "   ", "ftp://127.0.0.1", "127.0.0.1:8080", "http://", "https:///",
        "file:///etc/passwd", "javascript:alert(1)", "http://127.0.0.1/a b", "http://127.0.0.1/\x01" };
    for (const char* value : bad) {
        SCOPED_TRACE(value);
        qputenv("QV_OSM_HOST", value);
        qputenv("QV_BING_REST_HOST", value);
        const std::string err = Apply();
        // Both variables hold the same bad value, so two lines are expected, one naming each
        // variable.
        EXPECT_EQ(LineCount(err), 2u) << err;
        EXPECT_NE(err.find("QV_OSM_HOST"), std::string::npos) << err;
        EXPECT_NE(err.find("QV_BING_REST_HOST"), std::string::npos) << err;
        EXPECT_EQ(TileHostSetting(TTileHost::OSM), osmDefault);
        EXPECT_EQ(BingRestHost(), bingDefault);
    }
}

TEST_F(TileHostEnvTest, UnsetVariablesChangeNothingAndSayNothing)
{
    // A setting made in code before the call must survive when no variable is set.
    setTileHostSetting(TTileHost::ArcGis, QStringLiteral("http://127.0.0.1:1")); // a setting made before
    EXPECT_EQ(Apply(), "");
    EXPECT_EQ(TileHostSetting(TTileHost::ArcGis), QStringLiteral("http://127.0.0.1:1"));
    // After a reset, the defaults must also be left as they are by a run with nothing set.
    ResetTileHostSettings();
    const QString defaults = TileHostSetting(TTileHost::Here);
    EXPECT_EQ(Apply(), "");
    EXPECT_EQ(TileHostSetting(TTileHost::Here), defaults);
}
