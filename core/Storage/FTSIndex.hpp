#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zuno {

// One entry of the in-memory text index. A deleted entry stays but is never found.
struct FTSRecord {
    std::int64_t objectID = 0;
    std::string text;
    bool deleted = false;

    bool operator==(const FTSRecord&) const = default;
};

// A small in-memory text index keyed by object id: substring search, no token index, nothing
// persisted. Not thread-safe: one caller at a time.
class FTSIndex {
public:
    // The flags only describe the index to its owner; no operation reads them.
    explicit FTSIndex(bool isEncryptedAtRest = true, bool usesCompleteUntilFirstUserAuthenticationProtection = true)
        : isEncryptedAtRest_(isEncryptedAtRest),
          usesCompleteUntilFirstUserAuthenticationProtection_(usesCompleteUntilFirstUserAuthenticationProtection) {}

    bool isEncryptedAtRest() const noexcept { return isEncryptedAtRest_; }
    bool usesCompleteUntilFirstUserAuthenticationProtection() const noexcept {
        return usesCompleteUntilFirstUserAuthenticationProtection_;
    }

    // Stores the text as a live entry, replacing a live or deleted one.
    void upsert(std::int64_t objectID, std::string text);
    // Marks the entry deleted, keeping its text; an unknown id gets a deleted entry with no text.
    void tombstone(std::int64_t objectID);
    // Live entries whose text contains the query, ignoring letter case under the current
    // locale (accents stay significant), ascending by id. An empty query finds nothing.
    std::vector<FTSRecord> search(const std::string& query) const;
    std::optional<FTSRecord> record(std::int64_t objectID) const;

private:
    bool isEncryptedAtRest_;
    bool usesCompleteUntilFirstUserAuthenticationProtection_;
    std::map<std::int64_t, FTSRecord> records_;
};

} // namespace zuno
