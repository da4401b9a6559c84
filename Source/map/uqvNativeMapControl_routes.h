// The relay of routes the set of groups finishes to the map's OnRoutePath.
// A route may finish on any road the groups take (a service answer handed
// over to the main thread); the relay keeps it, asks the notification queue
// for one route message, and when the message comes delivers every route
// kept, oldest first: the queue keeps one pending message per kind, so
// several routes may share one message.
#pragma once

#include <QString>
#include <cstddef>
#include <deque>
#include <functional>

class TQVRoutePath;
class TQvNotify;

class TMapRouteRelay {
public:
    using TDeliver = std::function<void(const QString& Params, TQVRoutePath* Path)>;

    // A route finished: kept, and the route message asked of notify (when
    // there is one).
    void Finished(const QString& params, TQVRoutePath* path, TQvNotify* notify);
    // The route message: every route kept is delivered, oldest first, while
    // ownerAlive holds (a handler may free the map, and the relay with it);
    // routes a handler finishes meanwhile follow in the same call.
    void Deliver(const std::function<bool()>& ownerAlive, const TDeliver& deliver);
    size_t Waiting() const { return FRoutes.size(); }

private:
    // A finished route waiting for its announcement: its parameters and its
    // path (the groups own it).
    struct TRouteAnswer {
        QString Params;
        TQVRoutePath* Path = nullptr;
    };
    std::deque<TRouteAnswer> FRoutes;
};
