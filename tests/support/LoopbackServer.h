// An HTTP server on 127.0.0.1 (port chosen by the system) for tests. Routes
// answer with a status and body, optionally after a delay; special behaviours
// show the faults the component must survive: a stall, a connection closed
// in the middle of the body. Every request path is logged.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

class LoopbackServer {
public:
    struct Route {
        int Status = 200;
        QByteArray Body;
        QByteArray ContentType = "application/octet-stream";
        uint32_t DelayMs = 0;
        // Sends headers and part of the body, then holds the connection open
        // without sending until the server stops.
        bool Stall = false;
        // Sends the headers and half of the body, then closes the connection.
        bool CloseMidBody = false;
        // Sends the body one byte every DripEveryMs (0: at once), as a host
        // that answers just fast enough to pass a low-speed limit.
        uint32_t DripEveryMs = 0;
        // Sends Body over and over without end (chunked), as a host whose
        // answer never ends: only the client giving up or the server
        // stopping ends it.
        bool Endless = false;
        // GET only: HEAD requests get 405.
        bool RefuseHead = false;
    };
    // A handler computes the answer; it runs on the server's thread.
    using Handler = std::function<Route(const std::string& path, const std::string& query)>;

    // keepAlive: connections serve many requests (as a real tile host's do);
    // off, each connection serves one request and closes.
    explicit LoopbackServer(bool keepAlive = false);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>"
    QString BaseUrl() const;
    QString Url(const QString& path) const { return BaseUrl() + path; }

    // Exact path (no query) to answer; later calls replace earlier ones.
    void SetRoute(const std::string& path, Route route);
    // Answers path with a 302 to location (a redirect loop when location
    // leads back to path); takes precedence over the routes.
    void SetRedirect(const std::string& path, const std::string& location);
    // Fallback for paths without a route (default: 404 "not found").
    void SetHandler(Handler handler);

    // Paths (with query) of all requests so far, in order, with the method
    // in front ("GET /a?b").
    QStringList Requests() const;
    // The same with the request target exactly as sent (query not decoded,
    // parameters in their order).
    QStringList RawRequests() const;
    int RequestCount() const;
    // Connections that sent at least one request so far (told apart by the
    // client's port).
    int ConnectionCount() const;
    // The User-Agent header of the last request.
    QString LastUserAgent() const;
    void ClearRequests();

    // Stops stalled answers and the server; called by the destructor.
    void Stop();

private:
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    mutable std::mutex FLock;
    std::map<std::string, Route> FRoutes;
    std::map<std::string, std::string> FRedirects;
    Handler FHandler;
    QStringList FRequests;
    QStringList FRawRequests;
    std::set<int> FClientPorts;
    QString FLastUserAgent;
    std::atomic<bool> FStopping { false };
};

// A port on 127.0.0.1 on which nothing listens (connections are refused).
int RefusedPort();
