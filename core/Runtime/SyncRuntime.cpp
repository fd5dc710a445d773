/*
 * Keeps the sync part's counts, events and failures consistent by running all access on one
 * strand. Each public method spawns its private do-counterpart there and awaits it. Only those
 * counterparts touch the recorded state, and none of them suspends midway, so no call sees
 * another's half-made change.
 */
#include "core/Runtime/SyncRuntime.hpp"

namespace zuno {

// Each operation runs as a coroutine of its own on the strand; its arguments live in its frame.

Task<void> SyncRuntime::start() { co_await asio::co_spawn(strand_, doStart(shared_from_this()), asio::use_awaitable); }

Task<void> SyncRuntime::stop() { co_await asio::co_spawn(strand_, doStop(shared_from_this()), asio::use_awaitable); }

Task<std::vector<ZunoRuntimeEvent>> SyncRuntime::events() {
    co_return co_await asio::co_spawn(strand_, doEvents(shared_from_this()), asio::use_awaitable);
}

Task<std::vector<ZunoRuntimeFailure>> SyncRuntime::failures() {
    co_return co_await asio::co_spawn(strand_, doFailures(shared_from_this()), asio::use_awaitable);
}

Task<void> SyncRuntime::recordGap(std::uint32_t domainID, std::uint64_t streamID, std::uint64_t expected,
                                  std::uint64_t got) {
    co_await asio::co_spawn(strand_, doRecordGap(shared_from_this(), domainID, streamID, expected, got),
                            asio::use_awaitable);
}

Task<SyncRuntimeLifecycleState> SyncRuntime::lifecycleState() {
    co_return co_await asio::co_spawn(strand_, doLifecycleState(shared_from_this()), asio::use_awaitable);
}

Task<void> SyncRuntime::doStart(std::shared_ptr<SyncRuntime> self) {
    // A repeated start changes nothing: start, start, stop gives startCount 1, stopCount 1 and
    // just two events.
    if (self->isStarted_) co_return;
    ++self->startCount_;
    self->isStarted_ = true;
    self->runtimeEvents_.push_back(ZunoRuntimeEvent::started());
}

Task<void> SyncRuntime::doStop(std::shared_ptr<SyncRuntime> self) {
    // Stopping before the first start, or twice in a row, leaves the count and events as they are.
    if (!self->isStarted_) co_return;
    ++self->stopCount_;
    self->isStarted_ = false;
    self->runtimeEvents_.push_back(ZunoRuntimeEvent::stopped());
}

Task<std::vector<ZunoRuntimeEvent>> SyncRuntime::doEvents(std::shared_ptr<SyncRuntime> self) {
    // Returns a copy made on the strand, so the caller can read it while later events are added.
    co_return self->runtimeEvents_;
}

Task<std::vector<ZunoRuntimeFailure>> SyncRuntime::doFailures(std::shared_ptr<SyncRuntime> self) {
    co_return self->runtimeFailures_;
}

Task<void> SyncRuntime::doRecordGap(std::shared_ptr<SyncRuntime> self, std::uint32_t domainID, std::uint64_t streamID,
                                    std::uint64_t expected, std::uint64_t got) {
    // The context carries only the position that arrived; the expected one goes into the error
    // text, as in "sync.gap expected=5 got=8". The failure is marked retryable and is recorded
    // whether or not the part is started.
    ZunoActionContext context;
    context.route = "sync";
    context.action = "object_update";
    context.domainID = domainID;
    context.streamID = streamID;
    context.position = got;
    self->runtimeFailures_.emplace_back(
        std::move(context),
        ZunoError::payload("sync.gap expected=" + std::to_string(expected) + " got=" + std::to_string(got)), true);
    co_return;
}

Task<SyncRuntimeLifecycleState> SyncRuntime::doLifecycleState(std::shared_ptr<SyncRuntime> self) {
    co_return SyncRuntimeLifecycleState{self->startCount_, self->stopCount_, self->isStarted_};
}

} // namespace zuno
