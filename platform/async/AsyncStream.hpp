#pragma once
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/redirect_error.hpp>

#include "platform/async/Asio.hpp"

namespace zuno {

// An unbounded asynchronous stream: any thread yields, one consumer awaits next().
// next() gives none once the stream is finished and drained. Waiting reacts to cancellation.
template <class T>
class AsyncStream {
    struct State {
        std::mutex mutex;
        std::deque<T> items;
        bool finished = false;
        // The consumer's wake-up timer, while it waits.
        std::shared_ptr<asio::steady_timer> waiter;
    };

public:
    AsyncStream() : state_(std::make_shared<State>()) {}

    void yield(T value) {
        std::lock_guard lock(state_->mutex);
        if (state_->finished) return;
        state_->items.push_back(std::move(value));
        wake();
    }

    void finish() {
        std::lock_guard lock(state_->mutex);
        state_->finished = true;
        wake();
    }

    bool isFinished() const {
        std::lock_guard lock(state_->mutex);
        return state_->finished;
    }

    Task<std::optional<T>> next() {
        auto state = state_;
        auto executor = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<asio::steady_timer> timer;
            {
                std::lock_guard lock(state->mutex);
                if (!state->items.empty()) {
                    T v = std::move(state->items.front());
                    state->items.pop_front();
                    co_return v;
                }
                if (state->finished) co_return std::nullopt;
                // A timer only when there is something to wait for.
                timer = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
                state->waiter = timer;
            }
            boost::system::error_code ec;
            co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
            {
                std::lock_guard lock(state->mutex);
                state->waiter = nullptr;
            }
            // A wake-up cancels the timer; any other cancellation comes from outside.
            auto cs = co_await asio::this_coro::cancellation_state;
            if (cs.cancelled() != asio::cancellation_type::none) throw boost::system::system_error(asio::error::operation_aborted);
        }
    }

private:
    void wake() {
        if (!state_->waiter) return;
        auto timer = std::move(state_->waiter);
        state_->waiter = nullptr;
        asio::post(timer->get_executor(), [timer] { timer->cancel(); });
    }

    std::shared_ptr<State> state_;
};

} // namespace zuno
