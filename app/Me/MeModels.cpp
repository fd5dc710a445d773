/*
 * Fills in a friend's missing handle and maps destinations to and from their text names.
 */
#include "app/Me/MeModels.hpp"

namespace zuno {

// The emptiness test comes before the move, so a given handle is kept; id 42 with an empty one
// gives zuno_42.
FriendProfile::FriendProfile(std::int64_t id_, std::string nickname_, std::string zunoID_, std::string avatarURL_,
                             std::string remark_, std::vector<std::string> tags_)
    : id(id_),
      nickname(std::move(nickname_)),
      zunoID(zunoID_.empty() ? "zuno_" + std::to_string(id_) : std::move(zunoID_)),
      avatarURL(std::move(avatarURL_)),
      remark(std::move(remark_)),
      tags(std::move(tags_)) {}

// Names are indexed by enum position, so both lists must keep the same order: devices is value 5
// and reads names[5]. The index is not checked.
std::string_view rawValue(MeDestination d) {
    static constexpr std::array<std::string_view, 21> names = {
        "profile",  "friends",          "myQRCode",          "scanQRCode", "tags",     "devices",          "privacy",
        "notifications", "encryption",  "accountSecurity",   "securityCenter", "storage", "favorites",     "files",
        "blacklist", "authorizedMiniApps", "systemPermissions", "appearance", "settings", "developerOptions", "search",
    };
    return names[static_cast<std::size_t>(d)];
}

std::optional<MeDestination> meDestinationFromRawValue(std::string_view raw) {
    for (auto d : allMeDestinations)
        if (rawValue(d) == raw) return d;
    return std::nullopt;
}

} // namespace zuno
