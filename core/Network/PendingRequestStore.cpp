/*
 * Stores requests in a map under the NFC form of their id, so each lookup must normalise the id
 * the same way first.
 */
#include "core/Network/PendingRequestStore.hpp"

#include <limits>

#include "platform/foundation/Unicode.hpp"

namespace zuno {

void PendingRequestStore::enqueue(PendingRequest request) {
    // The key is made in its own statement because the next one moves the request away.
    auto key = unicode::nfc(request.clientRequestID);
    requests_.insert_or_assign(std::move(key), std::move(request));
}

std::optional<PendingRequest> PendingRequestStore::markRetry(const std::string& clientRequestID) {
    auto it = requests_.find(unicode::nfc(clientRequestID));
    if (it == requests_.end()) return std::nullopt;
    if (it->second.attempt < std::numeric_limits<std::int64_t>::max()) ++it->second.attempt;
    // Returns a copy; changing it leaves the stored request as it was.
    return it->second;
}

void PendingRequestStore::remove(const std::string& clientRequestID) { requests_.erase(unicode::nfc(clientRequestID)); }

std::vector<PendingRequest> PendingRequestStore::all() const {
    std::vector<PendingRequest> out;
    out.reserve(requests_.size());
    for (const auto& [id, request] : requests_) out.push_back(request);
    return out;
}

} // namespace zuno
