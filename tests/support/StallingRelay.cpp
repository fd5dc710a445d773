/*
 * Relays TCP connections on one io_context run by a single thread. acceptLoop hands each client to
 * carry, which connects to the server and runs two pumps, one per direction, over a shared Link.
 * The list of links and their stalled flags belong to that thread, so public calls that touch them
 * go through onRelay, which posts the work and waits, and no lock is needed. The list holds weak
 * pointers: the coroutines own a link, and its sockets go with it when they end.
 */
#include "tests/support/StallingRelay.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "platform/async/Spawn.hpp"

namespace zuno::test {

namespace {

using tcp = asio::ip::tcp;

// One carried connection: the client's end and the relay's own connection to the server.
struct Link {
    Link(tcp::socket c, tcp::socket s) : client(std::move(c)), server(std::move(s)) {}
    tcp::socket client;
    tcp::socket server;
    bool stalled = false;

    // Closing ends the pending reads with an error, which is how the other pump learns to stop.
    void close() {
        boost::system::error_code ec;
        client.close(ec);
        server.close(ec);
    }
};

// The request head with the relay's port in its Host header replaced by the server's.
std::string presentedAsTheServers(std::string head, std::uint16_t relayPort, std::uint16_t serverPort) {
    // Only the search uses the lower-cased copy; its length is the same, so offsets found in it
    // hold for head. With relay port 41000 and server port 8080, a Host line ending in :41000 ends
    // in :8080 afterwards; any other head comes back unchanged.
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto line = lower.find("\r\nhost:");
    if (line == std::string::npos) return head;
    const auto end = head.find("\r\n", line + 2);
    const std::string from = ":" + std::to_string(relayPort);
    if (end == std::string::npos || end < from.size() || head.compare(end - from.size(), from.size(), from) != 0) return head;
    head.replace(end - from.size(), from.size(), ":" + std::to_string(serverPort));
    return head;
}

} // namespace

struct StallingRelay::Impl {
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::uint16_t serverPort = 0;
    std::uint16_t boundPort = 0;
    std::vector<std::weak_ptr<Link>> links; // touched on the relay's thread only
    std::atomic<std::size_t> accepted{0};

    // Blocks until f has run on the relay's thread, so calling it from that thread would wait
    // forever. The promise is shared so that it lives until set_value has finished, even if the
    // caller has already returned.
    template <class F>
    void onRelay(F f) {
        auto done = std::make_shared<std::promise<void>>();
        auto fut = done->get_future();
        asio::post(io, [f = std::move(f), done]() mutable {
            f();
            done->set_value();
        });
        fut.wait();
    }

    void forEachLink(const std::function<void(Link&)>& fn) {
        std::erase_if(links, [](const std::weak_ptr<Link>& l) { return l.expired(); });
        for (auto& weak : links)
            if (auto link = weak.lock()) fn(*link);
    }

    Task<void> acceptLoop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
            // Closing the acceptor completes the pending accept with an error. This test comes
            // before the one on ec so that the loop ends instead of retrying.
            if (!acceptor.is_open()) co_return;
            if (ec) {
                // An accept can fail again at once, for example while no descriptor is left; the
                // pause keeps the loop from spinning.
                asio::steady_timer pause(io, std::chrono::milliseconds(50));
                co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
                continue;
            }
            spawnDetached(io.get_executor(), carry(std::move(socket)), "[StallingRelay]");
        }
    }

    Task<void> carry(tcp::socket client) {
        tcp::socket server(io);
        const tcp::endpoint target(asio::ip::make_address("127.0.0.1"), serverPort);
        auto [ec] = co_await server.async_connect(target, asio::as_tuple(asio::use_awaitable));
        if (ec) co_return;
        ++accepted;
        auto link = std::make_shared<Link>(std::move(client), std::move(server));
        // The callback does nothing; the call is for the pruning forEachLink does first, which
        // keeps finished links from piling up.
        forEachLink([](Link&) {});
        links.push_back(link);
        spawnDetached(io.get_executor(), pump(link, true), "[StallingRelay]");
        co_await pump(link, false);
    }

    // One direction of a link. A client that goes away takes the link with it; a server that does
    // so on a stalled link is not passed on either.
    Task<void> pump(std::shared_ptr<Link> link, bool upstream) {
        auto& from = upstream ? link->client : link->server;
        auto& to = upstream ? link->server : link->client;
        std::array<char, 16 * 1024> buffer;
        std::string head;
        bool headPassed = !upstream;
        for (;;) {
            auto [ec, n] = co_await from.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
            if (ec) {
                // When the server leaves a stalled link, only this direction ends. The upstream
                // pump still holds the link, so the client's connection stays open until
                // closeStalled or until the client itself leaves.
                if (upstream || !link->stalled) link->close();
                co_return;
            }
            // Reading goes on while stalled, so the sender's data is drained and its closing is
            // still noticed.
            if (link->stalled) continue;
            std::string chunk(buffer.data(), n);
            if (!headPassed) {
                // A head may arrive in pieces, so nothing is passed on before its blank line.
                // Bytes that came after that line in the same read stay in head and go along.
                head += chunk;
                if (head.find("\r\n\r\n") == std::string::npos) continue;
                headPassed = true;
                chunk = presentedAsTheServers(std::move(head), boundPort, serverPort);
            }
            auto [writeError, written] = co_await asio::async_write(to, asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
            if (writeError) {
                link->close();
                co_return;
            }
        }
    }
};

StallingRelay::StallingRelay(std::uint16_t serverPort) : impl_(std::make_shared<Impl>()) {
    impl_->serverPort = serverPort;
    // Port 0 lets the system pick a free port, read back below. Both ports are set before the
    // thread starts and not changed later, so they can be read without a lock.
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(ep.protocol());
    impl_->acceptor.bind(ep);
    impl_->acceptor.listen();
    impl_->boundPort = impl_->acceptor.local_endpoint().port();
    // Queued before the thread starts, because run() returns at once when there is no work.
    spawnDetached(impl_->io.get_executor(), impl_->acceptLoop(), "[StallingRelay]");
    impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

StallingRelay::~StallingRelay() {
    // Must come before stop(): once the loop has stopped, the posted work would not run and
    // onRelay would not return.
    impl_->onRelay([impl = impl_.get()] {
        boost::system::error_code ec;
        impl->acceptor.close(ec);
        impl->forEachLink([](Link& link) { link.close(); });
    });
    impl_->io.stop();
    impl_->thread.join();
}

std::uint16_t StallingRelay::port() const { return impl_->boundPort; }

std::string StallingRelay::wsURL() const { return "ws://127.0.0.1:" + std::to_string(port()) + "/v1/im/connect"; }

void StallingRelay::stall() {
    impl_->onRelay([impl = impl_.get()] { impl->forEachLink([](Link& link) { link.stalled = true; }); });
}

void StallingRelay::closeStalled() {
    impl_->onRelay([impl = impl_.get()] {
        impl->forEachLink([](Link& link) {
            if (link.stalled) link.close();
        });
    });
}

std::size_t StallingRelay::accepted() const { return impl_->accepted; }

} // namespace zuno::test
