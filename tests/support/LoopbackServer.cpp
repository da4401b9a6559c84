#include "LoopbackServer.h"

#include <httplib.h>

#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackServer::LoopbackServer(bool keepAlive)
    : FServer(std::make_unique<httplib::Server>())
{
    if (keepAlive) {
        // Many requests per connection, so ConnectionCount stays below RequestCount when the
        // client reuses a connection.
        FServer->set_keep_alive_max_count(100000);
        // An idle connection is closed after a second, so stopping the
        // server never waits long for one.
        FServer->set_keep_alive_timeout(1);
    } else {
        // One request per connection: each request comes from a new client port.
        FServer->set_keep_alive_max_count(1);
    }
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        Route route;
        bool found = false;
        Handler handler;
        {
            // Only copies are taken under the lock; the handler, delays and body writing run after
            // it is released.
            std::scoped_lock guard(FLock);
            std::string line = req.method + " " + req.path;
            // The decoded parameters are joined in the order req.params holds them, so "GET
            // /a?x=1" can differ from the raw target kept beside it.
            if (!req.params.empty()) {
                std::string q;
                for (const auto& [k, v] : req.params)
                    q += (q.empty() ? "" : "&") + k + "=" + v;
                line += "?" + q;
            }
            FRequests << QString::fromStdString(line);
            FRawRequests << QString::fromStdString(req.method + " " + req.target);
            // The client's port tells connections apart, since each connection has its own local
            // port.
            FClientPorts.insert(req.remote_port);
            FLastUserAgent = QString::fromStdString(req.get_header_value("User-Agent"));
            // A redirect answers before any route or handler is consulted and skips the delay.
            if (auto redirect = FRedirects.find(req.path); redirect != FRedirects.end()) {
                res.status = 302;
                res.set_header("Location", redirect->second);
                res.set_content("moved", "text/plain");
                return;
            }
            auto it = FRoutes.find(req.path);
            if (it != FRoutes.end()) {
                route = it->second;
                found = true;
            }
            handler = FHandler;
        }
        if (!found) {
            if (handler) {
                std::string query;
                for (const auto& [k, v] : req.params)
                    query += (query.empty() ? "" : "&") + k + "=" + v;
                // The handler runs on a server thread with FLock released.
                route = handler(req.path, query);
            } else {
                route.Status = 404;
                route.Body = "not found";
                route.ContentType = "text/plain";
            }
        }
        // HEAD is refused before the delay, so a refused HEAD answers at once.
        if (req.method == "HEAD" && route.RefuseHead) {
            res.status = 405;
            return;
        }
        // Waits in 5 ms steps so Stop ends a delay early; DelayMs 12 sleeps at waited 0, 5 and 10,
        // about 15 ms.
        for (uint32_t waited = 0; waited < route.DelayMs && !FStopping; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.status = route.Status;
        const std::string body = route.Body.toStdString();
        const std::string type = route.ContentType.toStdString();
        if (route.Stall || route.CloseMidBody) {
            const bool stall = route.Stall;
            // The announced length is one byte more than the body, so the answer never completes:
            // a 10-byte body sends 5 bytes, then either returns false (closing the connection) or
            // waits until FStopping.
            res.set_content_provider(
                body.size() + 1, type, [this, body, stall](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset == 0 && !body.empty())
                        sink.write(body.data(), body.size() / 2);
                    if (!stall)
                        return false; // closes the connection mid-body
                    while (!FStopping)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return false;
                });
            return;
        }
        if (route.Endless && !body.empty()) {
            // Each call writes the whole body again; returning false ends the chunked stream.
            res.set_chunked_content_provider(type, [this, body](size_t, httplib::DataSink& sink) {
                // A failed write: the client gave up.
                return !FStopping.load() && sink.write(body.data(), body.size());
            });
            return;
        }
        if (route.DripEveryMs > 0 && !body.empty()) {
            const uint32_t every = route.DripEveryMs;
            // Each call writes the single byte at offset and then waits, so a 4-byte body takes
            // about four waits of DripEveryMs.
            res.set_content_provider(
                body.size(), type, [this, body, every](size_t offset, size_t, httplib::DataSink& sink) {
                    if (!sink.write(body.data() + offset, 1))
                        return false; // the client gave up
                    for (uint32_t waited = 0; waited < every && !FStopping; waited += 5)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return !FStopping.load();
                });
            return;
        }
        res.set_content(body, type);
    };
    FServer->Get(".*", serve);
    FServer->set_payload_max_length(1024 * 1024);
    // Binding here makes FPort known when the constructor returns, before the thread starts
    // listening.
    FPort = FServer->bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    // Waits until the server is running so a request sent right after construction is not refused.
    while (!FServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::Stop()
{
    // Set before stop so every content provider and wait loop returns, letting the server's
    // threads finish before the join.
    FStopping = true;
    if (FServer)
        FServer->stop();
    if (FThread.joinable())
        FThread.join();
}

QString LoopbackServer::BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

void LoopbackServer::SetRedirect(const std::string& path, const std::string& location)
{
    std::scoped_lock guard(FLock);
    FRedirects[path] = location;
}

void LoopbackServer::SetRoute(const std::string& path, Route route)
{
    std::scoped_lock guard(FLock);
    FRoutes[path] = std::move(route);
}

void LoopbackServer::SetHandler(Handler handler)
{
    std::scoped_lock guard(FLock);
    FHandler = std::move(handler);
}

namespace {
// A list of its own, made under the server's lock: a copy sharing the
// server's array would be detached later on the caller's thread, reading
// that array while the server's threads append to it.
QStringList OwnCopy(const QStringList& list)
{
    QStringList copy;
    copy.reserve(list.size());
    for (const QString& item : list)
        copy << item;
    return copy;
}
} // namespace

QStringList LoopbackServer::Requests() const
{
    std::scoped_lock guard(FLock);
    return OwnCopy(FRequests);
}

QStringList LoopbackServer::RawRequests() const
{
    std::scoped_lock guard(FLock);
    return OwnCopy(FRawRequests);
}

int LoopbackServer::RequestCount() const
{
    std::scoped_lock guard(FLock);
    // Counts requests logged since the last ClearRequests, redirected ones included.
    return FRequests.size();
}

int LoopbackServer::ConnectionCount() const
{
    std::scoped_lock guard(FLock);
    return static_cast<int>(FClientPorts.size());
}

QString LoopbackServer::LastUserAgent() const
{
    std::scoped_lock guard(FLock);
    return FLastUserAgent;
}

void LoopbackServer::ClearRequests()
{
    std::scoped_lock guard(FLock);
    // Clearing the ports as well makes ConnectionCount count only connections used from now on.
    FClientPorts.clear();
    FRequests.clear();
    FRawRequests.clear();
}

int RefusedPort()
{
    // Bind a socket to get a free port, then close it without listening.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // getsockname filled in the port the system chose for port 0; closing without listen leaves it
    // refused.
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}
