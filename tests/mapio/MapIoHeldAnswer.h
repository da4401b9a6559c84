// A loopback answer held until the main thread has run a call posted
// before the request: a load's read is then known to be under way while the
// main thread serves its events.
#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <atomic>
#include <string>
#include <thread>

namespace mapiotest {

// Answers the path once Served is set (by the posted call), or after limitMs;
// tells whether it had been set.
struct MapIoHeldAnswer {
    std::atomic<bool> Served { false };
    std::atomic<bool> ServedFirst { false };

    void Serve(LoopbackServer& server, const std::string& path, const QByteArray& body, uint32_t limitMs)
    {
        server.SetHandler([this, path, body, limitMs](const std::string& asked, const std::string&) {
            LoopbackServer::Route route;
            if (asked != path) {
                route.Status = 404;
                return route;
            }
            // A watchdog limit, not a pause: the wait ends as soon as the
            // main thread served its call.
            QElapsedTimer waited;
            waited.start();
            while (!Served && waited.elapsed() < limitMs)
                std::this_thread::yield();
            ServedFirst = Served.load();
            route.Body = body;
            route.ContentType = "text/plain";
            return route;
        });
    }
};

} // namespace mapiotest
