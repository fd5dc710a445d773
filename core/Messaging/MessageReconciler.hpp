#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "core/Messaging/BinlogEvent.hpp"
#include "core/Messaging/EventBroadcaster.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/async/Asio.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno {

// Follows the device's own text sends from start to acceptance or refusal, keeps the server
// message ids already reported as sent so the server's echo is not published twice, and
// publishes a BinlogEvent for each step and for every pushed message change.
// An actor: its operations run one at a time on its own strand; callers await them. A caller on
// the main thread the strand runs on runs them at once, without a trip through the queue.
class MessageReconciler : public std::enable_shared_from_this<MessageReconciler> {
public:
    // Always owned by a std::shared_ptr (its operations keep it alive while they run).
    explicit MessageReconciler(Executor executor = mainExecutor())
        : strand_(asio::make_strand(std::move(executor))), broadcaster_(std::make_shared<EventBroadcaster>()) {}

    // A new subscriber stream; callable from any thread without waiting.
    BinlogEventStream events() const { return broadcaster_->stream(); }
    std::size_t subscriberCount() const { return broadcaster_->subscriberCount(); }

    // (`register` is a C++ keyword.)
    Task<void> register_(SendDraft draft);
    Task<void> commit(std::string clientMsgID, std::int64_t messageID, std::int64_t seq, Date sentAt);
    Task<void> fail(std::string clientMsgID, ZunoError error);
    Task<void> apply(ServerPushFrame frame);
    Task<bool> committedContains(std::int64_t messageID);

private:
    static Task<void> doRegister(std::shared_ptr<MessageReconciler> self, SendDraft draft);
    static Task<void> doCommit(std::shared_ptr<MessageReconciler> self, std::string clientMsgID,
                               std::int64_t messageID, std::int64_t seq, Date sentAt);
    static Task<void> doFail(std::shared_ptr<MessageReconciler> self, std::string clientMsgID, ZunoError error);
    static Task<void> doApply(std::shared_ptr<MessageReconciler> self, ServerPushFrame frame);
    static Task<bool> doCommittedContains(std::shared_ptr<MessageReconciler> self, std::int64_t messageID);

    Strand strand_;
    std::map<std::string, SendDraft> inflight_;
    std::unordered_set<std::int64_t> committed_;
    std::shared_ptr<EventBroadcaster> broadcaster_;
};

} // namespace zuno
