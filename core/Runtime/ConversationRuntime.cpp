/*
 * Serves conversation lists and message pages from the local database and sends text through the
 * client, keeping a record of each send that fails. The reads are plain calls; the send and the
 * failure list are coroutines. A failed send is stored in the failure box and then thrown on to
 * the caller, and failures() hands out what has been stored. The box touches its list only on its
 * own strand, so sends that fail at the same time do not collide.
 */
#include "core/Runtime/ConversationRuntime.hpp"

#include <algorithm>

#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Runtime/RuntimeClient.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

namespace {

std::string messageText(const DBMessage& m) {
    return MessageDisplayText::displayText(m.decodedText, m.payload, m.msgType, m.nonce, m.recalled);
}

} // namespace

// Moves the work onto the strand and resumes the caller once the entry is stored. The shared
// pointer passed along keeps the box alive until then.
Task<void> ConversationRuntime::RuntimeFailureBox::append(ZunoRuntimeFailure failure) {
    co_await asio::co_spawn(strand_, doAppend(shared_from_this(), std::move(failure)), asio::use_awaitable);
}

Task<std::vector<ZunoRuntimeFailure>> ConversationRuntime::RuntimeFailureBox::values() {
    co_return co_await asio::co_spawn(strand_, doValues(shared_from_this()), asio::use_awaitable);
}

Task<void> ConversationRuntime::RuntimeFailureBox::doAppend(std::shared_ptr<RuntimeFailureBox> self,
                                                            ZunoRuntimeFailure failure) {
    self->items_.push_back(std::move(failure));
    co_return;
}

// Copies the list while on the strand, so later failures do not change what the caller holds.
Task<std::vector<ZunoRuntimeFailure>> ConversationRuntime::RuntimeFailureBox::doValues(
    std::shared_ptr<RuntimeFailureBox> self) {
    co_return self->items_;
}

ConversationRuntime::ConversationRuntime(std::shared_ptr<RuntimeClient> client, std::shared_ptr<LocalDatabase> database,
                                         Executor executor)
    : client_(std::move(client)),
      database_(std::move(database)),
      failureBox_(std::make_shared<RuntimeFailureBox>(std::move(executor))) {}

// Sorts the stored rows, then runs one more query per row for its newest message.
std::vector<ConversationRuntimeSummary> ConversationRuntime::conversations() {
    auto rows = database_->conversations(false);
    std::stable_sort(rows.begin(), rows.end(), [](const DBConversation& a, const DBConversation& b) {
        // Pinned chats come first whatever their age; then the later message time, the higher
        // sequence number and the higher id decide. The id settles full ties, so the order does
        // not depend on how the rows were read.
        if (a.isPinned != b.isPinned) return a.isPinned;
        if (a.lastMessageAtMs != b.lastMessageAtMs) return a.lastMessageAtMs > b.lastMessageAtMs;
        if (a.lastMessageSeq != b.lastMessageSeq) return a.lastMessageSeq > b.lastMessageSeq;
        return a.conversationId > b.conversationId;
    });
    std::vector<ConversationRuntimeSummary> out;
    out.reserve(rows.size());
    for (const auto& c : rows) {
        // Stays unset, with sender 0, for a conversation that has no messages.
        std::optional<std::string> latestText;
        std::int64_t latestSender = 0;
        try {
            auto latest = database_->messages(c.conversationId, 1);
            if (!latest.empty()) {
                latestText = messageText(latest.back());
                latestSender = latest.back().senderId;
            }
        } catch (const std::exception&) {
            // A conversation whose latest message cannot be read shows the stored preview.
        }
        // The runtime does not know the signed-in user: no own-message prefix.
        out.push_back(ConversationRuntimeSummary{
            c.conversationId, c.title,
            MessageDisplayText::conversationPreview(c.lastMessagePreview, latestText, latestSender, 0), c.unreadCount,
            c.lastMessageSeq});
    }
    return out;
}

std::vector<ConversationRuntimeMessage> ConversationRuntime::messages(std::int64_t conversationID, std::int64_t limit) {
    // Limits outside 1 to 500 are pulled to the nearest end: 0 and -5 ask for 1 row, 9000 for 500.
    const std::int64_t clamped = std::clamp<std::int64_t>(limit, 1, 500);
    auto rows = database_->messages(conversationID, clamped);
    std::vector<ConversationRuntimeMessage> out;
    out.reserve(rows.size());
    for (const auto& m : rows)
        out.push_back(ConversationRuntimeMessage{m.messageId, m.conversationId, m.senderId, m.seq, messageText(m)});
    return out;
}

Task<SendResult> ConversationRuntime::sendText(std::string text, std::int64_t conversationID,
                                               std::optional<std::int64_t> replyTo) {
    auto draft = SendDraft::make(conversationID, std::move(text), replyTo, std::nullopt);
    // Copied now because the draft is moved into the client below, and the failure record needs
    // the id.
    const std::string clientMsgID = draft.clientMsgID;
    // C++ does not allow co_await inside a catch handler, so the handlers only save the error and
    // the recording happens after them.
    std::exception_ptr failure;
    std::optional<ZunoError> recorded;
    try {
        // Success leaves here; everything after the handlers runs only for a failed send.
        co_return co_await client_->sendText(std::move(draft));
    } catch (const ZunoError& e) {
        failure = std::current_exception();
        recorded = e;
    } catch (const std::exception& e) {
        // The caller gets the original exception back, while the record holds it as a network
        // error with the same text.
        failure = std::current_exception();
        recorded = ZunoError::network(e.what());
    }
    ZunoActionContext context;
    context.route = "im";
    context.action = "send";
    context.conversationID = conversationID;
    context.clientRequestID = clientMsgID;
    // Stored before the rethrow, so a caller that catches the error already finds it in
    // failures().
    co_await failureBox_->append(ZunoRuntimeFailure(std::move(context), *recorded, true));
    std::rethrow_exception(failure);
}

Task<std::vector<ZunoRuntimeFailure>> ConversationRuntime::failures() { co_return co_await failureBox_->values(); }

} // namespace zuno
