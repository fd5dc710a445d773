#pragma once
#include <memory>
#include <optional>

#include "app/Me/MeModels.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// The users the signed-in user blocked, fetched from the server each time the page shows; one
// is unblocked after a confirmation.
class BlacklistScreen : public ui::Component {
public:
    explicit BlacklistScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    Task<void> load();

    std::shared_ptr<MeStore> store_;
    ui::State<std::optional<FriendDeleteConfirmation>> unblockConfirmation_;
};

} // namespace zuno
