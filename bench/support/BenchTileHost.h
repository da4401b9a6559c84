// A tile host on 127.0.0.1 for benchmarks: one connection per request, each
// GET answered with the body its handler computes from the request path.
#pragma once

#include <QByteArray>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class TBenchTileHost {
public:
    using THandler = std::function<QByteArray(const QByteArray& path)>;

    TBenchTileHost(THandler handler, QByteArray contentType)
        : FHandler(std::move(handler))
        , FContentType(std::move(contentType))
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FSocket, 64);
        socklen_t length = sizeof address;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    // Every GET gets the same body.
    TBenchTileHost(const QByteArray& body, QByteArray contentType)
        : TBenchTileHost([body](const QByteArray&) { return body; }, std::move(contentType))
    {
    }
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
                const QByteArray line = QByteArray(request, static_cast<int>(got)).split('\n').value(0);
                const QByteArray body = FHandler(line.split(' ').value(1));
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
