// The image thread: sources of pictures, retries, notices, the shared pool.
#include "LoopbackServer.h"
#include "Pictures.h"
#include "TestSupport.h"
#include "uqvThreadGraphics.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// Wraps any bytes, a valid PNG or not, as a base64 PNG data URI; the bad-picture cases rely on
// this.
QString DataUri(const QByteArray& png)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString WriteFile(const QString& name, const QByteArray& bytes)
{
    // Each call makes its own temporary folder, so equal names never overwrite each other.
    const QString path = QDir(MakeTempDir()).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Counts the notices of a pool and checks they come on the main thread.
struct Listener {
    int Notices = 0;
    bool AllOnMain = true;
    TObject* Sender = nullptr;
    // AllOnMain stays false once any notice comes off the main thread; Sender keeps only the
    // latest sender.
    TNotifyEvent Handler()
    {
        return [this](TObject* sender) {
            ++Notices;
            AllOnMain = AllOnMain && IsMainThread();
            Sender = sender;
        };
    }
};

// Asks for a picture until it is there (each ask after a notice).
QImage Fetch(TThreadGraphicPool& pool, Listener& listener, const QString& name, uint32_t limitMs = 5000)
{
    // The first ask also queues the name. Later asks happen only once some notice has come, and
    // the result is null when limitMs runs out.
    QImage picture = pool.getGraphic(name);
    PumpUntil(
        [&] {
            if (picture.isNull() && listener.Notices > 0)
                picture = pool.getGraphic(name);
            return !picture.isNull();
        },
        limitMs);
    return picture;
}
} // namespace

TEST(TThreadGraphicPool, PicturesFromDataUriFileAndWebAreDecodedWithoutFormatHint)
{
    LoopbackServer server;
    server.SetRoute("/icon", { 200, EncodedPicture(Qt::green, "PNG", 5, 7) });
    // The file name ends in .dat but holds JPEG bytes, so decoding must go by the content.
    const QString jpegFile = WriteFile("photo.dat", EncodedPicture(Qt::white, "JPEG", 8, 8));
    struct Case {
        QString Name;
        QSize Size;
        QRgb Colour;
    };
    // The data URI case is red at alpha 128. The picture is premultiplied, so red reads 255 * 128
    // / 255 = 128.
    const Case cases[] = {
        { DataUri(EncodedPicture(QColor(255, 0, 0, 128), "PNG", 2, 2)), QSize(2, 2), qRgba(128, 0, 0, 128) },
        { jpegFile, QSize(8, 8), qRgb(255, 255, 255) },
        { server.Url("/icon"), QSize(5, 7), qRgb(0, 255, 0) },
    };
    for (const auto& c : cases) {
        Listener listener;
        TThreadGraphicPool pool(false, 0, &listener, listener.Handler());
        EXPECT_TRUE(pool.getGraphic(c.Name).isNull()); // queued
        EXPECT_FALSE(pool.isValid(c.Name));
        const QImage picture = Fetch(pool, listener, c.Name);
        ASSERT_FALSE(picture.isNull()) << c.Name.left(40).toStdString();
        EXPECT_TRUE(listener.AllOnMain);
        EXPECT_EQ(listener.Sender, static_cast<TObject*>(&pool));
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(picture.size(), c.Size);
        // Blue is not compared; a tolerance of 3 leaves room for JPEG and premultiplication
        // rounding.
        const QRgb pixel = picture.pixel(0, 0);
        EXPECT_NEAR(qRed(pixel), qRed(c.Colour), 3);
        EXPECT_NEAR(qGreen(pixel), qGreen(c.Colour), 3);
        EXPECT_NEAR(qAlpha(pixel), qAlpha(c.Colour), 3);
        EXPECT_TRUE(pool.isValid(c.Name));
        EXPECT_EQ(pool.getGraphic(c.Name).cacheKey(), picture.cacheKey()); // the same picture again
        pool.Remove(c.Name);
        EXPECT_FALSE(pool.isValid(c.Name));
    }
    // Only one HEAD and one GET reach the server: the web picture was fetched once, and the data
    // URI and file made no request.
    EXPECT_EQ(server.Requests(), QStringList({ "HEAD /icon", "GET /icon" }));
}

TEST(TThreadGraphicPool, AFailedPictureIsRetriedLaterWithoutHoldingUpNewerOnes)
{
    // The clock is not stepped until the retry below, so the failed name cannot come due early.
    FakeClock clock;
    LoopbackServer server;
    std::atomic<int> badAsked { 0 };
    server.SetHandler([&](const std::string& path, const std::string&) {
        LoopbackServer::Route route;
        // Only the first request for /bad, its HEAD, gets 404; every later request gets a blue
        // picture.
        if (path == "/bad" && badAsked++ == 0) {
            route.Status = 404;
            route.Body = "missing";
        } else {
            route.Body = EncodedPicture(Qt::blue);
        }
        return route;
    });
    Listener listener;
    TThreadGraphicPool pool(true, 0, &listener, listener.Handler());
    pool.Add(server.Url("/good"));
    pool.Add(server.Url("/bad")); // front: tried first
    pool.Start();
    ASSERT_FALSE(Fetch(pool, listener, server.Url("/good")).isNull());
    // The 404 on HEAD ends the try for /bad without a GET, and the pool moves on to /good.
    EXPECT_EQ(server.Requests(), QStringList({ "HEAD /bad", "HEAD /good", "GET /good" }));
    EXPECT_EQ(pool.QueuedNames(), QStringList({ server.Url("/bad") }));
    // The clock stands still: /bad waits for its retry time while a newer
    // name is fetched.
    EXPECT_FALSE(Fetch(pool, listener, server.Url("/later")).isNull());
    EXPECT_EQ(server.Requests().mid(3), QStringList({ "HEAD /later", "GET /later" }));
    // GraphicRetryDelayMs(1) is 1000 ms, the delay after one failure.
    clock.Step(GraphicRetryDelayMs(1));
    // Clearing the count makes Fetch ask again only after a new notice.
    listener.Notices = 0;
    EXPECT_FALSE(Fetch(pool, listener, server.Url("/bad")).isNull());
    EXPECT_EQ(server.Requests().mid(5), QStringList({ "HEAD /bad", "GET /bad" }));
}

TEST(TThreadGraphicPool, RetryDelayDoublesUpToFiveMinutes)
{
    // Failures at or below 0 give no delay, and n failures give 1000 * 2^(n-1) ms. From 10
    // failures (which would give 512000) the cap of 300000 takes over, and it holds even for
    // INT32_MAX.
    const std::pair<int32_t, uint32_t> cases[] = { { -1, 0 }, { 0, 0 }, { 1, 1000 }, { 2, 2000 }, { 3, 4000 },
        { 6, 32000 }, { 7, 64000 }, { 9, 256000 }, { 10, 300000 }, { 50, 300000 }, { INT32_MAX, 300000 } };
    for (const auto& [failures, delay] : cases)
        EXPECT_EQ(GraphicRetryDelayMs(failures), delay) << failures;
}

TEST(TThreadGraphicPool, APictureTheDecoderRefusesWaitsItsDelayLikeAFailedOne)
{
    // A few hundred bytes announcing 50,000 x 50,000 pixels: far above the
    // allocation limit. A map asks for it at every paint; it is fetched once,
    // then once per delay (1 s, then 2 s), never in a loop.
    FakeClock clock;
    LoopbackServer server;
    const QByteArray huge = HugeBlankPng(50000, 1, 50000);
    // The file stays under 2048 bytes, so the refusal comes from the decoder, not the download.
    ASSERT_LT(huge.size(), 2048);
    server.SetRoute("/huge.png", { 200, huge });
    Listener listener;
    TThreadGraphicPool pool(true, 0, &listener, listener.Handler());
    const QString bad = server.Url("/huge.png");
    pool.Add(bad); // fetched first
    pool.Start();
    const auto gets = [&] { return server.Requests().count(QStringLiteral("GET /huge.png")); };
    // Waits, painting, until the worker has counted the refusal (its delay
    // is timed from then).
    const auto paintUntilFailures = [&](int failures) {
        return PumpUntil([&] {
            // Every pump asks for the refused picture as a paint would, and the answer must stay
            // null.
            EXPECT_TRUE(pool.getGraphic(bad).isNull());
            return pool.FailureCount(bad) == failures;
        });
    };
    int next = 0;
    // Pictures fetched one after another while every paint asks for the
    // refused one too: each arrival shows the worker went past it.
    const auto paintUntilAnotherArrives = [&] {
        const QString name = server.Url(QStringLiteral("/other%1.png").arg(next++));
        // Each call adds its own route, /other0.png, /other1.png and so on, cut from the URL at
        // its last slash.
        server.SetRoute(name.mid(name.lastIndexOf('/')).toStdString(), { 200, EncodedPicture(Qt::green) });
        return PumpUntil([&] {
            EXPECT_TRUE(pool.getGraphic(bad).isNull());
            return !pool.getGraphic(name).isNull();
        });
    };
    ASSERT_TRUE(paintUntilFailures(1));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(paintUntilAnotherArrives());
    // After three arrivals and many asks, the refused picture was still fetched only once.
    EXPECT_EQ(gets(), 1);
    clock.Step(GraphicRetryDelayMs(1));
    ASSERT_TRUE(paintUntilFailures(2));
    EXPECT_EQ(gets(), 2);
    // The second delay is 2000 ms and only half has passed, so another picture must arrive without
    // a third GET.
    clock.Step(GraphicRetryDelayMs(1)); // half of the second delay
    ASSERT_TRUE(paintUntilAnotherArrives());
    EXPECT_EQ(gets(), 2);
    // The remaining 1000 ms makes the second delay due.
    clock.Step(GraphicRetryDelayMs(2) - GraphicRetryDelayMs(1));
    ASSERT_TRUE(paintUntilFailures(3));
    EXPECT_EQ(gets(), 3);
    // Repeated asks never put the name in the queue twice.
    EXPECT_EQ(pool.QueuedNames().count(bad), 1);
}

TEST(TThreadGraphicPool, PicturesArriveDecodedBeforeAnyPaintAsks)
{
    Listener listener;
    TThreadGraphicPool pool(false, 0, &listener, listener.Handler());
    const QString name = DataUri(EncodedPicture(Qt::blue, "PNG", 64, 64));
    pool.Add(name);
    // Only Add is called and nothing asks for the picture, yet a notice comes.
    ASSERT_TRUE(PumpUntil([&] { return listener.Notices > 0; }));
    EXPECT_TRUE(pool.isValid(name)); // decoded by the worker, not by the next paint
}

TEST(TThreadGraphicPool, AServerThatRefusesHeadStillDeliversByGet)
{
    LoopbackServer server;
    LoopbackServer::Route route { 200, EncodedPicture(Qt::yellow) };
    route.RefuseHead = true;
    server.SetRoute("/nohead.png", route);
    Listener listener;
    TThreadGraphicPool pool(false, 0, &listener, listener.Handler());
    EXPECT_FALSE(Fetch(pool, listener, server.Url("/nohead.png")).isNull());
    // The refused HEAD does not stop the pool; it still sends the GET.
    EXPECT_EQ(server.Requests(), QStringList({ "HEAD /nohead.png", "GET /nohead.png" }));
}

TEST(TThreadGraphicPool, BadPicturesGiveNullAndWaitQueuedLikeFailedOnes)
{
    LoopbackServer server;
    const QByteArray png = EncodedPicture(Qt::red, "PNG", 16, 16);
    server.SetRoute("/text", { 200, "<html>not a picture</html>" });
    server.SetRoute("/truncated", { 200, png.left(png.size() / 2) });
    server.SetRoute("/empty", { 200, "" });
    // HTML text, half of a valid PNG, an empty body, a non-PNG data URI and an empty file each
    // fail to decode.
    const QString names[] = { server.Url("/text"), server.Url("/truncated"), server.Url("/empty"),
        DataUri("not a png at all"), WriteFile("zero.png", QByteArray()) };
    for (const QString& name : names) {
        FakeClock clock; // stands still: no second try
        Listener listener;
        TThreadGraphicPool pool(false, 0, &listener, listener.Handler());
        EXPECT_TRUE(pool.getGraphic(name).isNull());
        // A failure count of 1 marks the try as done; with the clock still, no second try follows.
        ASSERT_TRUE(PumpUntil([&] { return pool.FailureCount(name) == 1; })) << name.toStdString();
        EXPECT_TRUE(pool.getGraphic(name).isNull()) << name.toStdString();
        EXPECT_FALSE(pool.isValid(name));
        EXPECT_EQ(pool.QueuedNames(), QStringList { name }); // waiting behind the others
        EXPECT_EQ(listener.Notices, 0); // nothing arrived
    }
}

TEST(TThreadGraphicPool, InvalidBase64AndUnreachableNamesStayQueued)
{
    // A name the host answers with 404 is queued first, so it is tried
    // after the others: once the host sees it, each of them has failed once.
    LoopbackServer server;
    Listener listener;
    TThreadGraphicPool pool(true, 0, &listener, listener.Handler());
    pool.Add(server.Url("/missing.png"));
    const QString names[]
        = { QStringLiteral("data:image/png;base64,%%%"), QStringLiteral("http://127.0.0.1:%1/x.png").arg(RefusedPort()),
              QStringLiteral("/no/such/file.png"), QStringLiteral("gopher://old/x.png"), QString() };
    for (const QString& name : names)
        pool.Add(name);
    // Five bad names plus /missing.png; the empty QString is queued like any other name.
    EXPECT_EQ(pool.QueuedNames().size(), 6);
    pool.Start();
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() > 0; }));
    EXPECT_EQ(server.Requests().first(), QStringLiteral("HEAD /missing.png"));
    const QStringList queued = pool.QueuedNames();
    // No failed name has left the queue, and none appears twice.
    EXPECT_EQ(queued.size(), 6);
    for (const QString& name : names)
        EXPECT_EQ(queued.count(name), 1) << name.toStdString();
    EXPECT_EQ(listener.Notices, 0);
}

TEST(TThreadGraphicPool, NoticesComeAfterEverySixthPictureThenAfterEachOfTheLastFive)
{
    Listener listener;
    std::vector<int> queuedAtNotice;
    TThreadGraphicPool* poolPtr = nullptr;
    TThreadGraphicPool pool(
        true, 0, &listener, [&](TObject*) { queuedAtNotice.push_back(poolPtr->QueuedNames().size()); });
    poolPtr = &pool;
    for (int i = 0; i < 20; ++i)
        pool.Add(DataUri(EncodedPicture(QColor(i * 10, 0, 0))));
    pool.Start();
    ASSERT_TRUE(PumpUntil([&] { return pool.QueuedNames().isEmpty() && queuedAtNotice.size() == 7; }));
    // Queue lengths of 14 and 8 place notices after the 6th and 12th pictures. The lengths 4 to 0
    // place one notice after each of the 16th to 20th pictures.
    EXPECT_EQ(queuedAtNotice, std::vector<int>({ 14, 8, 4, 3, 2, 1, 0 }));
}

TEST(TThreadGraphicPool, The202ndQueuedNameDropsThe100Oldest)
{
    TThreadGraphicPool pool(true, 0);
    for (int i = 0; i < 201; ++i)
        pool.Add(QStringLiteral("n%1").arg(i));
    EXPECT_EQ(pool.QueuedNames().size(), 201);
    // The 202nd name drops n0 to n99, leaving 202 - 100 = 102 names. The newest is at the front
    // and the oldest kept, n100, at the back.
    pool.Add(QStringLiteral("n201"));
    const QStringList names = pool.QueuedNames();
    ASSERT_EQ(names.size(), 102);
    EXPECT_EQ(names.front(), QStringLiteral("n201"));
    EXPECT_EQ(names.back(), QStringLiteral("n100"));
    pool.Add(QStringLiteral("n150")); // queued already
    EXPECT_EQ(pool.QueuedNames().size(), 102);
}

TEST(TThreadGraphicPool, AttachAndDetachHandlers)
{
    TThreadGraphicPool pool(true, 0);
    int a = 0;
    int b = 0;
    pool.Attach(&a, [](TObject*) {});
    pool.Attach(&a, [](TObject*) {}); // the same owner: once
    pool.Attach(&b, {}); // no handler: nothing
    EXPECT_EQ(pool.AttachedCount(), 1);
    pool.Attach(&b, [](TObject*) {});
    EXPECT_EQ(pool.AttachedCount(), 2);
    pool.Detach(&a);
    // Detaching an owner a second time leaves the count unchanged.
    pool.Detach(&a);
    EXPECT_EQ(pool.AttachedCount(), 1);
}

TEST(SharedGraphicPool, CreatedByTheFirstUserFreedByTheLast)
{
    // The test needs no shared pool left over from earlier tests in the process.
    ASSERT_EQ(SharedGraphicPool(), nullptr);
    Listener one;
    Listener two;
    TThreadGraphicPool* pool = AttachGraphicPool(&one, one.Handler());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(SharedGraphicPool(), pool);
    EXPECT_EQ(AttachGraphicPool(&two, two.Handler()), pool);
    EXPECT_EQ(AttachGraphicPool(&one, one.Handler()), pool);
    EXPECT_EQ(pool->AttachedCount(), 2);
    // Users counts every attach call, three here, while AttachedCount counts distinct owners, two.
    EXPECT_EQ(GraphicPoolUsers(), 3);

    const QString name = DataUri(EncodedPicture(Qt::cyan));
    EXPECT_FALSE(Fetch(*pool, one, name).isNull());
    // A notice of the shared pool reaches every attached owner, not only the one that asked.
    EXPECT_TRUE(PumpUntil([&] { return two.Notices > 0; }));

    DetachGraphicPool(&one);
    DetachGraphicPool(&two);
    // Two detaches leave one user of the three, so the pool lives on.
    EXPECT_EQ(SharedGraphicPool(), pool);
    DetachGraphicPool(&one);
    EXPECT_EQ(SharedGraphicPool(), nullptr);
    EXPECT_EQ(GraphicPoolUsers(), 0);
    DetachGraphicPool(&one); // no pool: nothing
    EXPECT_EQ(GraphicPoolUsers(), 0);

    TThreadGraphicPool* again = AttachGraphicPool(&one, one.Handler());
    // The last detach freed the old pool, so the picture fetched before is not in the new one.
    EXPECT_FALSE(again->isValid(name)); // a new pool
    DetachGraphicPool(&one);
    EXPECT_EQ(SharedGraphicPool(), nullptr);
}

TEST(SharedGraphicPool, TheLastUserMayDetachFromInsideANotice)
{
    Listener listener;
    bool detached = false;
    TThreadGraphicPool* pool = AttachGraphicPool(&listener, [&](TObject*) {
        // The flag keeps a second notice from detaching again.
        if (!detached) {
            detached = true;
            DetachGraphicPool(&listener);
        }
    });
    pool->Add(DataUri(EncodedPicture(Qt::magenta)));
    Watchdog watchdog(5000, "detaching the shared image thread from its own notice");
    ASSERT_TRUE(PumpUntil([&] { return detached; }));
    EXPECT_EQ(SharedGraphicPool(), nullptr);
    EXPECT_TRUE(PumpQueuedCalls()); // the deferred free runs
}

TEST(TThreadGraphicPool, StoppingDuringAStalledDownloadIsPrompt)
{
    LoopbackServer server;
    LoopbackServer::Route stall;
    stall.Body = "xx";
    stall.Stall = true;
    server.SetRoute("/stall.png", stall);
    // The pool is held in a unique_ptr so it can be destroyed while the watchdog below is alive; a
    // plain local would be destroyed after the watchdog.
    auto pool = std::make_unique<TThreadGraphicPool>(false, 0);
    pool->Add(server.Url("/stall.png"));
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 2; })); // HEAD, then the stalled GET
    Watchdog watchdog(4000, "destroying the image thread with a stalled download");
    // The watchdog is disarmed only at the end of the test, so this destruction must finish within
    // 4000 ms.
    pool.reset();
}

TEST(TThreadGraphicPool, APictureAboveTheAllocationLimitGivesNull)
{
    // 5000 x 5000 pixels take 95 MiB decoded: above the 64 MiB a picture of
    // a shape may take, below Qt's own limit. A small one still decodes.
    ASSERT_EQ(PictureLimits().PictureAllocationLimitMB.load(), 64);
    const QByteArray huge = HugeBlankPng(5000, 5000);
    // The encoded PNG stays small; only its decoded size goes over the limit.
    ASSERT_LT(huge.size(), 64 * 1024);
    for (const auto& [name, decodes] :
        { std::pair { DataUri(huge), false }, std::pair { DataUri(HugeBlankPng(40, 30)), true } }) {
        Listener listener;
        TThreadGraphicPool pool(false, 0, &listener, listener.Handler());
        EXPECT_TRUE(pool.getGraphic(name).isNull());
        // Waiting for either outcome, a notice or a counted failure, lets one loop cover both the
        // refused and the decoded picture.
        ASSERT_TRUE(PumpUntil([&] { return listener.Notices > 0 || pool.FailureCount(name) > 0; }));
        const QImage picture = pool.getGraphic(name);
        EXPECT_EQ(!picture.isNull(), decodes);
        if (decodes) {
            EXPECT_EQ(picture.size(), QSize(40, 30));
        }
    }
}
