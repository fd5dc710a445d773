#pragma once
// Connections a local process keeps open to a server without ever asking for anything it may
// have: idle ones that send nothing, and slow ones that send a request line one byte at a time.
// Each one the server closes is opened again, so the flood holds its size. Main executor only.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno::test {

class ConnectionFlood {
public:
    ConnectionFlood(unsigned short port, std::size_t idle, std::size_t slow, std::chrono::milliseconds byteEvery)
        : state_(std::make_shared<State>()) {
        const asio::ip::tcp::endpoint to(asio::ip::make_address("127.0.0.1"), port);
        for (std::size_t i = 0; i < idle + slow; ++i)
            spawnDetached(mainExecutor(), hold(state_, to, i < idle ? std::chrono::milliseconds::zero() : byteEvery), "[flood]");
    }
    ~ConnectionFlood() { stop(); }
    ConnectionFlood(const ConnectionFlood&) = delete;
    ConnectionFlood& operator=(const ConnectionFlood&) = delete;

    // Connected right now.
    std::size_t connected() const { return state_->connected; }
    // How many times the server has closed one of them.
    std::size_t closedByServer() const { return state_->closed; }

    void stop() {
        state_->stopped = true;
        for (auto& weak : state_->sockets)
            if (auto s = weak.lock()) {
                boost::system::error_code ignored;
                s->close(ignored);
            }
        state_->sockets.clear();
    }

private:
    struct State {
        bool stopped = false;
        std::size_t connected = 0, closed = 0;
        std::vector<std::weak_ptr<asio::ip::tcp::socket>> sockets;
    };

    // One connection, opened again whenever the server closes it; a slow one sends a byte every
    // `byteEvery`, an idle one (zero) nothing.
    static Task<void> hold(std::shared_ptr<State> s, asio::ip::tcp::endpoint to, std::chrono::milliseconds byteEvery) {
        static const std::string line = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        asio::steady_timer pause(mainExecutor());
        while (!s->stopped) {
            auto sock = std::make_shared<asio::ip::tcp::socket>(mainExecutor());
            std::erase_if(s->sockets, [](const auto& w) { return w.expired(); });
            s->sockets.push_back(sock);
            auto [cec] = co_await sock->async_connect(to, asio::as_tuple(asio::use_awaitable));
            if (cec) {
                pause.expires_after(std::chrono::milliseconds(10));
                co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
                continue;
            }
            ++s->connected;
            if (byteEvery == std::chrono::milliseconds::zero()) {
                char byte = 0;
                // Until the server closes its end.
                auto [ec, n] = co_await sock->async_read_some(asio::buffer(&byte, 1), asio::as_tuple(asio::use_awaitable));
                (void)ec;
                (void)n;
            } else {
                for (std::size_t i = 0; !s->stopped; ++i) {
                    pause.expires_after(byteEvery);
                    co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
                    auto [ec, n] = co_await asio::async_write(*sock, asio::buffer(&line[i % line.size()], 1),
                                                              asio::as_tuple(asio::use_awaitable));
                    (void)n;
                    if (ec) break;
                }
            }
            --s->connected;
            if (!s->stopped) ++s->closed;
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace zuno::test
