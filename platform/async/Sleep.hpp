#pragma once
#include <chrono>

#include "platform/async/Asio.hpp"

namespace zuno {

// Sleeping is a timer on the current executor; cancellation ends it with operation_aborted.
inline Task<void> sleepFor(std::chrono::steady_clock::duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

template <class Rep, class Period>
Task<void> sleepFor(std::chrono::duration<Rep, Period> d) {
    return sleepFor(std::chrono::duration_cast<std::chrono::steady_clock::duration>(d));
}

inline std::chrono::steady_clock::duration secondsDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace zuno
