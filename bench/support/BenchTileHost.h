// A tile host on 127.0.0.1 for benchmarks: one connection per request, each
// GET answered with the body its handler computes from the request path.
#pragma once

#include "LoopbackPort.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Serves on its own thread from construction until destruction, one connection at a time. It reads
// one request per connection, answers with 200 and closes.
class TBenchTileHost {
public:
    using THandler = std::function<QByteArray(const QByteArray& path)>;

    TBenchTileHost(THandler handler, QByteArray contentType)
        : FHandler(std::move(handler))
        , FContentType(std::move(contentType))
    {
        // The socket and FPort must be set before the thread starts, because Serve reads FSocket.
        FSocket = ListenOnLoopback(FPort);
        FThread = std::thread([this] { Serve(); });
    }
    // Every GET gets the same body.
    TBenchTileHost(const QByteArray& body, QByteArray contentType)
        : TBenchTileHost([body](const QByteArray&) { return body; }, std::move(contentType))
    {
    }
    // Sets FStop, then shuts the listening socket down so a blocked accept returns with an error
    // and the loop sees the flag. Without that, the join would wait for another connection.
    ~TBenchTileHost()
    {
        FStop = true;
        ::shutdown(FSocket, SHUT_RDWR);
        ::close(FSocket);
        FThread.join();
    }
    TBenchTileHost(const TBenchTileHost&) = delete;
    TBenchTileHost& operator=(const TBenchTileHost&) = delete;

    int Port() const { return FPort; }
    // Counts only connections whose first read returned data. The counter is atomic because the
    // serving thread increments it.
    int Requests() const { return FRequests.load(); }

private:
    void Serve()
    {
        while (!FStop) {
            const int client = ::accept(FSocket, nullptr, nullptr);
            if (client < 0)
                continue;
            char request[4096];
            // The request fits one read: a GET line and a few headers.
            const ssize_t got = ::recv(client, request, sizeof request, 0);
            if (got > 0) {
                ++FRequests;
                // The path is the second space-separated field of the first line, so "GET /1/2.png
                // HTTP/1.1" gives "/1/2.png". A missing field gives an empty array.
                const QByteArray line = QByteArray(request, static_cast<int>(got)).split('\n').value(0);
                const QByteArray body = FHandler(line.split(' ').value(1));
                // Content-Length and Connection: close tell the client where the body ends.
                // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE.
                const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + FContentType
                    + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
                ::send(client, head.constData(), static_cast<size_t>(head.size()), MSG_NOSIGNAL);
                ::send(client, body.constData(), static_cast<size_t>(body.size()), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    THandler FHandler;
    QByteArray FContentType;
    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStop { false };
    std::atomic<int> FRequests { 0 };
    std::thread FThread;
};
