// Burn-after-read expiry, image search over the loaded messages and screenshot notices.
#include <algorithm>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

// Stamps the start of the countdown that expireBurnAfterRead measures from. An unknown ID is
// ignored, and a repeated call replaces the earlier time.
void ConversationStore::readBurnAfterRead(std::int64_t messageID, Date now) {
    auto index = indexOfMessage(messageID);
    if (!index) return;
    messages_.modify([&](auto& v) { v[*index].readAtForBurn = now; });
}

// Works in three steps: collect the due rows, flag them in messages_, then clear the search index
// and caches. With a limit of 10 seconds, a message read at second 100 stays at 109.9 and goes at
// 110, because the comparison is inclusive.
void ConversationStore::expireBurnAfterRead(Date now) {
    std::vector<std::int64_t> expired;
    // Full copies taken before the rows are wiped, so dropDecryptedCopies still receives each
    // message with its photo fields as they were.
    std::vector<ChatMessage> burnt;
    for (const auto& m : messages_.get()) {
        // Skipping rows already flagged keeps repeated calls from burning the same message twice.
        if (!m.burnAfterReadSeconds || !m.readAtForBurn || m.locallyDeleted) continue;
        const double elapsed = now.timeIntervalSince(*m.readAtForBurn);
        if (elapsed >= static_cast<double>(*m.burnAfterReadSeconds)) {
            expired.push_back(m.id);
            burnt.push_back(m);
        }
    }
    if (expired.empty()) return;
    messages_.modify([&](auto& v) {
        for (auto& m : v)
            if (std::find(expired.begin(), expired.end(), m.id) != expired.end()) {
                // The row stays in messages_ and is only flagged, so readers must check the flag
                // as searchImageMessages does.
                m.locallyDeleted = true;
                // What was shown goes with it: the picture bytes kept on the row.
                m.localPhotoData.reset();
                m.localAlbumPhotoData.reset();
            }
    });
    for (const auto& m : burnt) {
        fts_->tombstone(m.id);
        // What was read must not stay readable from the caches: pictures and played clips alike.
        dropDecryptedCopies(m);
    }
}

std::vector<std::int64_t> ConversationStore::ftsVisibleIDs(const std::string& term) const {
    std::vector<std::int64_t> ids;
    for (const auto& record : fts_->search(term)) ids.push_back(record.objectID);
    return ids;
}

// Without a conversationID the search spans every loaded conversation. A query that is blank after
// trimming matches all photos and albums that pass the other filters.
std::vector<ChatMessage> ConversationStore::searchImageMessages(std::optional<std::int64_t> conversationID,
                                                                const std::string& query) const {
    const std::string term = unicode::lowercased(unicode::trimmed(query));
    std::vector<ChatMessage> out;
    for (const auto& m : messages_.get()) {
        if (m.locallyDeleted) continue;
        if (conversationID && m.conversationID != *conversationID) continue;
        if (m.kind != MessageKind::photo && m.kind != MessageKind::photoAlbum) continue;
        if (!term.empty()) {
            // The term must appear whole inside a single field. "mine" finds only own messages by
            // these words, while "sender" is in both strings and so matches either side.
            const std::string ownerWords = m.owner == MessageOwner::mine ? "我 mine sender me" : "对方 other sender";
            // The ID is matched as text, so the query "12" also finds message 3125.
            const std::string fields[] = {unicode::lowercased(m.text), unicode::lowercased(m.previewText()), ownerWords,
                                          std::string(messageStatusRawValue(m.status)), std::to_string(m.id)};
            if (std::none_of(std::begin(fields), std::end(fields),
                             [&](const std::string& f) { return f.find(term) != std::string::npos; }))
                continue;
        }
        out.push_back(m);
    }
    // Highest ID first, whatever order messages_ holds.
    std::sort(out.begin(), out.end(), [](const ChatMessage& a, const ChatMessage& b) { return a.id > b.id; });
    return out;
}

void ConversationStore::recordScreenshot(const std::string& actor, std::int64_t conversationID, bool visibleToSender) {
    // visibleToSender only decides which side owns the notice; the text is built from actor either
    // way.
    ChatMessage row{.id = nextLocalID(),
                    .conversationID = conversationID,
                    .kind = MessageKind::screenCaptureNotice,
                    .owner = visibleToSender ? MessageOwner::mine : MessageOwner::other,
                    .status = MessageStatus::sent,
                    .text = actor + " 截图了",
                    .seq = 0,
                    .standsAfter = newNoticePlace(conversationID)};
    screenshotRows_.modify([&](auto& rows) { rows.push_back(row); });
    applyReplay({row});
}

} // namespace zuno
