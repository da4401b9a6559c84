// A set deleted (with its map) while its LoadFromFile reads the file: the
// read ends, the load gives up, and nothing of the set is touched after it
// went (a sanitizer build shows any touch).
#include "MapIoFixture.h"
#include "MapIoHeldAnswer.h"

#include "LoopbackServer.h"
#include "TestSupport.h"

using namespace mapiotest;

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
        MapIoHeldAnswer hold;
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
