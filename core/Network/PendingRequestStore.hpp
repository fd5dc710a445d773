#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// A request of the older stack waiting to be sent, with the retries counted so far.
struct PendingRequest {
    std::string clientRequestID;
    std::string route;
    Bytes payload;
    std::int64_t attempt = 0;

    bool operator==(const PendingRequest&) const = default;
};

// In-memory queue of offline requests keyed by client request id. Not thread-safe: one caller
// at a time. Ids compare as Unicode text: canonically equivalent spellings are one id, and ids
// are ordered by the scalar values of their composed (NFC) form.
class PendingRequestStore {
public:
    // Replaces whatever was stored under the request's id, attempt count included.
    void enqueue(PendingRequest request);
    // Counts one retry and returns the updated request; none when the id is not stored.
    // The count stops at the largest value rather than wrapping.
    std::optional<PendingRequest> markRetry(const std::string& clientRequestID);
    void remove(const std::string& clientRequestID);
    // A copy of every stored request, ascending by id.
    std::vector<PendingRequest> all() const;

private:
    // Keyed by the id's NFC form; the request keeps the spelling it was last enqueued with.
    std::map<std::string, PendingRequest> requests_;
};

} // namespace zuno
