#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/Sync/SyncEngineTask.hpp"
#include "platform/async/Asio.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno {

class LocalDatabase;
class ZunoClient;

// Fills the local database from the server in one pass (conversation list, friend list, then the
// missing message history of every visible conversation) and drains the client's event stream.
// Its progress lives in the database's sync cursors; nothing it meets is reported or thrown.
// Its code runs on its own strand, which must sit on the client's executor (the client is not
// thread-safe).
class SyncEngine : public std::enable_shared_from_this<SyncEngine> {
public:
    static constexpr std::int32_t historyPageLimit = 50;
    static constexpr std::size_t maxConcurrentBackfills = 4;

    // Always owned by a std::shared_ptr: its tasks hold it until they end.
    explicit SyncEngine(Executor executor = mainExecutor());

    // Starts the bootstrap and the event drain and returns at once. A second start stops the
    // tasks of the first before it starts new ones.
    void start(std::shared_ptr<ZunoClient> client, std::shared_ptr<LocalDatabase> db);
    // Cancels both tasks, if started, and returns at once; the handles stay set.
    void stop();

    std::optional<SyncEngineTask> bootstrapTask() const;
    std::optional<SyncEngineTask> eventTask() const;

private:
    struct Run;
    struct BackfillQueue;

    static Task<void> bootstrap(std::shared_ptr<Run> run);
    static Task<void> syncConversations(std::shared_ptr<Run> run);
    static Task<void> syncFriends(std::shared_ptr<Run> run);
    static Task<void> backfillHistory(std::shared_ptr<Run> run);
    static Task<void> backfillWorker(std::shared_ptr<Run> run, std::shared_ptr<BackfillQueue> queue);
    static Task<void> backfillConversation(std::shared_ptr<Run> run, std::int64_t conversationID);
    static Task<void> drainEvents(std::shared_ptr<Run> run);

    Strand strand_;
    mutable std::mutex mutex_;
    std::optional<SyncEngineTask> bootstrapTask_;
    std::optional<SyncEngineTask> eventTask_;
};

} // namespace zuno
