#include "app/Security/PeerKeyBook.hpp"

#include <algorithm>

#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

PeerKeyBook::Verdict PeerKeyBook::judge(const std::optional<DBPeerKey>& kept, ByteView fetched) {
    if (!kept) return Verdict::firstUse;
    return std::equal(kept->publicKey.begin(), kept->publicKey.end(), fetched.begin(), fetched.end()) ? Verdict::same
                                                                                                        : Verdict::changed;
}

PeerKeyBook::Verdict PeerKeyBook::remember(LocalDatabase& database, std::int64_t peerUserID, ByteView fetched,
                                           std::int64_t nowMs) {
    const auto kept = database.peerKey(peerUserID);
    const Verdict verdict = judge(kept, fetched);
    if (verdict == Verdict::same) return verdict;
    DBPeerKey row{.peerUserId = peerUserID,
                  .publicKey = Bytes(fetched.begin(), fetched.end()),
                  .firstSeenAtMs = kept ? kept->firstSeenAtMs : nowMs,
                  .changedAtMs = verdict == Verdict::changed ? nowMs : 0};
    database.keepPeerKey(row);
    return verdict;
}

} // namespace zuno
