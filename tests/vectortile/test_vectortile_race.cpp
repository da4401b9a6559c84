// What the main thread reads of a group while its worker fills it: the
// count the tile server asks for and the update counters of the set. Under
// ThreadSanitizer a read without the group's lock or of a plain counter
// is reported.
#include "../shapes/ShapesFixture.h"
#include "GeoJSONSamples.h"
#include "uqvNativeShape_geojson.h"

#include <atomic>
#include <thread>

using namespace shapetest;

class VectorTileRace : public ShapesTest {
protected:
    VectorTileRace() { Parser.setGroup(Group); }
    TGeoJSONGeometryParser Parser;
};

namespace {

TEST_F(VectorTileRace, TheMainThreadCountsAndReadsCountersWhileTheWorkerAdds)
{
    const QString text = GeoJSONSquares(3000);
    Group->setLoading(true);
    std::atomic<bool> done { false };
    int32_t lastCount = 0;
    bool countsGrew = true;
    std::thread worker([&] {
        Parser.setJSON(text);
        done = true;
    });
    ASSERT_TRUE(PumpUntil(
        [&] {
            const int32_t count = Group->ShapeCount();
            countsGrew = countsGrew && count >= lastCount;
            lastCount = count;
            Set->isBeginUpdate(); // open or closed by now: only the read matters here
            return done.load();
        },
        30000));
    worker.join();
    Group->setLoading(false);
    EXPECT_TRUE(countsGrew);
    EXPECT_EQ(Group->ShapeCount(), 3000);
    EXPECT_FALSE(Set->isBeginUpdate()); // the worker's update is closed
}

} // namespace
