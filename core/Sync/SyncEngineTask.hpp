#pragma once
#include <atomic>
#include <memory>

#include <boost/asio/cancellation_signal.hpp>

#include "platform/async/Asio.hpp"
#include "platform/async/Promise.hpp"

namespace zuno {

// The handle of one task the sync engine started: it can be cancelled and awaited.
// Cancelling sets a flag the task checks at its own points and also cancels the wait the task
// is in, when the task was started to react to that (the event drain).
class SyncEngineTask {
public:
    explicit SyncEngineTask(Strand strand);

    // Returns at once; a task that already ended is left alone.
    void cancel() const;
    bool isCancelled() const { return state_->cancelled.load(); }
    bool isFinished() const { return state_->finishedFlag.load(); }
    // Waits until the task has ended, however it ended.
    Task<void> wait() const;

    // Starts `body` on the strand, reporting its end to this handle. With `cancelWaits`, a
    // cancel also aborts the wait the body is in.
    void launch(Task<void> body, bool cancelWaits) const;

private:
    struct State {
        explicit State(Strand s) : strand(std::move(s)) {}
        Strand strand;
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finishedFlag{false};
        bool bound = false; // touched on the strand only
        asio::cancellation_signal signal;
        Promise<bool> finished;
    };
    std::shared_ptr<State> state_;
};

} // namespace zuno
