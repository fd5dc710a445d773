#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Network/ZunoClient.hpp"
#include "core/Runtime/ZunoRuntimeFailure.hpp"
#include "platform/async/Asio.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno {

class LocalDatabase;
class RuntimeClient;

struct ConversationRuntimeSummary {
    std::int64_t id = 0;
    std::string title;
    std::string preview;
    std::int32_t unreadCount = 0;
    std::int64_t lastMessageSeq = 0;
    bool operator==(const ConversationRuntimeSummary&) const = default;
};

struct ConversationRuntimeMessage {
    std::int64_t id = 0;
    std::int64_t conversationID = 0;
    std::int64_t senderID = 0;
    std::int64_t seq = 0;
    std::string text;
    bool operator==(const ConversationRuntimeMessage&) const = default;
};

// Conversations and recent messages from the local read model with their display texts, and a
// text send that records its failures. Reads only; writes nothing to the database.
class ConversationRuntime {
public:
    ConversationRuntime(std::shared_ptr<RuntimeClient> client, std::shared_ptr<LocalDatabase> database,
                        Executor executor = mainExecutor());

    // Visible conversations: pinned first, then newest message, higher seq, higher id. Blocking.
    std::vector<ConversationRuntimeSummary> conversations();
    // The newest messages (limit clamped to 1...500), oldest first. Blocking.
    std::vector<ConversationRuntimeMessage> messages(std::int64_t conversationID, std::int64_t limit);
    // Sends through the client; a failure is recorded (retryable) and rethrown as it came.
    Task<SendResult> sendText(std::string text, std::int64_t conversationID, std::optional<std::int64_t> replyTo);
    Task<std::vector<ZunoRuntimeFailure>> failures();

private:
    // Failures in the order their appends arrived; serialised on its own strand.
    class RuntimeFailureBox : public std::enable_shared_from_this<RuntimeFailureBox> {
    public:
        explicit RuntimeFailureBox(Executor executor) : strand_(asio::make_strand(std::move(executor))) {}
        Task<void> append(ZunoRuntimeFailure failure);
        Task<std::vector<ZunoRuntimeFailure>> values();

    private:
        static Task<void> doAppend(std::shared_ptr<RuntimeFailureBox> self, ZunoRuntimeFailure failure);
        static Task<std::vector<ZunoRuntimeFailure>> doValues(std::shared_ptr<RuntimeFailureBox> self);

        Strand strand_;
        std::vector<ZunoRuntimeFailure> items_;
    };

    std::shared_ptr<RuntimeClient> client_;
    std::shared_ptr<LocalDatabase> database_;
    std::shared_ptr<RuntimeFailureBox> failureBox_;
};

} // namespace zuno
