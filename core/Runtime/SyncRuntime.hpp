/*
 * Offers an awaitable record of starts, stops and stream gaps. Each public method has a static
 * counterpart that runs on the strand, where the recorded state is read and changed. Queries hand
 * back copies, so a result does not follow later changes.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Runtime/ZunoRuntimeFailure.hpp"
#include "platform/async/Asio.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno {

class LocalDatabase;
class RuntimeClient;

// As lifecycleState() fills it, startCount is one above stopCount while isStarted is true and
// equal to it otherwise.
struct SyncRuntimeLifecycleState {
    std::int64_t startCount = 0;
    std::int64_t stopCount = 0;
    bool isStarted = false;
    bool operator==(const SyncRuntimeLifecycleState&) const = default;
};

// The runtime part whose lifecycle is the facade's: counts real start/stop transitions and keeps
// the events and failures it records. An actor on its own strand; callers await it.
class SyncRuntime : public std::enable_shared_from_this<SyncRuntime> {
public:
    // A shared_ptr must own the object before an operation is called, since each one calls
    // shared_from_this().
    SyncRuntime(std::shared_ptr<RuntimeClient> client, std::shared_ptr<LocalDatabase> database,
                Executor executor = mainExecutor())
        : client_(std::move(client)), database_(std::move(database)), strand_(asio::make_strand(std::move(executor))) {}

    Task<void> start();
    Task<void> stop();
    Task<std::vector<ZunoRuntimeEvent>> events();
    Task<std::vector<ZunoRuntimeFailure>> failures();
    Task<void> recordGap(std::uint32_t domainID, std::uint64_t streamID, std::uint64_t expected, std::uint64_t got);
    Task<SyncRuntimeLifecycleState> lifecycleState();

private:
    // These are static and take an owning pointer, so the coroutine's frame keeps the object alive
    // until the operation ends.
    static Task<void> doStart(std::shared_ptr<SyncRuntime> self);
    static Task<void> doStop(std::shared_ptr<SyncRuntime> self);
    static Task<std::vector<ZunoRuntimeEvent>> doEvents(std::shared_ptr<SyncRuntime> self);
    static Task<std::vector<ZunoRuntimeFailure>> doFailures(std::shared_ptr<SyncRuntime> self);
    static Task<void> doRecordGap(std::shared_ptr<SyncRuntime> self, std::uint32_t domainID, std::uint64_t streamID,
                                  std::uint64_t expected, std::uint64_t got);
    static Task<SyncRuntimeLifecycleState> doLifecycleState(std::shared_ptr<SyncRuntime> self);

    std::shared_ptr<RuntimeClient> client_;
    std::shared_ptr<LocalDatabase> database_;
    // Serialises the operations even when the executor runs on several threads.
    Strand strand_;
    std::int64_t startCount_ = 0;
    std::int64_t stopCount_ = 0;
    bool isStarted_ = false;
    std::vector<ZunoRuntimeEvent> runtimeEvents_;
    std::vector<ZunoRuntimeFailure> runtimeFailures_;
};

} // namespace zuno
