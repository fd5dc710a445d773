/*
 * Builds the four runtime parts over one client and one database, and passes start and stop on to
 * the sync part.
 */
#include "core/Runtime/ZunoRuntime.hpp"

namespace zuno {

ZunoRuntime::ZunoRuntime(std::shared_ptr<RuntimeClient> client, std::shared_ptr<LocalDatabase> database,
                         Executor executor)
    : client_(std::move(client)), database_(std::move(database)) {
    // The members are used here because the parameters were already moved from; media_ must exist
    // before moments_ takes it.
    conversation_ = std::make_shared<ConversationRuntime>(client_, database_, executor);
    media_ = std::make_shared<MediaRuntime>(client_, database_);
    moments_ = std::make_shared<MomentsRuntime>(client_, database_, media_);
    sync_ = std::make_shared<SyncRuntime>(client_, database_, executor);
}

Task<void> ZunoRuntime::start() { co_await sync_->start(); }

Task<void> ZunoRuntime::stop() { co_await sync_->stop(); }

} // namespace zuno
