#include "core/Sync/SyncEngineTask.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>

namespace zuno {

SyncEngineTask::SyncEngineTask(Strand strand) : state_(std::make_shared<State>(std::move(strand))) {}

void SyncEngineTask::cancel() const {
    state_->cancelled.store(true);
    // The signal is only touched on the strand the task runs on, and only while the task runs.
    asio::post(state_->strand, [state = state_] {
        if (state->bound && !state->finishedFlag.load()) state->signal.emit(asio::cancellation_type::terminal);
    });
}

Task<void> SyncEngineTask::wait() const {
    auto finished = state_->finished;
    co_await finished.wait();
}

void SyncEngineTask::launch(Task<void> body, bool cancelWaits) const {
    auto state = state_;
    // The completion handler keeps the state, so the signal outlives the operation bound to it.
    auto done = [state](std::exception_ptr) {
        // Every failure is handled inside the body; a cancelled wait ends the task quietly.
        state->finishedFlag.store(true);
        state->finished.fulfil(true);
    };
    asio::post(state->strand, [state, cancelWaits, body = std::move(body), done = std::move(done)]() mutable {
        if (cancelWaits) {
            state->bound = true;
            asio::co_spawn(state->strand, std::move(body), asio::bind_cancellation_slot(state->signal.slot(), std::move(done)));
        } else {
            asio::co_spawn(state->strand, std::move(body), std::move(done));
        }
    });
}

} // namespace zuno
