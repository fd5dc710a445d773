#pragma once
#include <string>

#include "platform/ui/Component.hpp"

namespace zuno {

// The security centre: two protection facts and the two dangerous account operations, each
// behind its risk confirmation page.
ui::View SecurityCenterScreen();

// One dangerous operation's page: its consequences, an "I understand" switch, and a confirm
// button that stays disabled until the switch is on and then does nothing (no call exists).
class RiskConfirmationScreen : public ui::Component {
public:
    RiskConfirmationScreen(std::string title, std::string message) : title_(std::move(title)), message_(std::move(message)) {}
    ui::View body() override;

private:
    std::string title_;
    std::string message_;
    ui::State<bool> understood_{false};
};

} // namespace zuno
