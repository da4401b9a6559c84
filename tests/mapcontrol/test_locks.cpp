// The control's drawing lock and the set of groups' lock: scoped guards,
// nesting, re-entry on the main thread, and no lock left behind when the
// code inside a guarded region throws.
#include "MapTestSupport.h"

#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

class MapLocks : public ::testing::Test {
protected:
    TLoopbackTileHosts Hosts;
};

namespace {

using TDrawLock = TNativeMapControl::TDrawLock;
using TGroupsLock = TNativeMapControl::TGroupsLock;

// True when a thread other than the main one can take the set of groups'
// lock (and give it back) within the limit. The helper is joined in any
// case: a lock still held ends the process through the watchdog.
bool OtherThreadCanTakeGroupsLock(TNativeMapControl& map)
{
    std::atomic<bool> taken { false };
    TQVShapesGroup* groups = map.ShapesGroup();
    std::thread other([&] {
        groups->Lock();
        taken = true;
        groups->UnLock();
    });
    const bool ok = PumpUntil([&] { return taken.load(); }, 2000);
    Watchdog dog(5000, "a thread waits for the set of groups' lock");
    other.join();
    return ok;
}

TEST_F(MapLocks, GuardsNestAndGiveBackWhatTheyTook)
{
    TMapInternals map;
    ASSERT_TRUE(map.ShowAndPaint());
    ASSERT_EQ(map.DrawLockCount(), 0);
    {
        TDrawLock outer(map);
        EXPECT_FALSE(map.CanDraw());
        {
            TDrawLock inner(map);
            EXPECT_EQ(map.DrawLockCount(), 2);
            TNativeMapControl::TDrawUnlock open(map);
            EXPECT_EQ(map.DrawLockCount(), 1);
        }
        EXPECT_EQ(map.DrawLockCount(), 1);
    }
    EXPECT_EQ(map.DrawLockCount(), 0);
    EXPECT_TRUE(map.CanDraw());
}

TEST_F(MapLocks, GroupsLockIsReentrantOnTheMainThread)
{
    TMapInternals map;
    ASSERT_TRUE(map.ShowAndPaint());
    {
        // Taking it again on the main thread must not wait.
        Watchdog dog(5000, "the groups' lock is not re-entrant");
        TGroupsLock outer(map);
        TGroupsLock inner(map);
        map.Lock();
        EXPECT_EQ(map.GroupsLockCount(), 3);
        map.UnLock();
        EXPECT_EQ(map.GroupsLockCount(), 2);
    }
    EXPECT_EQ(map.GroupsLockCount(), 0);
    EXPECT_TRUE(OtherThreadCanTakeGroupsLock(map));
}

TEST_F(MapLocks, AnUnmatchedUnlockIsIgnored)
{
    TMapInternals map;
    map.UnLock();
    map.UnlockDraw();
    map.UnlockDraw();
    EXPECT_EQ(map.GroupsLockCount(), 0);
    EXPECT_EQ(map.DrawLockCount(), 0);
    EXPECT_TRUE(OtherThreadCanTakeGroupsLock(map));
}

TEST_F(MapLocks, AThrowInsideGuardsLeavesNoLockHeld)
{
    TMapInternals map;
    ASSERT_TRUE(map.ShowAndPaint());
    EXPECT_THROW(
        {
            TGroupsLock groups(map);
            TDrawLock lock(map);
            throw std::runtime_error("inside the guards");
        },
        std::runtime_error);
    EXPECT_EQ(map.DrawLockCount(), 0);
    EXPECT_EQ(map.GroupsLockCount(), 0);
    EXPECT_TRUE(OtherThreadCanTakeGroupsLock(map));
}

// The control's own guarded regions: a handler called from inside throws.
TEST_F(MapLocks, AThrowingHandlerInsideTheControlLeavesNoLockHeld)
{
    TNativeMapObserver o;
    QWidget window;
    window.resize(640, 480);
    auto* map = new TMapInternals(&window);
    window.show();
    ASSERT_TRUE(map->ShowAndPaint());
    map->Attach(&o);

    // Box fitting holds both locks while it steps the zoom.
    o.setOnMapzoom([](TObject*) { throw std::runtime_error("zoom observer"); });
    EXPECT_THROW(map->Bounds(1, 1, -1, -1), std::runtime_error);
    EXPECT_EQ(map->DrawLockCount(), 0);
    EXPECT_EQ(map->GroupsLockCount(), 0);
    EXPECT_THROW(map->fitBounds(1, 1, -1, -1), std::runtime_error);
    EXPECT_EQ(map->DrawLockCount(), 0);
    o.setOnMapzoom(nullptr);

    // A paint pass holds a drawing lock, its in-paint mark and the canvas
    // scene.
    map->OnMapPaint = [](TObject*, TQVCanvas*) { throw std::runtime_error("paint handler"); };
    EXPECT_THROW(map->DrawMap(false), std::runtime_error);
    EXPECT_EQ(map->DrawLockCount(), 0);
    EXPECT_FALSE(map->Frame().InPaint);
    map->OnMapPaint = nullptr;

    // Afterwards the map paints and the groups' lock is free.
    int painted = 0;
    map->OnShapesPaint = [&](TObject*, TQVCanvas*) { ++painted; };
    map->DrawMap(false);
    EXPECT_EQ(painted, 1);
    EXPECT_TRUE(OtherThreadCanTakeGroupsLock(*map));
    map->Detach(&o);
}

} // namespace
