#pragma once
#include <chrono>
#include <optional>
#include <stdexcept>
#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "platform/async/Asio.hpp"

namespace zuno {

struct TimedOut : std::runtime_error {
    TimedOut() : std::runtime_error("timed out") {}
};

// Races an operation against a timer. The loser is cancelled, so the operation must
// react to cancellation (Asio operations and the async primitives here do).
template <class T>
Task<std::optional<T>> raceTimeout(Task<T> op, std::chrono::steady_clock::duration limit) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto result = co_await (std::move(op) || timer.async_wait(asio::use_awaitable));
    if (result.index() == 0) co_return std::move(std::get<0>(result));
    co_return std::nullopt;
}

// Returns true when the operation finished in time.
inline Task<bool> raceTimeout(Task<void> op, std::chrono::steady_clock::duration limit) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto result = co_await (std::move(op) || timer.async_wait(asio::use_awaitable));
    co_return result.index() == 0;
}

// Throws TimedOut when the limit passes first.
template <class T>
Task<T> withTimeout(Task<T> op, std::chrono::steady_clock::duration limit) {
    auto r = co_await raceTimeout(std::move(op), limit);
    if (!r) throw TimedOut();
    co_return std::move(*r);
}

} // namespace zuno
