/*
 * Converts a change to and from the JSON that travels with its notification. Reading is strict:
 * the database name and both id lists must be present and well formed, or the whole change is
 * refused, and the observer must then assume that everything may have changed.
 */
#include "core/Storage/ReadModelNotification.hpp"

#include <nlohmann/json.hpp>

#include "platform/foundation/NotificationCenter.hpp"

namespace zuno {

namespace {

// One element that is not an integer refuses the whole list, since dropping it would hide a
// changed row from the observer. An empty array is accepted and means no rows, which a missing key
// does not.
std::optional<std::vector<std::int64_t>> ids(const nlohmann::json& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end() || !it->is_array()) return std::nullopt;
    std::vector<std::int64_t> out;
    out.reserve(it->size());
    for (const auto& v : *it) {
        if (!v.is_number_integer()) return std::nullopt;
        out.push_back(v.get<std::int64_t>());
    }
    return out;
}

} // namespace

nlohmann::json ReadModelChange::userInfo() const {
    return nlohmann::json{{"database", database}, {"conversations", conversations}, {"messages", messages}};
}

std::optional<ReadModelChange> ReadModelChange::from(const nlohmann::json& info) {
    if (!info.is_object()) return std::nullopt;
    auto database = info.find("database");
    // An empty name is refused like a missing one, because it does not say which database the ids
    // belong to.
    if (database == info.end() || !database->is_string() || database->get_ref<const std::string&>().empty()) return std::nullopt;
    auto conversations = ids(info, "conversations");
    auto messages = ids(info, "messages");
    if (!conversations || !messages) return std::nullopt;
    return ReadModelChange{database->get<std::string>(), std::move(*conversations), std::move(*messages)};
}

void ReadModelChange::post() const { NotificationCenter::defaultCenter().post(localReadModelDidChangeNotification, userInfo()); }

} // namespace zuno
