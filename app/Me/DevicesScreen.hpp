#pragma once
#include <memory>

#include "app/Me/MeModels.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// The devices signed in to the account: this device in a section of its own, every other one
// signed out by a swipe, and the fixed login-protection facts.
class DevicesScreen : public ui::Component {
public:
    explicit DevicesScreen(std::shared_ptr<MeStore> meStore);
    ui::View body() override;

private:
    ui::View deviceRow(const TrustedDevice& device);

    std::shared_ptr<MeStore> meStore_;
};

} // namespace zuno
