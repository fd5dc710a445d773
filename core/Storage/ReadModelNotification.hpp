#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zuno {

// Posted after the read model changed: a projection, a local deletion, a synchronisation write.
inline constexpr const char* localReadModelDidChangeNotification = "ZunoCore.LocalReadModelDidChange";

// What one change touched, carried as the notification's user info, so an observer re-reads
// just those rows. A notification without it (or with an empty database) says nothing of what
// changed: everything may have.
struct ReadModelChange {
    // The database written to: its file, or a name of its own for an in-memory one.
    std::string database;
    // Conversation rows written or removed, and the conversations of the messages below where
    // the writer knew them.
    std::vector<std::int64_t> conversations;
    // Message rows written or removed.
    std::vector<std::int64_t> messages;

    bool operator==(const ReadModelChange&) const = default;

    nlohmann::json userInfo() const;
    // None when the user info does not describe a change.
    static std::optional<ReadModelChange> from(const nlohmann::json& userInfo);
    // Posts the change on the default notification centre, on the calling thread.
    void post() const;
};

} // namespace zuno
