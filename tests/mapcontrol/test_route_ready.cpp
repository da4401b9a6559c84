// Routes the groups hand over are announced through the notification queue:
// each finished route once, with its own parameters and path, in the order
// they finished, also when several finish before the queue's next delivery
// (a route read from the answer cache finishes within one turn of the loop).
#include "MapTestSupport.h"
#include "uqvgeoLocalise.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace routeready {

// The map with the groups' route hand-over callable.
class TRouteMap : public TMapInternals {
public:
    using TMapInternals::TMapInternals;
    using TNativeMapControl::RouteReady;
};

TEST(MapRouteReady, RoutesFinishedInOneTurnAreEachAnnouncedOnceWithTheirOwnPath)
{
    TLoopbackTileHosts hosts;
    QWidget window;
    window.resize(320, 240);
    auto* map = new TRouteMap(&window);
    window.show();
    ASSERT_TRUE(map->ShowAndPaint(320, 240));
    std::vector<std::pair<QString, TQVRoutePath*>> announced;
    map->OnRoutePath = [&](TObject* sender, const QString& params, TQVRoutePath* path) {
        EXPECT_EQ(sender, map);
        announced.emplace_back(params, path);
    };
    for (int routes : { 1, 2, 3 }) {
        announced.clear();
        std::vector<TQVRoutePath> paths(static_cast<size_t>(routes));
        std::vector<std::pair<QString, TQVRoutePath*>> finished;
        // All finish before the queue delivers anything.
        for (int i = 0; i < routes; ++i) {
            finished.emplace_back(QStringLiteral("route %1").arg(i), &paths[size_t(i)]);
            map->RouteReady(nullptr, finished.back().first, finished.back().second);
        }
        ASSERT_TRUE(PumpUntil([&] { return map->Notify()->Count() == 0 && announced.size() >= finished.size(); }))
            << routes << " routes, " << announced.size() << " announced";
        EXPECT_EQ(announced, finished) << routes;
        // Nothing is announced twice: the queue is empty and stays so.
        ASSERT_TRUE(PumpQueuedCalls());
        EXPECT_EQ(map->Notify()->Count(), 0);
        EXPECT_EQ(announced.size(), finished.size());
    }
}

} // namespace routeready
