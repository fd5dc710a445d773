#pragma once
#include <memory>

#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// The notification switches this device keeps for the user, one tappable row each.
class NotificationSettingsScreen : public ui::Component {
public:
    explicit NotificationSettingsScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    std::shared_ptr<MeStore> store_;
};

// What the app occupies on this device, measured each time the page shows, and the clearing
// of its caches and temporary files.
class StorageManagementScreen : public ui::Component {
public:
    explicit StorageManagementScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    std::shared_ptr<MeStore> store_;
};

} // namespace zuno
