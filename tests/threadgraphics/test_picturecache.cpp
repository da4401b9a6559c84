// The picture cache of the image thread: a budget of decoded bytes, least
// recently asked out, pictures in use kept, pictures fitted to the side
// their caller draws them at.
#include "Pictures.h"
#include "TestSupport.h"
#include "uqvThreadGraphics.h"

#include <gtest/gtest.h>

namespace {

QString CacheDataUri(const QByteArray& png)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// A picture of side x side pixels: side * side * 4 bytes decoded.
QImage Square(int side)
{
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    return picture;
}

// Restores the process-wide budget a test lowers.
struct TBudgetGuard {
    ~TBudgetGuard() { PictureLimits().PictureCacheMB = 256; }
};

struct CacheListener {
    int Notices = 0;
    TNotifyEvent Handler()
    {
        return [this](TObject*) { ++Notices; };
    }
};

} // namespace

TEST(TPictureCache, KeepsWithinItsBudgetLeastRecentlyAskedOutPicturesInUseKept)
{
    // Pictures of 16 x 16 take 1 KiB; times are ms from a start, far apart
    // unless a case says otherwise.
    constexpr int64_t KiB = 1024;
    constexpr uint32_t Start = 100000;
    struct TStep {
        char Name; // the picture
        int Side; // inserted with that side; 0: asked (Find)
        uint32_t At;
        bool Result; // kept / found
    };
    struct TCase {
        const char* Name;
        int64_t Budget;
        std::vector<TStep> Steps;
        QString Kept; // names kept afterwards, in no order
        int64_t Bytes;
    };
    const std::vector<TCase> table = {
        { "within the budget", 3 * KiB, { { 'a', 16, 0, true }, { 'b', 16, 10000, true } }, "ab", 2 * KiB },
        { "the least recently asked goes", 2 * KiB,
            { { 'a', 16, 0, true }, { 'b', 16, 10000, true }, { 'a', 0, 20000, true }, { 'c', 16, 30000, true } }, "ac",
            2 * KiB },
        { "as many go as needed", 4 * KiB,
            { { 'a', 16, 0, true }, { 'b', 16, 10000, true }, { 'c', 16, 20000, true }, { 'd', 32, 30000, true } }, "d",
            4 * KiB },
        { "a picture in use stays and the newcomer is refused", 1 * KiB,
            { { 'a', 16, 0, true }, { 'a', 0, 29000, true }, { 'b', 16, 30000, false } }, "a", 1 * KiB },
        { "in use no longer after its time", 1 * KiB,
            { { 'a', 16, 0, true }, { 'a', 0, 30000 - TPictureCache::InUseMs, true }, { 'b', 16, 30000, true } }, "b",
            1 * KiB },
        { "larger than the budget", 1 * KiB, { { 'a', 32, 0, false } }, "", 0 },
        { "the same name again replaces it", 1 * KiB, { { 'a', 16, 0, true }, { 'a', 16, 500, true } }, "a", 1 * KiB },
    };
    for (const TCase& c : table) {
        TPictureCache cache;
        for (const TStep& step : c.Steps) {
            const TPictureKey key { QString(QChar(step.Name)), 0 };
            if (step.Side > 0)
                EXPECT_EQ(cache.Insert(key, Square(step.Side), c.Budget, Start + step.At), step.Result) << c.Name;
            else
                EXPECT_EQ(!cache.Find(key, Start + step.At).isNull(), step.Result) << c.Name;
        }
        QString kept;
        for (const char name : { 'a', 'b', 'c', 'd' })
            if (cache.Contains({ QString(QChar(name)), 0 }))
                kept += QChar(name);
        EXPECT_EQ(kept, c.Kept) << c.Name;
        EXPECT_EQ(cache.Bytes(), c.Bytes) << c.Name;
        EXPECT_LE(cache.Bytes(), c.Budget) << c.Name;
    }
}

TEST(TPictureCache, APictureAShapeHoldsIsNeverLetGoWhateverItsAge)
{
    // A marker keeps the picture it draws: letting it go would free nothing,
    // and the marker, told of the eviction, would ask for it again (a
    // download and a decode for every newcomer, in a loop). One behind it
    // that nobody holds goes instead; with none, the newcomer is refused.
    constexpr int64_t KiB = 1024;
    struct TCase {
        const char* Name;
        int64_t Budget;
        bool NewcomerKept;
        QString Kept;
    };
    const TCase table[] = {
        { "the one nobody holds goes", 2 * KiB, true, "ac" },
        { "nothing else to let go: the newcomer is refused", 1 * KiB, false, "a" },
    };
    for (const TCase& c : table) {
        TPictureCache cache;
        ASSERT_TRUE(cache.Insert({ "a", 0 }, Square(16), c.Budget, 0)) << c.Name;
        const QImage held = cache.Find({ "a", 0 }, 0);
        ASSERT_FALSE(held.isNull());
        if (c.Budget > KiB) {
            ASSERT_TRUE(cache.Insert({ "b", 0 }, Square(16), c.Budget, 10000)) << c.Name;
        }
        EXPECT_EQ(cache.Insert({ "c", 0 }, Square(16), c.Budget, 60000), c.NewcomerKept) << c.Name;
        QString kept;
        for (const char* name : { "a", "b", "c" })
            if (cache.Contains({ QString::fromLatin1(name), 0 }))
                kept += QString::fromLatin1(name);
        EXPECT_EQ(kept, c.Kept) << c.Name;
        EXPECT_LE(cache.Bytes(), c.Budget) << c.Name;
    }
}

TEST(TPictureCache, PicturesOfOneNameAtSeveralSidesAreKeptApartAndRemovedTogether)
{
    TPictureCache cache;
    ASSERT_TRUE(cache.Insert({ "a", 0 }, Square(64), 1 << 20, 0));
    ASSERT_TRUE(cache.Insert({ "a", 32 }, Square(32), 1 << 20, 0));
    ASSERT_TRUE(cache.Insert({ "b", 0 }, Square(8), 1 << 20, 0));
    EXPECT_EQ(cache.Find({ "a", 32 }, 0).width(), 32);
    EXPECT_EQ(cache.Find({ "a", 0 }, 0).width(), 64);
    cache.Remove("a");
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Bytes(), 8 * 8 * 4);
}

TEST(TThreadGraphicPool, DecodedPicturesStayWithinTheBudgetLeastRecentlyAskedOut)
{
    // 1 MiB kept; pictures of 256 x 256 take a quarter of it each. Each
    // arrives well after the one before, so none is in use.
    TBudgetGuard budget;
    PictureLimits().PictureCacheMB = 1;
    FakeClock clock;
    CacheListener listener;
    TThreadGraphicPool pool(false, 0, &listener, listener.Handler());
    std::vector<QString> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back(CacheDataUri(EncodedPicture(QColor(i * 40, 0, 0), "PNG", 256, 256)));
        listener.Notices = 0;
        pool.Add(names.back());
        ASSERT_TRUE(PumpUntil([&] { return listener.Notices > 0; })) << i;
        clock.Step(TPictureCache::InUseMs + 1000);
        if (i == 3) {
            EXPECT_FALSE(pool.getGraphic(names[0]).isNull()); // asked: now the most recent of the four
        }
    }
    EXPECT_LE(pool.CachedBytes(), int64_t(1) << 20);
    EXPECT_EQ(pool.CachedCount(), 4);
    EXPECT_TRUE(pool.isValid(names[0]));
    EXPECT_FALSE(pool.isValid(names[1]));
    EXPECT_FALSE(pool.isValid(names[2]));
    EXPECT_TRUE(pool.isValid(names[5]));
    // Asked again, a picture let go comes back by the normal road.
    EXPECT_TRUE(pool.getGraphic(names[1]).isNull());
    ASSERT_TRUE(PumpUntil([&] { return pool.isValid(names[1]); }));
    EXPECT_LE(pool.CachedBytes(), int64_t(1) << 20);
}

TEST(TThreadGraphicPool, APictureWithoutRoomBesideThePicturesInUseWaitsItsDelay)
{
    // Pictures of 512 x 512 take the whole budget of 1 MiB.
    TBudgetGuard budget;
    PictureLimits().PictureCacheMB = 1;
    FakeClock clock;
    CacheListener listener;
    TThreadGraphicPool pool(false, 0, &listener, listener.Handler());
    const QString shown = CacheDataUri(EncodedPicture(Qt::red, "PNG", 512, 512));
    const QString other = CacheDataUri(EncodedPicture(Qt::blue, "PNG", 512, 512));
    pool.Add(shown);
    ASSERT_TRUE(PumpUntil([&] { return listener.Notices > 0; }));
    ASSERT_FALSE(pool.getGraphic(shown).isNull()); // on screen
    EXPECT_TRUE(pool.getGraphic(other).isNull());
    ASSERT_TRUE(PumpUntil([&] { return pool.FailureCount(other) == 1; }));
    EXPECT_TRUE(pool.isValid(shown));
    EXPECT_FALSE(pool.isValid(other));
    EXPECT_EQ(pool.QueuedNames(), QStringList { other });
    // Once its delay is over and the shown one is no longer asked for, it
    // takes its place.
    clock.Step(std::max(GraphicRetryDelayMs(1), TPictureCache::InUseMs));
    ASSERT_TRUE(PumpUntil([&] { return pool.isValid(other); }));
    EXPECT_FALSE(pool.isValid(shown));
}

TEST(TThreadGraphicPool, APictureAskedAtASideIsFittedIntoItWhileDecoding)
{
    CacheListener listener;
    TThreadGraphicPool pool(false, 0, &listener, listener.Handler());
    struct TCase {
        const char* Format;
        QSize Size;
        int32_t Side;
        QSize Fitted;
    };
    const TCase table[] = {
        { "JPEG", QSize(2000, 1000), 60, QSize(60, 30) }, { "PNG", QSize(300, 900), 32, QSize(10, 32) },
        { "PNG", QSize(20, 10), 60, QSize(20, 10) }, // smaller: its own size
    };
    for (const TCase& c : table) {
        const QString name = CacheDataUri(EncodedPicture(Qt::green, c.Format, c.Size.width(), c.Size.height()));
        EXPECT_TRUE(pool.getGraphic(name, c.Side).isNull());
        ASSERT_TRUE(PumpUntil([&] { return pool.isValid(name, c.Side); })) << c.Format;
        const QImage picture = pool.getGraphic(name, c.Side);
        EXPECT_EQ(picture.size(), c.Fitted) << c.Format;
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_FALSE(pool.isValid(name)); // its own size is another picture
        EXPECT_EQ(pool.CachedBytes(), TPictureCache::PictureBytes(picture));
        pool.Remove(name);
    }
}
