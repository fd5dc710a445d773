#pragma once
#include <type_traits>
#include <utility>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/thread_pool.hpp>

#include "platform/async/Asio.hpp"

namespace zuno {

// The pool for blocking work (large crypto, image and video processing).
asio::thread_pool& backgroundPool();

// Runs `f` on the background pool and resumes the caller on its own executor.
// Not a coroutine itself: the work function is moved straight into the spawned task, which
// owns it until it has run.
template <class F>
auto runInBackground(F f) -> Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    return asio::co_spawn(
        backgroundPool().get_executor(),
        [f = std::move(f)]() mutable -> Task<R> {
            if constexpr (std::is_void_v<R>) {
                f();
                co_return;
            } else {
                co_return f();
            }
        },
        // The job cannot be stopped once it runs, so the waiter's cancellation is not passed on:
        // passed on, it made the spawned task throw on the pool's thread, out of reach of any
        // handler. A cancelled waiter sees its cancellation at its next wait.
        asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable));
}

} // namespace zuno
