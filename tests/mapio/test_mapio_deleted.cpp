// A set deleted (with its map) while its LoadFromFile reads the file: the
// read ends, the load gives up, and nothing of the set is touched after it
// went (a sanitizer build shows any touch).
#include "MapIoFixture.h"

#include "LoopbackServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <atomic>
#include <thread>

using namespace mapiotest;

// Answers once the main thread has run the call posted before the request
// (the watchdog: limitMs), telling whether it had run.
struct TDeletedLoadHold {
    std::atomic<bool> Served { false };
    std::atomic<bool> ServedFirst { false };

    void Serve(LoopbackServer& server, const std::string& path, const QByteArray& body, uint32_t limitMs)
    {
        server.SetHandler([this, path, body, limitMs](const std::string& asked, const std::string&) {
            LoopbackServer::Route route;
            if (asked != path) {
                route.Status = 404;
                return route;
            }
            // A watchdog limit, not a pause: the wait ends as soon as the
            // main thread served its call.
            QElapsedTimer waited;
            waited.start();
            while (!Served && waited.elapsed() < limitMs)
                std::this_thread::yield();
            ServedFirst = Served.load();
            route.Body = body;
            route.ContentType = "text/plain";
            return route;
        });
    }
};

class MapIoDeletedLoad : public MapIoTest { };

TEST_F(MapIoDeletedLoad, SetDeletedWhileItsFileIsReadIsLeftAlone)
{
    struct Case {
        const char* Path;
        QByteArray Body;
    };
    const Case cases[] = {
        { "/gone.txt", "[pois]\r\nname=p0;lat=48;lng=2;\r\n" },
        { "/gone.gpx",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gpx version=\"1.1\"><wpt lat=\"48\" lon=\"2\"><name>w</name>"
            "</wpt></gpx>" },
    };
    for (const Case& c : cases) {
        Copy = std::make_unique<TQVShapesGroup>(
            &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        LoopbackServer server;
        TDeletedLoadHold hold;
        hold.Serve(server, c.Path, c.Body, 5000);
        TQVShapesGroup* set = Copy.get();
        PostToMainThread([&] {
            Copy.reset();
            hold.Served = true;
        });
        EXPECT_FALSE(set->LoadFromFile(server.Url(QString::fromLatin1(c.Path)))) << c.Path;
        EXPECT_TRUE(hold.ServedFirst) << c.Path << ": the set was not deleted during the read";
        EXPECT_EQ(Copy, nullptr) << c.Path;
    }
}
