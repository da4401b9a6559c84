// The map control's route relay alone: finished routes wait and are
// delivered oldest first, all on one message, until the owner goes.
#include "uqvNativeMapControl_routes.h"

#include <gtest/gtest.h>
#include <vector>

TEST(RouteRelay, DeliversEveryWaitingRouteOldestFirst)
{
    TMapRouteRelay relay;
    relay.Finished(QStringLiteral("a"), nullptr, nullptr);
    relay.Finished(QStringLiteral("b"), nullptr, nullptr);
    EXPECT_EQ(relay.Waiting(), 2u);
    std::vector<QString> got;
    relay.Deliver([] { return true; },
        [&](const QString& params, TQVRoutePath*) {
            got.push_back(params);
            // A handler that finishes another route: it follows in this call.
            if (params == QLatin1String("a"))
                relay.Finished(QStringLiteral("c"), nullptr, nullptr);
        });
    EXPECT_EQ(got, (std::vector<QString> { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    EXPECT_EQ(relay.Waiting(), 0u);
}

TEST(RouteRelay, StopsWhenTheOwnerGoes)
{
    TMapRouteRelay relay;
    relay.Finished(QStringLiteral("a"), nullptr, nullptr);
    relay.Finished(QStringLiteral("b"), nullptr, nullptr);
    bool alive = true;
    int delivered = 0;
    relay.Deliver([&alive] { return alive; },
        [&](const QString&, TQVRoutePath*) {
            ++delivered;
            alive = false;
        });
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(relay.Waiting(), 1u);
}
