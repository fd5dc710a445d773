#pragma once
#include <memory>

#include "core/Runtime/ConversationRuntime.hpp"
#include "core/Runtime/MediaRuntime.hpp"
#include "core/Runtime/MomentsRuntime.hpp"
#include "core/Runtime/RuntimeClient.hpp"
#include "core/Runtime/SyncRuntime.hpp"

namespace zuno {

class LocalDatabase;
class ZunoClient;

// The core's facade over one signed-in session: one client and one database shared by the
// conversation, media task, moments and sync parts. Starting and stopping it is the sync part's.
class ZunoRuntime {
public:
    ZunoRuntime(std::shared_ptr<ZunoClient> client, std::shared_ptr<LocalDatabase> database,
                Executor executor = mainExecutor())
        : ZunoRuntime(std::make_shared<ZunoClientRuntimeClient>(std::move(client)), std::move(database),
                      std::move(executor)) {}
    ZunoRuntime(std::shared_ptr<RuntimeClient> client, std::shared_ptr<LocalDatabase> database,
                Executor executor = mainExecutor());

    ConversationRuntime& conversation() { return *conversation_; }
    const std::shared_ptr<MediaRuntime>& media() const { return media_; }
    MomentsRuntime& moments() { return *moments_; }
    SyncRuntime& sync() { return *sync_; }

    Task<void> start();
    Task<void> stop();

private:
    std::shared_ptr<RuntimeClient> client_;
    std::shared_ptr<LocalDatabase> database_;
    std::shared_ptr<ConversationRuntime> conversation_;
    std::shared_ptr<MediaRuntime> media_;
    std::shared_ptr<MomentsRuntime> moments_;
    std::shared_ptr<SyncRuntime> sync_;
};

} // namespace zuno
