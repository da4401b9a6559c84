// The shapes' small map (200 x 200 at zoom 10) with helpers for the set of
// groups: shapes in named groups, a record of the drawing order through the
// shapes' after-draw hooks, and a clock that moves on each read.
#pragma once

#include "../shapes/ShapesFixture.h"
#include "qvThreads.h"

#include <functional>
#include <vector>

namespace groupstest {

using shapetest::ShapesTest;

// A clock for GetTickCountMs that the test moves by hand (Step) or that moves
// by a fixed amount on every read (PerRead), so time budgets cut passes at
// known points without any sleep.
class SteppedClock {
public:
    SteppedClock()
    {
        SetTickCountHook([this] {
            const uint32_t now = FNow;
            FNow += FPerRead;
            return now;
        });
    }
    ~SteppedClock() { SetTickCountHook({}); }
    SteppedClock(const SteppedClock&) = delete;
    SteppedClock& operator=(const SteppedClock&) = delete;
    void Step(uint32_t ms) { FNow += ms; }
    void PerRead(uint32_t ms) { FPerRead = ms; }

private:
    uint32_t FNow = 1000000;
    uint32_t FPerRead = 0;
};

class GroupsTest : public ShapesTest {
protected:
    TQVShapes* GroupNamed(const QString& name, int32_t zIndex)
    {
        TQVShapes* group = Set->getShapes(name);
        group->setZIndex(zIndex);
        return group;
    }
    TQVShapeMarker* MarkerIn(TQVShapes* group, int x, int y)
    {
        double lat, lng;
        At(x, y, lat, lng);
        TQVShapeMarker* marker = group->Markers()->getMarker(group->Markers()->Add(lat, lng));
        Record(marker);
        return marker;
    }
    TQVShapePOI* PoiIn(TQVShapes* group, int x, int y)
    {
        double lat, lng;
        At(x, y, lat, lng);
        TQVShapePOI* poi = group->Pois()->getPoi(group->Pois()->Add(lat, lng));
        Record(poi);
        return poi;
    }
    // A vector-tile group: not serialised, z-order -100.
    TQVShapes* VectorTileGroup(const QString& key)
    {
        TQVShapes* group = Set->getShapes(QStringLiteral("_JSON_") + key);
        group->setSerialize(false);
        group->setZIndex(-100);
        return group;
    }
    // The group's one cluster of two markers, a disc around (100, 100)
    // (test_hit.cpp).
    void PlantCluster(TQVShapes* group);
    // The shape appends itself to Drawn each time it draws.
    void Record(TQVShape* shape)
    {
        shape->OnAfterDraw = [this](TQVCanvas*, TRect&, TQVShape* item) { Drawn.push_back(item); };
    }
    // One paint's shapes pass, inside a scene of the surface.
    void Paint()
    {
        Drawn.clear();
        ASSERT_TRUE(Canvas.BeginUpdate());
        Set->Draw();
        Canvas.EndUpdate();
    }

    std::vector<TQVShape*> Drawn;
};

} // namespace groupstest
