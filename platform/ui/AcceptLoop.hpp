#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "platform/async/Asio.hpp"

namespace zuno::ui {

struct AcceptLimits {
    std::size_t maxConnections = 32;           // open at once; more are closed as they come
    std::chrono::milliseconds retryDelay{100}; // the pause after a failed accept
    std::string logName;                       // names the server in the log line of a failed accept
};

// Accepts connections on `acceptor` until it is closed or `stopped` turns true, and runs `serve` for
// each on the main executor, counting the open ones in `openConnections`. A failed accept (out of
// descriptors, most often) ends nothing: the loop logs the first of a run, waits for connections to
// end and goes on. `owner` keeps the acceptor and both counters alive until the last session ends.
Task<void> acceptConnections(std::shared_ptr<void> owner, asio::ip::tcp::acceptor& acceptor, const bool& stopped,
                             std::size_t& openConnections, AcceptLimits limits,
                             std::function<Task<void>(asio::ip::tcp::socket)> serve);

} // namespace zuno::ui
