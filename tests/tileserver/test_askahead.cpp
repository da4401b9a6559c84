// A view's tiles read ahead of its first paint from the disk cache by the
// threads without a paint, and found there by the paint that follows.
#include "TileTestSupport.h"

namespace {

const QColor AskAheadGreen(0, 255, 0);
const QColor AskAheadRed(255, 0, 0);

// Queued and in-progress addresses of every thread.
QSet<QString> AskAheadPending(TNativeMapServer& tiles)
{
    QSet<QString> urls;
    for (int i = 0; i < 4; ++i) {
        TThreadTilePool* pool = tiles.ThreadTilePool(i);
        for (const QString& url : pool->QueuedUrls())
            urls.insert(url);
        if (!pool->InProgressUrl().isEmpty())
            urls.insert(pool->InProgressUrl());
    }
    return urls;
}

} // namespace

TEST_F(TileServerTest, AViewAskedAheadIsReadFromDiskWithoutAPaint)
{
    // (3, 5) and (4, 5) on disk, (3, 6) only on the host, (4, 6) in memory.
    WriteFileBytes(CachedPath(3, 5, 12), MakeTilePicture("PNG", AskAheadGreen));
    WriteFileBytes(CachedPath(4, 5, 12), MakeTilePicture("PNG", AskAheadGreen));
    ServeTile(3, 6, 12, MakeTilePicture("PNG", AskAheadRed));
    ASSERT_TRUE(Tiles->AddToCache(tsOSM, 4, 6, 12, MakeTilePicture("PNG", AskAheadRed)));
    const std::vector<TTileSlot> view { { 3, 5, true }, { 4, 5, false }, { 3, 6, true }, { 4, 6, true } };

    Tiles->AskViewTiles(12, view, 256);
    EXPECT_EQ(Tiles->LastZoom(), 12);
    // One ask wakes the threads: no second ask, no paint.
    ASSERT_TRUE(PumpUntil([&] { return Tiles->ReceivedCount() == 2; }));
    EXPECT_EQ(AskAheadPending(*Tiles), QSet<QString> {}); // the download waits for a paint
    EXPECT_EQ(Server.RequestCount(), 0);
    TakeAll();
    for (const TTileSlot& slot : view) {
        Draw(slot.Visible, slot.X, slot.Y, 12, TRectF { 0, 0, 256, 256 });
        EXPECT_EQ(Tiles->TileOK(), slot.X != 3 || slot.Y != 6) << slot.X << "," << slot.Y;
    }
    EXPECT_EQ(AskAheadPending(*Tiles), QSet<QString> { OsmUrl(3, 6, 12) });
}

TEST_F(TileServerTest, APaintAfterTheAskKeepsTheAskedJobsAndAsksNothingTwice)
{
    const std::vector<TTileSlot> view { { 3, 5, true }, { 4, 5, true }, { 3, 6, true }, { 4, 6, true } };
    QSet<QString> asked;
    for (const TTileSlot& slot : view) {
        WriteFileBytes(CachedPath(slot.X, slot.Y, 12), MakeTilePicture("PNG", AskAheadGreen));
        asked.insert(CachedPath(slot.X, slot.Y, 12));
    }
    // Held threads keep what they are given queued.
    for (int i = 0; i < 4; ++i)
        Tiles->ThreadTilePool(i)->setPause(true);
    Tiles->AskViewTiles(12, view, 256);
    EXPECT_EQ(AskAheadPending(*Tiles), asked);
    // The first paint of the same zoom clears no queue and adds no job.
    for (const TTileSlot& slot : view)
        Draw(true, slot.X, slot.Y, 12, TRectF { 0, 0, 256, 256 });
    EXPECT_EQ(AskAheadPending(*Tiles), asked);
    // Asked for a view of another zoom, the old zoom's jobs go.
    WriteFileBytes(CachedPath(7, 7, 13), MakeTilePicture("PNG", AskAheadGreen));
    Tiles->AskViewTiles(13, { { 7, 7, true } }, 256);
    EXPECT_EQ(Tiles->LastZoom(), 13);
    EXPECT_EQ(AskAheadPending(*Tiles), QSet<QString> { CachedPath(7, 7, 13) });
    for (int i = 0; i < 4; ++i)
        Tiles->ThreadTilePool(i)->setPause(false);
    ASSERT_TRUE(PumpUntil([&] { return Tiles->ReceivedCount() == 1; }));
}

TEST_F(TileServerTest, VectorTilesCountAsLoadingWhileTheirGroupIsBeingFilled)
{
    FakeVectorGroups groups;
    UseVectorServer(groups);
    EXPECT_FALSE(Tiles->VectorTilesLoading());
    Tiles->HandVectorTile(8411, 5739, 14, R"({"type":"FeatureCollection","features":[{}]})", 1);
    FakeVectorGroup* group = groups.Group(QStringLiteral("_JSON_14\\8411\\5739"));
    ASSERT_NE(group, nullptr);
    group->IsReady = false; // its worker builds the shapes
    EXPECT_TRUE(Tiles->VectorTilesLoading());
    group->IsReady = true;
    group->Shapes = 1;
    EXPECT_FALSE(Tiles->VectorTilesLoading());
    // A group freed meanwhile is not waited for.
    group->IsReady = false;
    groups.RemoveGroup(QStringLiteral("_JSON_14\\8411\\5739"));
    EXPECT_FALSE(Tiles->VectorTilesLoading());
}
