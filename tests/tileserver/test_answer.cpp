// DrawTile answers what it found, and the road after a download leaves the
// decoding to the threads: the 16 ms drain only stores.
#include "TileTestSupport.h"

#include <QFile>

namespace {

const QColor AnswerRed(230, 20, 20);
const QColor AnswerGreen(20, 210, 40);

} // namespace

TEST_F(TileServerTest, DrawTileAnswersDrawnMissingOrWaiting)
{
    FakeClock clock; // the back-off delay does not pass while the test runs
    Tiles->AddToCache(tsOSM, 3, 5, 12, MakeTilePicture("PNG", AnswerRed, 16));
    // The tile (4, 5) failed once: it waits out its back-off.
    ServeTile(4, 5, 12, QByteArray("no tile"), 500);
    Ask(4, 5, 12);
    ASSERT_TRUE(PumpUntil([&] {
        Tiles->CheckForTiles(); // the 16 ms tick picks up failures
        return Tiles->Backoff().Count() == 1;
    }));
    Reports.clear();

    struct Case {
        const char* Name;
        int32_t X;
        TTileState State;
        bool Picture;
        int Asked; // jobs handed to a thread by this call
    };
    const Case cases[] = {
        { "memory hit", 3, TTileState::Drawn, true, 0 },
        { "miss queued", 6, TTileState::Missing, false, 1 },
        { "waiting out its back-off", 4, TTileState::Waiting, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = Tiles->LoadingTiles();
        const TTileAnswer answer = Tiles->DrawTile(true, c.X, 5, 12, 256, Tiles->DirectLoadLocalTile());
        EXPECT_EQ(answer.State, c.State);
        EXPECT_EQ(answer.Drawn(), c.State == TTileState::Drawn);
        EXPECT_EQ(!answer.Picture.isNull(), c.Picture);
        EXPECT_EQ(Tiles->LoadingTiles() - before, c.Asked);
        if (c.Picture) {
            EXPECT_EQ(answer.Picture.pixelColor(8, 8).red(), AnswerRed.red());
        }
    }
    // The one report is the queued miss; a waiting tile asks for no frame.
    EXPECT_EQ(Reports, (std::vector<TLoadReport> { { 6, 5, 12, 0 } }));

    // The map draws the picture with the server's opacity.
    Tiles->setOpacity(0.25);
    EXPECT_FLOAT_EQ(Tiles->DrawTile(true, 3, 5, 12, 256, Tiles->DirectLoadLocalTile()).Opacity, 0.25f);
    // A cancelled server answers missing and asks for nothing.
    Tiles->setCancel(true);
    EXPECT_EQ(Tiles->DrawTile(true, 3, 5, 12, 256, Tiles->DirectLoadLocalTile()).State, TTileState::Missing);
    EXPECT_EQ(Tiles->LoadingTiles(), 0);
}

TEST_F(TileServerTest, TheDrainStoresPicturesTheThreadsDecoded)
{
    ASSERT_TRUE(Download({ { { 12, 3, 5 }, MakeTilePicture("PNG", AnswerRed) },
        { { 12, 4, 5 }, MakeTilePicture("JPG", AnswerGreen) } }));
    // Both pictures were decoded on their way into the received list.
    const int64_t decoded = TileDecodeCount();
    EXPECT_EQ(TakeAll(), 2);
    EXPECT_EQ(TileDecodeCount(), decoded) << "the main thread decoded a delivered tile";
    EXPECT_TRUE(IsCached(3, 5, 12));
    EXPECT_TRUE(IsCached(4, 5, 12));
    EXPECT_EQ(ReadFileBytes(CachedPath(4, 5, 12)), MakeTilePicture("JPG", AnswerGreen));
    const TTileAnswer answer = Draw(true, 4, 5, 12, TRectF { 0, 0, 256, 256 });
    ASSERT_EQ(answer.State, TTileState::Drawn);
    EXPECT_NEAR(Surface->Image().pixelColor(128, 128).green(), AnswerGreen.green(), 12);
}

TEST_F(TileServerTest, ADamagedDiskFileDecodedOnTheThreadIsDeletedAndDownloadedAgain)
{
    // A cut-off file in the disk cache, asked while direct loads are off:
    // the thread reads it, fails to decode it, and the drain deletes it.
    QByteArray cut = MakeTilePicture("PNG", AnswerRed);
    cut.chop(cut.size() / 2);
    WriteFileBytes(CachedPath(3, 5, 12), cut);
    ServeTile(3, 5, 12, MakeTilePicture("PNG", AnswerGreen));
    Tiles->setDirectLoadLocalTile(false);
    Ask(3, 5, 12);
    ASSERT_TRUE(PumpUntil([&] { return Tiles->ReceivedCount() == 1 && ThreadsIdle(); }));
    Reports.clear();
    TakeAll();
    EXPECT_EQ(Reports.back(), (TLoadReport { 3, 5, 12, 0 }));
    EXPECT_FALSE(IsCached(3, 5, 12));
    EXPECT_FALSE(QFile::exists(CachedPath(3, 5, 12)));
    // The next paint downloads it and writes it in the file's place.
    const int requests = Server.RequestCount();
    Ask(3, 5, 12);
    ASSERT_TRUE(WaitForDownloads(requests + 1));
    TakeAll();
    EXPECT_TRUE(IsCached(3, 5, 12));
    EXPECT_EQ(ReadFileBytes(CachedPath(3, 5, 12)), MakeTilePicture("PNG", AnswerGreen));
}

TEST_F(TileServerTest, DownloadedVectorTilesReachTheirGroupsThroughTheReceiveRoad)
{
    setTileHostSetting(TTileHost::VectorMapZen, Server.BaseUrl() + QStringLiteral("/vector"));
    const QByteArray geojson = R"({"type":"FeatureCollection","features":[]})";
    Server.SetHandler([&](const std::string&, const std::string&) {
        LoopbackServer::Route route;
        route.Body = geojson;
        return route;
    });
    FakeVectorGroups groups;
    Tiles = std::make_unique<TNativeMapServer>(&groups, &Parent, 20, 0);
    Tiles->setLocalCache(CacheDir);
    Tiles->setDraw(true);
    Tiles->SetTileServer(tsVectorMapZen);
    Tiles->DrawTile(true, 8411, 5739, 14, 256, Tiles->DirectLoadLocalTile());
    const TTileAnswer asked = Tiles->DrawTile(true, 8411, 5739, 14, 256, Tiles->DirectLoadLocalTile());
    EXPECT_EQ(asked.State, TTileState::Missing);
    ASSERT_TRUE(PumpUntil([&] { return Tiles->ReceivedCount() == 1; }));
    const int64_t decoded = TileDecodeCount();
    Tiles->CheckForTiles();
    EXPECT_EQ(TileDecodeCount(), decoded); // a vector tile is no picture
    FakeVectorGroup* group = groups.Group(QStringLiteral("_JSON_14\\8411\\5739"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->PreparedZoom, 14);
    EXPECT_EQ(group->Streams, std::vector<QByteArray> { geojson });
    // Its group filled, the tile counts as drawn, with no picture to draw.
    group->Shapes = 2;
    const TTileAnswer drawn = Tiles->DrawTile(true, 8411, 5739, 14, 256, Tiles->DirectLoadLocalTile());
    EXPECT_EQ(drawn.State, TTileState::Drawn);
    EXPECT_TRUE(drawn.Picture.isNull());
}
