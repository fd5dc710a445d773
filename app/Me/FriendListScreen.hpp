#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/Me/MeModels.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// The friends the Me store holds, filtered by nickname as the user types, with the way to the
// friend requests (badged with the pending count), and delete or block behind a confirmation.
class FriendListScreen : public ui::Component {
public:
    explicit FriendListScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    ui::View requestsLink();
    ui::View friendRow(const FriendProfile& friendProfile);
    Task<void> refresh();

    std::shared_ptr<MeStore> store_;
    ui::State<std::string> query_{""};
    ui::State<std::optional<FriendDeleteConfirmation>> deleteConfirmation_;
    ui::State<std::optional<FriendDeleteConfirmation>> blockConfirmation_;
};

} // namespace zuno
