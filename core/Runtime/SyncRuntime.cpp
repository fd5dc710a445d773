#include "core/Runtime/SyncRuntime.hpp"

namespace zuno {

Task<void> SyncRuntime::start() {
    auto self = shared_from_this();
    co_await onStrand([self]() -> Task<void> {
        if (self->isStarted_) co_return;
        ++self->startCount_;
        self->isStarted_ = true;
        self->runtimeEvents_.push_back(ZunoRuntimeEvent::started());
    });
}

Task<void> SyncRuntime::stop() {
    auto self = shared_from_this();
    co_await onStrand([self]() -> Task<void> {
        if (!self->isStarted_) co_return;
        ++self->stopCount_;
        self->isStarted_ = false;
        self->runtimeEvents_.push_back(ZunoRuntimeEvent::stopped());
    });
}

Task<std::vector<ZunoRuntimeEvent>> SyncRuntime::events() {
    auto self = shared_from_this();
    co_return co_await onStrand([self]() -> Task<std::vector<ZunoRuntimeEvent>> { co_return self->runtimeEvents_; });
}

Task<std::vector<ZunoRuntimeFailure>> SyncRuntime::failures() {
    auto self = shared_from_this();
    co_return co_await onStrand(
        [self]() -> Task<std::vector<ZunoRuntimeFailure>> { co_return self->runtimeFailures_; });
}

Task<void> SyncRuntime::recordGap(std::uint32_t domainID, std::uint64_t streamID, std::uint64_t expected,
                                  std::uint64_t got) {
    auto self = shared_from_this();
    co_await onStrand([self, domainID, streamID, expected, got]() -> Task<void> {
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
    });
}

Task<SyncRuntimeLifecycleState> SyncRuntime::lifecycleState() {
    auto self = shared_from_this();
    co_return co_await onStrand([self]() -> Task<SyncRuntimeLifecycleState> {
        co_return SyncRuntimeLifecycleState{self->startCount_, self->stopCount_, self->isStarted_};
    });
}

} // namespace zuno
