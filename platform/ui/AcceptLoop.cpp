#include "platform/ui/AcceptLoop.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno::ui {

Task<void> acceptConnections(std::shared_ptr<void> owner, asio::ip::tcp::acceptor& acceptor, const bool& stopped,
                             std::size_t& openConnections, AcceptLimits limits,
                             std::function<Task<void>(asio::ip::tcp::socket)> serve) {
    bool failing = false;
    while (!stopped) {
        auto [ec, sock] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        if (stopped || ec == asio::error::operation_aborted) co_return;
        if (ec) {
            if (!failing) logLine("[UI] " + limits.logName + ": accepting a connection failed: " + escapeForLog(ec.message()));
            failing = true;
            asio::steady_timer pause(mainExecutor(), limits.retryDelay);
            co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        failing = false;
        if (openConnections >= limits.maxConnections) {
            boost::system::error_code ignored;
            sock.close(ignored);
            continue;
        }
        ++openConnections;
        asio::co_spawn(mainExecutor(), serve(std::move(sock)),
                       [owner, &openConnections](std::exception_ptr) { --openConnections; });
    }
}

} // namespace zuno::ui
