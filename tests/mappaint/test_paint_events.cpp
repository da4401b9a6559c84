// Events a paint or a tick raises may free the map, or the window it lives
// in: the handler runs once nothing of the frame or the tick is used any
// more, and nothing of the map is touched after it.
#include "PaintTestSupport.h"

#include <functional>
#include <string>

namespace {

struct FreedIn {
    const char* Name;
    // Gives the map a handler that calls free, and makes it raised.
    std::function<void(TMapInternals* map, const std::function<void()>& free)> Arm;
    std::function<void(TMapInternals* map, const bool& freed)> Raise;
};

struct FreeCase {
    FreedIn Event;
    bool Parent; // the window with the map, else the map alone
};

class PaintEventFreesTheMap : public PaintTest, public testing::WithParamInterface<FreeCase> { };

TEST_P(PaintEventFreesTheMap, NothingOfTheMapIsUsedAfterTheHandler)
{
    ShowMap();
    FillMemoryCache(Map->Zoom());
    Map->Redraw();
    bool freed = false;
    TMapInternals* map = Map;
    GetParam().Event.Arm(map, [this, &freed] {
        if (freed)
            return;
        freed = true;
        if (GetParam().Parent)
            Window.reset();
        else
            delete Map;
        Map = nullptr;
    });
    GetParam().Event.Raise(map, freed);
    EXPECT_TRUE(PumpUntil([&] { return freed; }));
    // Whatever the paint or tick had left posted finds the map gone.
    EXPECT_TRUE(PumpQueuedCalls());
}

const FreedIn FreedInEvents[] = {
    { "TilesComplete",
        [](TMapInternals* map, const std::function<void()>& free) {
            map->OnCompleteTiles = [free](TObject*) { free(); };
        },
        [](TMapInternals* map, const bool&) { map->Redraw(); } },
    { "OutOfBounds",
        [](TMapInternals* map, const std::function<void()>& free) {
            // A box smaller than the view: the frame's end of move finds its
            // corners outside.
            const TLatLng c = map->Center();
            map->BoundingBox(c.Lat + 0.001, c.Lng + 0.001, c.Lat - 0.001, c.Lng - 0.001);
            map->OnOutOfBounds = [free](TObject*) { free(); };
        },
        [](TMapInternals* map, const bool&) {
            map->ShapesGroup()->setIsMoving(true);
            map->Redraw();
        } },
    { "BoundsChanged",
        [](TMapInternals* map, const std::function<void()>& free) {
            map->OnChangeMapBounds = [free](TObject*) { free(); };
        },
        [](TMapInternals* map, const bool& freed) {
            // The frame that ends a move queues the bounds notification;
            // the 16 ms tick delivers it.
            map->ShapesGroup()->setIsMoving(true);
            map->Redraw();
            for (int i = 0; i < 8 && !freed && map->Notify()->Count() > 0; ++i)
                map->PumpTick();
        } },
    { "OffScreenComplete",
        [](TMapInternals* map, const std::function<void()>& free) {
            // A map drawn off screen is painted by its own tick, whose
            // paint raises the tiles-complete event there and then: its
            // first paint lacks the tiles, the tick's has them.
            map->MapServer()->ClearCache();
            map->DrawOffScreen([free](TObject*) { free(); });
        },
        [](TMapInternals* map, const bool& freed) {
            ASSERT_FALSE(freed);
            const TPoint first = map->TileAt(0, 0);
            const int32_t z = map->Zoom();
            for (int32_t x = first.X; x <= first.X + map->MaxX(); ++x)
                for (int32_t y = first.Y; y <= first.Y + map->MaxY(); ++y)
                    map->AddStreamTile(TilePng(TileColour(x, y, z)), x, y, z);
            map->MainTick();
        } },
};

std::vector<FreeCase> FreeCases()
{
    std::vector<FreeCase> cases;
    for (const FreedIn& event : FreedInEvents)
        for (bool parent : { false, true })
            cases.push_back({ event, parent });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Events, PaintEventFreesTheMap, testing::ValuesIn(FreeCases()), [](const testing::TestParamInfo<FreeCase>& info) {
        return std::string(info.param.Event.Name) + (info.param.Parent ? "_Window" : "_Map");
    });

} // namespace
