#pragma once
#include <memory>
#include <string>

#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// Who may send the user friend requests (by Zuno ID, by QR code), saved to the server before a
// switch shows the change; two switches this device keeps; three facts not connected yet; and
// the links to the block list and the authorised mini-programs. Reloads the server's two
// settings each time it shows.
class PrivacySettingsScreen : public ui::Component {
public:
    explicit PrivacySettingsScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    ui::Binding<bool> friendRequestBinding(const std::string& key);
    ui::Binding<bool> localBinding(const std::string& key);
    Task<void> save(bool allowZunoID, bool allowQR);
    Task<void> loadSettings();

    std::shared_ptr<MeStore> store_;
    ui::State<bool> isSavingFriendRequestSettings_{false};
};

} // namespace zuno
