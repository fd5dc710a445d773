#include "core/Network/PendingRequestStore.hpp"

#include <limits>

namespace zuno {

void PendingRequestStore::enqueue(PendingRequest request) {
    std::string key = request.clientRequestID;
    requests_.insert_or_assign(std::move(key), std::move(request));
}

std::optional<PendingRequest> PendingRequestStore::markRetry(const std::string& clientRequestID) {
    auto it = requests_.find(clientRequestID);
    if (it == requests_.end()) return std::nullopt;
    if (it->second.attempt < std::numeric_limits<std::int64_t>::max()) ++it->second.attempt;
    return it->second;
}

void PendingRequestStore::remove(const std::string& clientRequestID) { requests_.erase(clientRequestID); }

std::vector<PendingRequest> PendingRequestStore::all() const {
    std::vector<PendingRequest> out;
    out.reserve(requests_.size());
    for (const auto& [id, request] : requests_) out.push_back(request);
    return out;
}

} // namespace zuno
