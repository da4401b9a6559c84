// The persistent HTTP client and the process-wide User-Agent.
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "qvHttp.h"
#include "qvThreads.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(HttpClient, SuccessiveRequestsShareOneConnection)
{
    LoopbackServer server(true);
    server.SetRoute("/t.png", { 200, "tile" });
    server.SetRoute("/missing.png", { 404, "no" });
    THttpClient client;
    for (int i = 0; i < 20; ++i) {
        // i % 5 == 4 picks i = 4, 9, 14 and 19, so four of the twenty GETs meet a 404 and sixteen
        // meet a 200; a 404 still leaves Ok true.
        const THttpResult answer = client.Get(server.Url(i % 5 == 4 ? "/missing.png" : "/t.png"));
        ASSERT_TRUE(answer.Ok) << answer.Error.toStdString();
        EXPECT_EQ(answer.Status, i % 5 == 4 ? 404 : 200);
    }
    const THttpResult head = client.Head(server.Url("/t.png"));
    EXPECT_TRUE(head.Success());
    EXPECT_TRUE(head.Body.isEmpty());
    // Twenty GETs and one HEAD make 21 requests, all on a single connection, so the client kept it
    // open through 404 answers and the switch to HEAD.
    EXPECT_EQ(server.RequestCount(), 21);
    EXPECT_EQ(server.ConnectionCount(), 1);

    // One-off calls open a connection each.
    server.ClearRequests();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(HttpGet(server.Url("/t.png")).Success());
    // Once the server's records are cleared, three HttpGet calls show three connections: each free
    // call opens its own.
    EXPECT_EQ(server.ConnectionCount(), 3);
}

TEST(HttpClient, RefusedAndNonHttpAddressesFailAndTheClientGoesOn)
{
    LoopbackServer server(true);
    server.SetRoute("/t.png", { 200, "tile" });
    THttpClient client;
    // RefusedPort gives a port where the connection is refused; the failure must not leave the
    // client unusable, as the last Get shows.
    EXPECT_FALSE(client.Get(QStringLiteral("http://127.0.0.1:%1/x").arg(RefusedPort())).Ok);
    // A file address is not fetched; it fails like a refused connection.
    EXPECT_FALSE(client.Get(QStringLiteral("file:///etc/passwd")).Ok);
    EXPECT_TRUE(client.Get(server.Url("/t.png")).Success());
}

TEST(HttpClient, BodiesAboveTheLimitAreRefused)
{
    LoopbackServer server(true);
    server.SetRoute("/big", { 200, QByteArray(9 * 1024 * 1024, 'x') });
    server.SetRoute("/small", { 200, QByteArray(1000, 'y') });
    THttpClient client;
    THttpOptions options;
    // The default is read through load(); at 8 MiB it puts the 9 MiB body over the limit and the
    // 1000-byte body under it.
    options.MaxBodyBytes = HttpDefaults().TileMaxBodyBytes.load();
    EXPECT_EQ(options.MaxBodyBytes, 8 * 1024 * 1024);
    const THttpResult big = client.Get(server.Url("/big"), options);
    EXPECT_FALSE(big.Ok);
    EXPECT_TRUE(big.TooLarge);
    // A refused transfer hands back no partial body.
    EXPECT_TRUE(big.Body.isEmpty());
    // The refused transfer leaves the client usable.
    const THttpResult small = client.Get(server.Url("/small"), options);
    EXPECT_TRUE(small.Success());
    EXPECT_FALSE(small.TooLarge);
    EXPECT_EQ(small.Body.size(), 1000);
}

TEST(HttpClient, AbortEndsAStalledTransfer)
{
    LoopbackServer server(true);
    LoopbackServer::Route stall;
    stall.Body = "xxxx";
    stall.Stall = true;
    server.SetRoute("/stall", stall);
    std::atomic<bool> abort { false };
    THttpOptions options;
    options.Abort = &abort;
    THttpResult result;
    THttpClient client;
    // Get runs on a worker because the stalled route holds it until the abort flag is seen.
    std::thread worker([&] { result = client.Get(server.Url("/stall"), options); });
    // Waiting until the server has the request makes the abort land in the middle of the transfer,
    // not before it starts.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    {
        // The watchdog covers only the abort and join, with a 4000 ms limit.
        Watchdog watchdog(4000, "aborting a stalled transfer of a persistent client");
        abort = true;
        worker.join();
    }
    EXPECT_FALSE(result.Ok);
}

TEST(HttpClient, AStopEndsATransferOnASilentHostWithinAFractionOfASecond)
{
    // Four transfers wait on a host that never answers (the low-speed limit
    // is far off, so only a stop ends them) and are stopped one after the
    // other, each joined before the next is told. Waiting for libcurl's
    // once-a-second look at the flag took most of a second each.
    LoopbackServer server(true);
    LoopbackServer::Route stall;
    stall.Body = "xx";
    stall.Stall = true;
    server.SetRoute("/stall", stall);
    THttpOptions options;
    // At 30 seconds the low-speed limit cannot end a transfer within the one-second bound checked
    // below.
    options.LowSpeedSeconds = 30;
    constexpr int Transfers = 4;
    // Each worker copies the options and points Abort at its own flag, so one stop ends one
    // transfer and leaves the others waiting.
    std::atomic<bool> stops[Transfers] = {};
    THttpResult results[Transfers];
    std::vector<std::thread> workers;
    for (int i = 0; i < Transfers; ++i)
        workers.emplace_back([&, i] {
            THttpOptions own = options;
            own.Abort = &stops[i];
            results[i] = HttpGet(server.Url("/stall"), own);
        });
    Watchdog watchdog(20000, "stopping transfers on a silent host");
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == Transfers; }));
    // Well into their wait for the host.
    SleepMs(250);
    const auto start = std::chrono::steady_clock::now();
    // Each stop is joined before the next flag is set, so the elapsed time adds up four separate
    // stop delays; keeping it under 1000 ms means each averages under 250 ms.
    for (int i = 0; i < Transfers; ++i) {
        stops[i] = true;
        workers[size_t(i)].join();
    }
    const auto stopping = std::chrono::steady_clock::now() - start;
    for (const THttpResult& result : results) {
        EXPECT_FALSE(result.Ok);
        // A stopped transfer reports "aborted", not a timeout.
        EXPECT_EQ(result.Error, "aborted");
    }
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(stopping).count(), 1000);
}

TEST(HttpUserAgent, StartsAsTheComponentsOwnAndIsSentByEveryClient)
{
    // Until it is set, the agent is the built-in QVUserAgent.
    EXPECT_EQ(HttpUserAgent(), QString::fromLatin1(QVUserAgent));
    LoopbackServer server;
    server.SetRoute("/a", { 200, "a" });
    EXPECT_TRUE(HttpGet(server.Url("/a")).Success());
    EXPECT_EQ(server.LastUserAgent(), QString::fromLatin1(QVUserAgent));

    // After this call, a client made afterwards, HttpGet and HttpHead all send the new agent.
    setHttpUserAgent(QStringLiteral("Vostrel/2.0 (tests)"));
    EXPECT_EQ(HttpUserAgent(), QStringLiteral("Vostrel/2.0 (tests)"));
    THttpClient client;
    EXPECT_TRUE(client.Get(server.Url("/a")).Success());
    EXPECT_EQ(server.LastUserAgent(), QStringLiteral("Vostrel/2.0 (tests)"));
    EXPECT_TRUE(HttpHead(server.Url("/a")).Success());
    EXPECT_EQ(server.LastUserAgent(), QStringLiteral("Vostrel/2.0 (tests)"));
    // The agent is process-wide, so it is set back for the tests that run after this one.
    setHttpUserAgent(QString::fromLatin1(QVUserAgent));
}
