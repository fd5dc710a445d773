/*
 * Carries out recalls, edits and read marks through the server client, and turns the exceptions of
 * such calls into the words shown to the user. Recall and edit go through failureOf, which hands
 * back either nothing or the failure text: on nothing the row is changed locally, otherwise the
 * text goes to the connection state and the row stays as it was. Read marks are not awaited;
 * lastReadSeq_ filters them, so a chat's recorded position moves forward and not back.
 */
#include <algorithm>

#include <boost/system/system_error.hpp>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/ServerErrorKind.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

namespace {

// Whether the error is the network's: its words are the transport's, for the log.
bool networkFailure(const std::exception& error) {
    if (const auto* z = dynamic_cast<const ZunoError*>(&error)) return z->is<ZunoError::Network>();
    return dynamic_cast<const boost::system::system_error*>(&error) != nullptr;
}

} // namespace

// Network errors are sorted out first, so the transport's own words stay out of the chat. A server
// kind without a sentence here comes back as the bare kind, and a ZunoError matching no branch
// gets the timeout text.
std::string ConversationStore::messageActionErrorText(const std::exception& error) {
    if (networkFailure(error)) return "请检查网络后重试";
    const auto* z = dynamic_cast<const ZunoError*>(&error);
    if (!z) return error.what();
    if (z->is<ZunoError::Auth>()) return "登录状态失效，请重新登录";
    if (auto s = z->as<ZunoError::Server>()) {
        if (s->kind == ServerErrorKind::recallTooLate) return "超过 2 分钟的消息不能撤回";
        if (s->kind == ServerErrorKind::recallNotSender) return "只能撤回自己发送的消息";
        if (s->kind == ServerErrorKind::editTooLate) return "超过 48 小时的消息不能编辑";
        if (s->kind == ServerErrorKind::editNotSender) return "只能编辑自己发送的消息";
        if (s->kind == ServerErrorKind::messageNotFound) return "消息不存在或已被清理";
        return s->kind;
    }
    if (auto p = z->as<ZunoError::Payload>()) return p->reason;
    return "请求超时，请稍后重试";
}

// The returned text drops the transport's reason, so the reason is logged before it is lost.
std::string ConversationStore::failureText(const std::exception& error, std::string_view action) {
    if (networkFailure(error)) {
        const auto* z = dynamic_cast<const ZunoError*>(&error);
        const std::string reason = z ? z->as<ZunoError::Network>()->reason : std::string(error.what());
        logLine("[ConversationStore] " + std::string(action) + " failed: " + escapeForLog(reason));
    }
    return messageActionErrorText(error);
}

// The call is awaited inside the try, so a std::exception it throws becomes a value the caller can
// test.
Task<std::optional<std::string>> ConversationStore::failureOf(Task<void> call, std::string_view action) {
    std::optional<std::string> failure;
    try {
        co_await std::move(call);
    } catch (const std::exception& e) {
        failure = failureText(e, action);
    }
    co_return failure;
}

Task<void> ConversationStore::recallMessage(std::int64_t messageID, std::int64_t conversationID) {
    auto self = shared_from_this();
    auto client = zunoClient_;
    if (!client) co_return;
    if (auto failure = co_await failureOf(client->recall(messageID, conversationID), "recall")) noteConnectionFailure("撤回失败：" + *failure);
    else markMessageRecalledLocally(messageID);
}

Task<void> ConversationStore::editMessage(std::int64_t messageID, std::string newText) {
    auto self = shared_from_this();
    auto client = zunoClient_;
    auto index = indexOfMessage(messageID);
    if (!client || !index) co_return;
    // Read before the await: the index may be stale afterwards, which is why the local edit looks
    // the row up again by id.
    const std::int64_t conversationID = messages_.get()[*index].conversationID;
    if (auto failure = co_await failureOf(client->edit(messageID, conversationID, newText), "edit")) noteConnectionFailure("编辑失败：" + *failure);
    else markMessageEditedLocally(messageID, newText);
}

Task<void> ConversationStore::markRead(std::int64_t conversationID, std::int64_t upToSeq) {
    auto self = shared_from_this();
    // Nothing more goes out of a group the user left.
    if (upToSeq <= 0 || !zunoClient_ || leftGroupIDs_->contains(conversationID)) co_return;
    // Recorded before sending: after 40 went out, another 40 or a 38 stops here, and 41 goes on.
    if (!recordMarkRead(conversationID, upToSeq)) co_return;
    zunoClient_->markRead(conversationID, upToSeq);
}

bool ConversationStore::recordMarkRead(std::int64_t conversationID, std::int64_t upToSeq) {
    auto it = lastReadSeq_.find(conversationID);
    const std::int64_t previous = it == lastReadSeq_.end() ? 0 : it->second;
    if (previous >= upToSeq) return false;
    lastReadSeq_[conversationID] = upToSeq;
    return true;
}

std::int64_t ConversationStore::maxVisibleSeqInConversation(std::int64_t conversationID) const {
    // The read position is a sequence number, never a message id (the two differ).
    if (visibleRows_.built && visibleRows_.conversationID == conversationID) {
        visibleRows(conversationID);
        return visibleRows_.maxSeq;
    }
    // Own rows still waiting for the server have seq 0 and do not raise the result. A chat without
    // numbered rows gives 0, which markRead turns away.
    std::int64_t best = 0;
    for (const auto& m : messages_.get())
        if (m.conversationID == conversationID && !m.locallyDeleted) best = std::max(best, m.seq);
    return best;
}

} // namespace zuno
