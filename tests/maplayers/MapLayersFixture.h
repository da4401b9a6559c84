// A shown map control for the tests of map layers and secondary views: its
// tile hosts point at a loopback server (no tile is served), and a fake
// clock stops its timers, so every tick and every end of move is the test's.
#pragma once

#include "LoopbackTileHostsTest.h"
#include "MapInternals.h"
#include "TestSupport.h"
#include "uqvNativeMapControl.h"

#include <QWidget>
#include <memory>

class MapLayersTest : public LoopbackTileHostsTest {
protected:
    void SetUp() override
    {
        LoopbackTileHostsTest::SetUp();
        Map = NewMap(Window);
        ASSERT_TRUE(PumpUntil([this] { return Map->CanDraw(); }));
    }
    void TearDown() override
    {
        Window.reset();
        Map = nullptr;
        LoopbackTileHostsTest::TearDown();
    }
    // A map of 640 x 480 in a window of its own, shown.
    TMapInternals* NewMap(std::unique_ptr<QWidget>& window)
    {
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        auto* map = new TMapInternals(window.get());
        map->SetSize(640, 480);
        window->show();
        return map;
    }

    FakeClock Clock;
    std::unique_ptr<QWidget> Window;
    TMapInternals* Map = nullptr;
};
