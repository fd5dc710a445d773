#pragma once
#include <string>
#include <variant>

#include "app/Me/MeModels.hpp"
#include "app/Settings/SettingsPages.hpp"

namespace zuno {

// A page the Me pages open by themselves rather than through a destination: the friend list's
// "新的朋友" and the security centre's two risk confirmations.
struct MeFriendRequestsPage {
    bool operator==(const MeFriendRequestsPage&) const = default;
};
struct MeRiskConfirmationPage {
    std::string title;
    std::string message;
    bool operator==(const MeRiskConfirmationPage&) const = default;
};

// One level of the Me tab's navigation stack: a Me destination, or a page a Me page opens.
struct MePage {
    std::variant<MeDestination, MeFriendRequestsPage, MeRiskConfirmationPage, SettingsDetailPage, AccountSecuritySubPage> value;

    MePage() = default;
    MePage(MeDestination d) : value(d) {}  // NOLINT: a destination is a page
    MePage(MeFriendRequestsPage p) : value(p) {}  // NOLINT
    MePage(MeRiskConfirmationPage p) : value(std::move(p)) {}  // NOLINT
    MePage(SettingsDetailPage p) : value(std::move(p)) {}  // NOLINT
    MePage(AccountSecuritySubPage p) : value(std::move(p)) {}  // NOLINT
    bool operator==(const MePage&) const = default;
};

} // namespace zuno
