#pragma once
#include <cstdint>
#include <memory>
#include <set>

#include "app/Me/MeModels.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// "新的朋友": the pending incoming friend requests of the caller's Me store, each with the
// sender, how and how long ago it came, its greeting, and reject and accept; below them the
// requests already answered, with how each ended.
class FriendRequestsScreen : public ui::Component {
public:
    explicit FriendRequestsScreen(std::shared_ptr<MeStore> store);
    ui::View body() override;

private:
    ui::View friendRequestRow(const FriendRelationshipRequest& request);
    // The sender, how the request came and how long ago.
    ui::View requestHeader(const FriendRelationshipRequest& request);
    Task<void> answer(std::int64_t requestID, bool accept);
    Task<void> refresh();

    std::shared_ptr<MeStore> store_;
    ui::State<std::set<std::int64_t>> processingRequestIDs_;
    ui::State<std::uint64_t> clockTicks_{0};
};

} // namespace zuno
