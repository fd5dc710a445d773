#pragma once
#include <memory>
#include <string>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include "platform/async/Spawn.hpp"

namespace zuno {

// A detached task that can be asked to stop: cancel() ends its current wait with
// operation_aborted (a sleep, a timer, an awaited call that reacts to cancellation).
// Copies share the task; the handle keeps nothing of it alive. Use it on the task's executor.
class TaskHandle {
    struct State {
        asio::cancellation_signal signal;
        bool cancelRequested = false;
        bool finished = false;
    };

public:
    TaskHandle() = default;

    template <class Exec>
    static TaskHandle spawn(const Exec& executor, Task<void> task, std::string tag) {
        TaskHandle h;
        h.state_ = std::make_shared<State>();
        auto state = h.state_;
        asio::co_spawn(executor, std::move(task),
                       asio::bind_cancellation_slot(state->signal.slot(), [state, tag = std::move(tag)](std::exception_ptr e) {
                           state->finished = true;
                           logTaskEnd(tag, e);
                       }));
        return h;
    }

    void cancel() const {
        if (!state_ || state_->finished) return;
        state_->cancelRequested = true;
        state_->signal.emit(asio::cancellation_type::terminal);
    }
    bool isCancelRequested() const { return state_ && state_->cancelRequested; }
    bool isFinished() const { return state_ && state_->finished; }
    explicit operator bool() const { return static_cast<bool>(state_); }

private:
    std::shared_ptr<State> state_;
};

} // namespace zuno
