#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "platform/async/Asio.hpp"

namespace zuno::ui {

struct AcceptLimits {
    std::size_t maxConnections = 32;           // admitted connections open at once; more are closed as they come
    // Connections not admitted yet (at most a quarter of the descriptors this process may open);
    // one more closes the oldest of them.
    std::size_t maxWaiting = 2048;
    std::chrono::milliseconds admissionTimeout{2000};  // the time a connection has to send its first request line
    std::chrono::milliseconds retryDelay{100}; // the pause after a failed accept
    std::string logName;                       // names the server in the log line of a failed accept
    std::string refusal = "403 Forbidden";     // the status a refused request line is answered with
};

// Whether the target of a connection's first request line ("/<secret>/app.js") lets it in.
using Admission = std::function<bool(std::string_view target)>;
// The session of an admitted connection; `head` holds what was read of its first request already.
using Session = std::function<Task<void>(asio::ip::tcp::socket sock, std::string head)>;
// The answer to a request whose first line says all of it, which the connection is given at once
// instead of being let in.
struct QuickAnswer {
    std::string status;       // "200 OK"
    std::string contentType;  // "text/plain"
    std::string body;
};
// The quick answer to a request line; none when it is to be admitted or refused.
using Answer = std::function<std::optional<QuickAnswer>(std::string_view target)>;

// Accepts connections on `acceptor` until it is closed or `stopped` turns true. A connection must
// send a request line that `admit` takes within the admission time, or it is closed (a refused
// one is answered first; one that `answer` answers is given that answer); until then it waits
// apart, and only admitted ones count against the cap, so connections that never send anything
// cannot keep the page out. `serve` runs each admitted connection on the main executor, counted
// in `openConnections`. A failed accept (out of descriptors, most often) ends nothing: the loop
// logs the first of a run, waits and goes on. `owner` keeps the acceptor and the counter alive
// until the last session ends.
Task<void> acceptConnections(std::shared_ptr<void> owner, asio::ip::tcp::acceptor& acceptor, const bool& stopped,
                             std::size_t& openConnections, AcceptLimits limits, Admission admit, Session serve,
                             Answer answer = {});

// The target of an HTTP request line ("GET /a/b HTTP/1.1" -> "/a/b"); none when the line is not one.
std::optional<std::string_view> requestTarget(std::string_view line);

// Raises this process's soft limit of open descriptors to its hard limit: a server holding many
// waiting connections must not run out before it can close them.
void raiseDescriptorLimit();

} // namespace zuno::ui
