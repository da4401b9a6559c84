// A map destroyed at any moment with its parent window: never shown, no
// event processed yet, during a GeoJSON load, with a paint pending. Nothing
// may deliver an event to the half-destroyed parent meanwhile.
#include "GeoJSONSamples.h"
#include "MapTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

// Counts the posted events (QEvent::User, standing for the layout, polish
// and update requests a window has queued) a window receives once its own
// destructor has begun: its derived part is gone then, and such an event
// would be delivered to a half-destroyed object. (The platform's own
// synchronous hide and destroy events are none of ours.) The filter
// outlives the window.
class TLateEventCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (Going && e->type() == QEvent::User)
            ++Count;
        return false;
    }
    bool Going = false;
    int Count = 0;
};

namespace {

// QWidget's destructor deletes the children after ~TWatchedWindow has
// marked the window as going, so the map's destructor runs with its parent
// half destroyed.
class TWatchedWindow : public QWidget {
public:
    explicit TWatchedWindow(TLateEventCounter* counter)
        : FCounter(counter)
    {
        installEventFilter(counter);
    }
    ~TWatchedWindow() override { FCounter->Going = true; }

private:
    TLateEventCounter* FCounter;
};

} // namespace

class MapDestruction : public ::testing::Test {
protected:
    MapDestruction()
    {
        // The process-wide threads (the image thread, the platform's and the
        // loopback server's) start with a first shown map and stay.
        {
            QWidget window;
            auto* map = new TMapInternals(&window);
            map->ShowAndPaint(200, 200);
            window.show();
            PumpQueuedCalls();
        }
        Before = ThreadCount();
    }
    TLoopbackTileHosts Hosts;
    int Before = 0;
    TLateEventCounter Late;
};

namespace {

TEST_F(MapDestruction, AParentNeverShownGoesBeforeAnyEventWasProcessed)
{
    auto* window = new TWatchedWindow(&Late);
    auto* map = new TMapInternals(window);
    map->setAlign(alClient);
    QCoreApplication::postEvent(window, new QEvent(QEvent::User));
    {
        Watchdog watchdog(60000, "a map destroyed with its parent");
        delete window;
    }
    EXPECT_EQ(Late.Count, 0);
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= Before; }));
}

TEST_F(MapDestruction, AParentGoesDuringAGeoJSONLoad)
{
    const QString text = GeoJSONSquares(4000);
    auto* window = new TWatchedWindow(&Late);
    auto* map = new TMapInternals(window);
    TQVShapes* group = map->ShapesGroup()->getShapes(QStringLiteral("loading"));
    group->setToGeoJSon(text);
    ASSERT_TRUE(group->isLoading());
    QCoreApplication::postEvent(window, new QEvent(QEvent::User));
    {
        // The worker is still parsing: it is cancelled and joined.
        Watchdog watchdog(60000, "a map destroyed during a load");
        delete window;
    }
    EXPECT_EQ(Late.Count, 0);
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= Before; }));
}

TEST_F(MapDestruction, AShownParentGoesWithAPaintPendingAndALoadRunning)
{
    const QString text = GeoJSONSquares(4000);
    auto* window = new TWatchedWindow(&Late);
    window->resize(320, 240);
    auto* map = new TMapInternals(window);
    map->setAlign(alClient);
    window->show();
    ASSERT_TRUE(PumpUntil([map] { return map->CanDraw(); }));
    // Workers hand shapes' messages over while the window waits for its
    // next paint.
    map->ShapesGroup()->getShapes(QStringLiteral("loading"))->setToGeoJSon(text);
    map->update();
    window->update();
    QCoreApplication::postEvent(window, new QEvent(QEvent::User));
    {
        Watchdog watchdog(60000, "a map destroyed with its parent");
        delete window;
    }
    EXPECT_EQ(Late.Count, 0);
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= Before; }));
}

} // namespace
