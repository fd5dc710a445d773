/*
 * Pulls one page of a conversation's history from the server and turns it into chat messages. Both
 * public calls share pullHistoryPage, and oldestSeqByConv_ remembers how far back each
 * conversation has been read. Rows at or below the clear point or already seen are dropped; the
 * others are opened, converted by chatMessage, put to judgePulled and added in one batch. The
 * store can change at each wait, so what was looked up before one may no longer hold after it.
 */
#include <algorithm>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/MessagePayloadConversion.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Network/Api/ConversationRecords.hpp"
#include "core/Storage/DBConversation.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

Task<void> ConversationStore::fetchHistory(std::int64_t conversationID) { return pullHistoryPage(conversationID, false); }

Task<void> ConversationStore::fetchOlderHistory(std::int64_t conversationID) { return pullHistoryPage(conversationID, true); }

Task<void> ConversationStore::pullHistoryPage(std::int64_t conversationID, bool older) {
    auto self = shared_from_this();
    auto client = zunoClient_;
    if (conversationID <= 0 || !client) co_return;

    // Zero asks for the newest page. An older pull sends it too when no cursor is held, as after
    // releaseMessages has dropped it.
    std::int64_t before = 0;
    if (older)
        if (auto it = oldestSeqByConv_.find(conversationID); it != oldestSeqByConv_.end()) before = it->second;

    std::vector<PulledMessage> page;
    std::string failure;
    bool failed = false;
    try {
        page = co_await client->pullHistory(conversationID, before, historyPageSize);
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    }
    if (failed) {
        if constexpr (uiTestLogging) logLine(std::string(older ? "[UITEST] fetchOlderHistory failed: " : "[UITEST] fetchHistory failed: ") +
                escapeForLog(failure));
        // A server need not keep a group's history for someone who left it: that is no fault of
        // the connection, and what this device holds stays.
        if (leftGroupIDs_->contains(conversationID)) co_return;
        noteConnectionFailure(older ? "历史消息同步失败，请稍后重试" : "消息同步失败，请稍后重试");
        co_return;
    }
    // An empty older page changes nothing, while an empty newest page goes on and still marks the
    // connection online.
    if (page.empty() && older) co_return;

    if (!page.empty()) {
        // Taken over the whole page before any row is dropped, so a page of only cleared or known
        // rows still moves the cursor and the next older pull gets past it.
        const std::int64_t smallest =
            std::min_element(page.begin(), page.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; })->seq;
        // Read after the wait: the cursor only ever moves down.
        auto it = oldestSeqByConv_.find(conversationID);
        // With the cursor at 120, an older page reaching down to 70 moves it to 70. A newest page
        // whose smallest seq is 90 leaves a cursor of 40 alone, so a refresh does not lose the
        // place reached further back.
        if (older && before == 0) oldestSeqByConv_[conversationID] = smallest;
        else if (older) oldestSeqByConv_[conversationID] = std::min(before, smallest);
        else oldestSeqByConv_[conversationID] = it == oldestSeqByConv_.end() ? smallest : std::min(it->second, smallest);
    }

    std::vector<ChatMessage> converted;
    const std::int64_t cleared = clearedUntilSeq(conversationID);
    for (const auto& row : page) {
        // The point itself is included: after clearing up to 50, row 50 stays hidden and row 51 is
        // shown.
        if (row.seq <= cleared) continue;
        // Tested again just before each conversion: a row may have arrived while we waited.
        if (seenMessageIDs_.contains(row.messageID)) continue;
        // Stays empty for a recalled row, whose text chatMessage supplies without looking at the
        // body.
        OpenedBody body;
        if (!row.recalled) {
            // The nonce travels inside the box of a pulled body.
            Bytes nonce;
            body = co_await client->openBody(conversationID, row.payload, std::move(nonce));
        }
        ChatMessage m = chatMessage(row, conversationID, body.bytes);
        if (judgePulled(row, conversationID, body, m)) continue;
        converted.push_back(std::move(m));
    }
    if (!converted.empty()) {
        applyReplay(std::move(converted));
        // Older rows are added after newer ones are already held, so the whole list is put in
        // order again.
        messages_.modify([](auto& v) { sortInDisplayOrder(v); });
    }
    setConnectionState(ChatConnectionState::online());
}

// The later of the points in memory and in the database wins: 30 and 45 give 45. The one in memory
// still counts when there is no database or clearMessages could not write to it, and zero means no
// clear is known.
std::int64_t ConversationStore::clearedUntilSeq(std::int64_t conversationID) const {
    auto it = clearedUntilSeq_.find(conversationID);
    std::int64_t point = it == clearedUntilSeq_.end() ? 0 : it->second;
    if (localDB_) {
        try {
            if (auto row = localDB_->conversation(conversationID)) point = std::max(point, row->clearedUntilSeq);
        } catch (const std::exception&) {
        }
    }
    return point;
}

// Without a current user ID every row counts as the other side's.
ChatMessage ConversationStore::chatMessage(const PulledMessage& row, std::int64_t conversationID, const Bytes& opened) const {
    ChatMessage m{.id = row.messageID,
                  .conversationID = conversationID,
                  .kind = MessageKind::text,
                  .owner = currentUserID_ && *currentUserID_ == row.senderID ? MessageOwner::mine : MessageOwner::other,
                  .status = MessageStatus::delivered,
                  .text = "",
                  .seq = row.seq};
    if (row.recalled) {
        m.kind = MessageKind::system;
        m.text = MessageDisplayText::recalledText();
    } else {
        applyMessagePayload(m, opened, row.msgType);
    }
    m.senderID = row.senderID;
    if (row.editedAt) m.editedAt = row.editedAt;
    if (row.replyToMessageID) m.replyToMessageID = row.replyToMessageID;
    return m;
}

} // namespace zuno
