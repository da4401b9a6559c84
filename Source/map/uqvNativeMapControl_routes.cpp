// The route relay.
#include "uqvNativeMapControl_routes.h"

#include "uqvMapUtil.h"

void TMapRouteRelay::Finished(const QString& params, TQVRoutePath* path, TQvNotify* notify)
{
    // The route is kept even when notify is null; it then waits until a later Deliver call.
    FRoutes.push_back({ params, path });
    if (notify)
        notify->NotifyMessage(QV_NOTIFY_DIRECTION, nullptr, nullptr);
}

void TMapRouteRelay::Deliver(const std::function<bool()>& ownerAlive, const TDeliver& deliver)
{
    while (ownerAlive() && !FRoutes.empty()) {
        // The route is copied and popped before deliver runs, so a handler that adds routes never
        // touches the entry in hand.
        const TRouteAnswer route = FRoutes.front();
        FRoutes.pop_front();
        deliver(route.Params, route.Path);
    }
}
