/*
 * Lets coroutines sleep until another party, on whatever thread, settles a value or an error.
 * Copies of a promise share one state behind one mutex. A waiter that finds it settled returns at
 * once; otherwise it registers a timer set to the farthest time point and suspends. Settling posts
 * a cancel to each registered timer, and the woken waiter loops to read the result under the lock.
 */
#pragma once
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include <boost/asio/redirect_error.hpp>

#include "platform/async/Asio.hpp"

namespace zuno {

// A one-shot value: fulfilled or failed once (later settles are ignored), awaited by one
// or more waiters. Waiting reacts to cancellation, so it can be raced against a timer.
template <class T>
class Promise {
    struct State {
        std::mutex mutex;
        std::optional<T> value;
        std::exception_ptr error;
        bool settled = false;
        std::vector<std::shared_ptr<asio::steady_timer>> waiters;
    };

public:
    Promise() : state_(std::make_shared<State>()) {}

    bool fulfil(T value) {
        std::lock_guard lock(state_->mutex);
        if (state_->settled) return false;
        state_->value = std::move(value);
        state_->settled = true;
        wake();
        return true;
    }

    bool fail(std::exception_ptr e) {
        std::lock_guard lock(state_->mutex);
        if (state_->settled) return false;
        state_->error = std::move(e);
        state_->settled = true;
        wake();
        return true;
    }

    bool isSettled() const {
        std::lock_guard lock(state_->mutex);
        return state_->settled;
    }

    Task<T> wait() {
        // From here on the coroutine holds the state itself, so the promise may go away while it
        // waits.
        auto state = state_;
        auto executor = co_await asio::this_coro::executor;
        for (;;) {
            auto timer = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
            {
                std::lock_guard lock(state->mutex);
                // Checking and registering happen under one lock, so a settle cannot slip in
                // between and leave the waiter asleep.
                if (state->settled) {
                    if (state->error) std::rethrow_exception(state->error);
                    // Copied, not moved, because other waiters may still read the value.
                    co_return *state->value;
                }
                state->waiters.push_back(timer);
            }
            boost::system::error_code ec;
            co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
            {
                std::lock_guard lock(state->mutex);
                std::erase(state->waiters, timer);
            }
            // A settle and an outside cancellation both end the wait by cancelling it, so the
            // error code cannot tell them apart; the coroutine's cancellation state can.
            auto cs = co_await asio::this_coro::cancellation_state;
            if (cs.cancelled() != asio::cancellation_type::none) throw boost::system::system_error(asio::error::operation_aborted);
        }
    }

private:
    // Call with the mutex held. The cancel is posted because a timer must not be used from two
    // threads at once.
    void wake() {
        for (auto& timer : state_->waiters) asio::post(timer->get_executor(), [timer] { timer->cancel(); });
        state_->waiters.clear();
    }

    std::shared_ptr<State> state_;
};

} // namespace zuno
