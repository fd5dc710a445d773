/*
 * Accepts connections and lets each prove itself with a request line before a session gets its
 * socket. The accept loop puts every new connection in a waiting room and starts a coroutine for
 * it, which reads the line, then either answers and drains the connection or passes the socket on
 * with the bytes already read. Waiting and open connections are counted apart, each with its own
 * limit. The counts and the queue have no lock, because all of this must run on the main executor.
 */
#include "platform/ui/AcceptLoop.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <deque>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno::ui {

namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// The most a first request line may take; a longer one is no browser's.
constexpr std::size_t kMaxRequestLine = 16 * 1024;

// A connection not admitted yet. Main executor only.
struct Waiting {
    explicit Waiting(tcp::socket s) : stream(std::move(s)) {}
    beast::tcp_stream stream;
    bool counted = true;  // among the waiting: neither admitted, ended, nor closed for a newer one
};

// The waiting connections in the order they came.
struct WaitingRoom {
    // Weak, so the queue keeps no connection alive; the admission coroutine does. Entries that
    // have left may linger behind a waiting one.
    std::deque<std::weak_ptr<Waiting>> queue;
    std::size_t count = 0;

    void enter(const std::shared_ptr<Waiting>& w, std::size_t room) {
        // Makes room by closing the oldest: with room for two and A and B waiting, C's arrival
        // closes A. A's pending read then fails and its coroutine ends.
        while (count >= room && !queue.empty()) {
            auto oldest = queue.front().lock();
            queue.pop_front();
            if (!oldest || !oldest->counted) continue;
            leave(*oldest);
            boost::system::error_code ignored;
            oldest->stream.socket().close(ignored);
        }
        // Drop the ended ones at the front, so the queue holds about the waiting ones only.
        while (!queue.empty() && (queue.front().expired() || !queue.front().lock()->counted)) queue.pop_front();
        queue.push_back(w);
        ++count;
    }
    void leave(Waiting& w) {
        // A connection closed for a newer one leaves here once from enter() and again from its own
        // coroutine; the flag keeps it from being subtracted twice.
        if (!w.counted) return;
        w.counted = false;
        --count;
    }
};

std::string answerText(const QuickAnswer& a) {
    return "HTTP/1.1 " + a.status + "\r\nContent-Type: " + a.contentType + "\r\nContent-Length: " + std::to_string(a.body.size()) +
           "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
           "Connection: close\r\n\r\n" + a.body;
}

// Reads a connection's first request line within the admission time and runs its session when it
// is let in; answers a refused or answered one and reads out what it still sends (so the answer
// is not lost to a reset) until it closes or the time is up.
Task<void> admitAndServe(std::shared_ptr<void> owner, std::shared_ptr<WaitingRoom> room, std::shared_ptr<Waiting> w,
                         const bool& stopped, std::size_t& openConnections, std::shared_ptr<const AcceptLimits> shared,
                         Admission admit, Session serve, Answer answer) {
    const AcceptLimits& limits = *shared;
    // One deadline for the reads, the reply and the draining after it. It is not renewed per read,
    // so a client sending byte by byte gains no time.
    w->stream.expires_after(limits.admissionTimeout);
    std::string head;
    std::size_t lineEnd = std::string::npos;
    char chunk[2048];
    while (lineEnd == std::string::npos) {
        auto [ec, n] = co_await w->stream.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
        if (ec) {
            room->leave(*w);
            co_return;
        }
        head.append(chunk, n);
        // Empty lines before a request line are allowed.
        const auto start = head.find_first_not_of("\r\n");
        if (start != std::string::npos) lineEnd = head.find('\n', start);
        // Checked only while the line is unfinished; leading empty lines count towards the size as
        // well.
        if (lineEnd == std::string::npos && head.size() > kMaxRequestLine) {
            room->leave(*w);
            co_return;
        }
    }
    const auto start = head.find_first_not_of("\r\n");
    const auto target = requestTarget(std::string_view(head).substr(start, lineEnd - start));
    // A quick answer comes before admission, so `admit` is not asked about a request that has one.
    const auto answered = target && answer ? answer(*target) : std::nullopt;
    if (answered || !target || !admit(*target)) {
        // The refusal's body is the text after the status number: "403 Forbidden" sends
        // "Forbidden".
        const std::string reply =
            answerText(answered ? *answered
                                : QuickAnswer{limits.refusal, "text/plain", limits.refusal.substr(limits.refusal.find(' ') + 1)});
        auto [wec, wn] = co_await asio::async_write(w->stream, asio::buffer(reply), asio::as_tuple(asio::use_awaitable));
        (void)wn;
        boost::system::error_code ignored;
        if (!wec) {
            // Ends our side so the client sees the answer is complete, while its remaining bytes
            // can still be read and dropped.
            w->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            for (;;) {
                auto [ec, n] = co_await w->stream.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
                (void)n;
                if (ec) break;
            }
        }
        room->leave(*w);
        co_return;
    }
    // Gives up the waiting place before the session starts, so a long session takes no room from
    // new arrivals.
    room->leave(*w);
    // Over the session limit the connection is dropped without a reply.
    if (stopped || openConnections >= limits.maxConnections) co_return;
    ++openConnections;
    // The admission deadline must not reach into the session.
    w->stream.expires_never();
    try {
        // `head` goes along because it may hold headers beyond the first line that can't be read
        // from the socket again. `target` points into it and must not be used from here on.
        auto session = serve(w->stream.release_socket(), std::move(head));
        co_await std::move(session);
    } catch (const std::exception& e) {
        logLine("[UI] " + limits.logName + ": a session failed: " + escapeForLog(e.what()));
    }
    --openConnections;
    (void)owner;
}

} // namespace

// Takes "GET /a?b=1 HTTP/1.1" apart and returns "/a?b=1". The line needs an upper-case method,
// exactly two spaces and a target that isn't empty. The result is a view into `line` and lasts no
// longer than its text.
std::optional<std::string_view> requestTarget(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto first = line.find(' ');
    if (first == 0 || first == std::string_view::npos) return std::nullopt;
    const auto second = line.find(' ', first + 1);
    if (second == std::string_view::npos || second == first + 1) return std::nullopt;
    const auto version = line.substr(second + 1);
    if (!version.starts_with("HTTP/") || version.find(' ') != std::string_view::npos) return std::nullopt;
    for (char c : line.substr(0, first))
        if (c < 'A' || c > 'Z') return std::nullopt;
    return line.substr(first + 1, second - first - 1);
}

// Raises the soft limit to the hard one, which needs no privilege. Failure is only logged.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) logLine("[UI] the limit of open descriptors could not be raised");
}

// `stopped` and `openConnections` are references used after each suspension, so they must live as
// long as `owner`, which every admission holds.
Task<void> acceptConnections(std::shared_ptr<void> owner, tcp::acceptor& acceptor, const bool& stopped,
                             std::size_t& openConnections, AcceptLimits limits, Admission admit, Session serve,
                             Answer answer) {
    auto room = std::make_shared<WaitingRoom>();
    // Waiting connections may take at most a quarter of the descriptors, and at least one: a soft
    // limit of 1024 allows 256. The limit is read once, so raiseDescriptorLimit() has to run
    // earlier to count.
    if (rlimit fds{}; ::getrlimit(RLIMIT_NOFILE, &fds) == 0 && fds.rlim_cur != RLIM_INFINITY)
        limits.maxWaiting = std::min<std::size_t>(limits.maxWaiting, std::max<std::size_t>(fds.rlim_cur / 4, 1));
    // Shared with every admission, which may outlive this loop.
    auto shared = std::make_shared<const AcceptLimits>(std::move(limits));
    bool failing = false;
    while (!stopped) {
        auto [ec, sock] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        // Checked again because `stopped` may have changed while the accept was pending.
        if (stopped || ec == asio::error::operation_aborted) co_return;
        if (ec) {
            // Logs only the first failure of a row; a successful accept re-arms it.
            if (!failing) logLine("[UI] " + shared->logName + ": accepting a connection failed: " + escapeForLog(ec.message()));
            failing = true;
            // An accept that fails at once, as when descriptors run out, would otherwise spin this
            // loop and starve the executor.
            asio::steady_timer pause(mainExecutor(), shared->retryDelay);
            co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        failing = false;
        auto waiting = std::make_shared<Waiting>(std::move(sock));
        room->enter(waiting, shared->maxWaiting);
        asio::co_spawn(mainExecutor(), admitAndServe(owner, room, std::move(waiting), stopped, openConnections, shared, admit, serve, answer),
                       asio::detached);
    }
}

} // namespace zuno::ui
