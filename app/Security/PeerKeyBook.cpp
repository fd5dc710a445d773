/*
 * Compares a fetched peer key with the kept one and records the outcome. The comparison itself
 * touches no storage; remember runs it inside one transaction with the writes that follow from it.
 */
#include "app/Security/PeerKeyBook.hpp"

#include <algorithm>

#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

PeerKeyBook::Verdict PeerKeyBook::judge(const std::optional<DBPeerKey>& kept, ByteView fetched) {
    if (!kept) return Verdict::firstUse;
    // Both lengths take part, so a key that is merely a prefix of the other counts as changed.
    return std::equal(kept->publicKey.begin(), kept->publicKey.end(), fetched.begin(), fetched.end()) ? Verdict::same
                                                                                                        : Verdict::changed;
}

PeerKeyBook::Verdict PeerKeyBook::remember(LocalDatabase& database, std::int64_t conversationID, std::int64_t peerUserID,
                                           ByteView fetched, std::int64_t nowMs) {
    Verdict verdict = Verdict::same;
    database.transaction([&] {
        const auto kept = database.peerKey(peerUserID);
        verdict = judge(kept, fetched);
        // Comes before the early return, because a peer's key may already be known from another
        // chat while this chat is not yet bound to the peer.
        database.keepSealedDirectChat(conversationID, peerUserID);
        if (verdict == Verdict::same) return;
        // A key first seen at 1000 and replaced at 5000 gives firstSeenAtMs 1000 and changedAtMs
        // 5000; a first use at 1000 gives 1000 and 0.
        DBPeerKey row{.peerUserId = peerUserID,
                      .publicKey = Bytes(fetched.begin(), fetched.end()),
                      .firstSeenAtMs = kept ? kept->firstSeenAtMs : nowMs,
                      .changedAtMs = verdict == Verdict::changed ? nowMs : 0};
        if (verdict == Verdict::changed)
            database.keepChangedPeerKey(row, DBKeyNotice{.conversationId = conversationID, .peerUserId = peerUserID, .noticedAtMs = nowMs});
        else
            database.keepPeerKey(row);
    });
    return verdict;
}

} // namespace zuno
