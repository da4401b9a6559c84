// HTTPGetToStream and LoadTextFromUrlOrFile against the loopback server.
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "uqvMapUtil_http.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {
// Shortens the process-wide time-outs for one test and restores them.
class ShortTimeouts {
public:
    ShortTimeouts(uint32_t connectMs, uint32_t lowSpeedSeconds)
        : FConnect(HttpDefaults().ConnectTimeoutMs.load())
        , FLowSpeed(HttpDefaults().LowSpeedSeconds.load())
    {
        HttpDefaults().ConnectTimeoutMs = connectMs;
        HttpDefaults().LowSpeedSeconds = lowSpeedSeconds;
    }
    ~ShortTimeouts()
    {
        HttpDefaults().ConnectTimeoutMs = FConnect;
        HttpDefaults().LowSpeedSeconds = FLowSpeed;
    }

private:
    uint32_t FConnect;
    uint32_t FLowSpeed;
};

// Sends the headers and one byte of the body, then nothing. (libcurl averages
// the speed over a few seconds, so a large first chunk would delay the
// low-speed abort by that much.)
LoopbackServer::Route StallingRoute()
{
    LoopbackServer::Route stall;
    stall.Body = QByteArray(2, 'x');
    stall.Stall = true;
    return stall;
}
} // namespace

TEST(HTTPGetToStream, AnswersAreWrittenAtThePositionWhateverTheStatus)
{
    LoopbackServer server;
    server.SetRoute("/ok", { 200, "tile-bytes" });
    server.SetRoute("/missing", { 404, "error page" });

    TMemoryStream stream;
    stream.Write(QByteArray("head:"));
    int32_t status = -1;
    EXPECT_TRUE(HTTPGetToStream(server.Url("/ok"), stream, &status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(stream.Bytes(), "head:tile-bytes");
    EXPECT_EQ(stream.Position(), stream.Size());

    TMemoryStream page;
    EXPECT_TRUE(HTTPGetToStream(server.Url("/missing"), page, &status));
    EXPECT_EQ(status, 404);
    EXPECT_EQ(page.Bytes(), "error page");
    EXPECT_TRUE(server.Requests().at(0).startsWith("GET /ok"));
}

TEST(HTTPGetToStream, FailedTransfersReturnFalseAndWriteNothing)
{
    const QString cases[] = {
        QStringLiteral("http://127.0.0.1:%1/x").arg(RefusedPort()),
        QStringLiteral("ftp://127.0.0.1/x"),
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("not a url"),
        QString(),
    };
    for (const QString& url : cases) {
        TMemoryStream stream;
        int32_t status = -1;
        EXPECT_FALSE(HTTPGetToStream(url, stream, &status)) << url.toStdString();
        EXPECT_EQ(stream.Size(), 0) << url.toStdString();
        EXPECT_EQ(status, 0) << url.toStdString();
    }
}

TEST(HTTPGetToStream, StalledAnswerFailsOnceTheLowSpeedLimitIsReached)
{
    ShortTimeouts shorter(2000, 1);
    LoopbackServer server;
    server.SetRoute("/stall", StallingRoute());
    std::atomic<bool> done { false };
    bool result = true;
    std::thread worker([&] {
        TMemoryStream stream;
        result = HTTPGetToStream(server.Url("/stall"), stream);
        done = true;
    });
    // The watchdog is far above the 1 s limit and far below the 15 s default,
    // so only the shortened time-out can end the transfer in time.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_FALSE(result);
}

TEST(HTTPGetToStream, AbortEndsAStalledTransferAtOnce)
{
    LoopbackServer server;
    server.SetRoute("/stall", StallingRoute());
    std::atomic<bool> abort { false };
    std::atomic<bool> done { false };
    bool result = true;
    std::thread worker([&] {
        TMemoryStream stream;
        result = HTTPGetToStream(server.Url("/stall"), stream, nullptr, &abort);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    EXPECT_FALSE(done);
    abort = true;
    // Default time-outs (15 s low-speed): ending within the watchdog is the abort's doing.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 4000));
    worker.join();
    EXPECT_FALSE(result);

    // A flag set before the call stops it before any request is made.
    TMemoryStream stream;
    EXPECT_FALSE(HTTPGetToStream(server.Url("/stall"), stream, nullptr, &abort));
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST(LoadTextFromUrlOrFile, FileFirstThenUrlDecodedAsUtf8)
{
    LoopbackServer server;
    server.SetRoute("/style.css", { 200, QByteArray("h\xC3\xA9llo") });
    server.SetRoute("/gone", { 404, "gone" });
    const QString dir = MakeTempDir();
    const QString file = QDir(dir).filePath("local.json");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"a\":\"\xE2\x82\xAC\"}");
    }
    bool ok = false;
    EXPECT_EQ(LoadTextFromUrlOrFile(file, &ok), QString::fromUtf8("{\"a\":\"\xE2\x82\xAC\"}"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(server.RequestCount(), 0);

    EXPECT_EQ(LoadTextFromUrlOrFile(server.Url("/style.css"), &ok), QString::fromUtf8("h\xC3\xA9llo"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(LoadTextFromUrlOrFile(server.Url("/gone")), QStringLiteral("gone"));
    // A name that is neither a file nor reachable: empty, not an error.
    EXPECT_EQ(LoadTextFromUrlOrFile(QDir(dir).filePath("absent.json"), &ok), QString());
    EXPECT_TRUE(ok);
    // A folder is not a file: it goes to the download, which refuses it.
    EXPECT_EQ(LoadTextFromUrlOrFile(dir, &ok), QString());
}

TEST(LoadTextFromUrlOrFile, UnreadableFileIsReportedNotThrown)
{
    // A write-only kernel file: it exists and is a file, but no one (root
    // included) can read it.
    const QString file = QStringLiteral("/proc/self/clear_refs");
    if (!QFileInfo(file).isFile())
        GTEST_SKIP() << "no /proc on this system";
    bool ok = true;
    EXPECT_EQ(LoadTextFromUrlOrFile(file, &ok), QString());
    EXPECT_FALSE(ok);
}
