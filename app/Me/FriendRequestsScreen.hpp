#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "app/Me/MeModels.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// "新的朋友": the pending incoming friend requests of the caller's Me store, each with the
// sender, how and how long ago it came, its greeting, and reject and accept; below them the
// requests already answered, with how each ended.
class FriendRequestsScreen : public ui::Component {
public:
    struct Options {
        // The clock the times are read from, and how often they are read again while shown.
        std::function<Date()> now = [] { return Date::now(); };
        std::chrono::steady_clock::duration timeTick = std::chrono::seconds(1);
    };
    explicit FriendRequestsScreen(std::shared_ptr<MeStore> store) : FriendRequestsScreen(std::move(store), Options{}) {}
    FriendRequestsScreen(std::shared_ptr<MeStore> store, Options options);
    ui::View body() override;

private:
    ui::View friendRequestRow(const FriendRelationshipRequest& request);
    // The sender, how the request came and how long ago.
    ui::View requestHeader(const FriendRelationshipRequest& request);
    Task<void> answer(std::int64_t requestID, bool accept);
    Task<void> refresh();

    std::shared_ptr<MeStore> store_;
    ui::State<std::set<std::int64_t>> processingRequestIDs_;
    Options options_;
    // Counts the ticks of the times; only the time labels read it.
    std::shared_ptr<ui::State<std::uint64_t>> clockTicks_ = std::make_shared<ui::State<std::uint64_t>>(0);
};

} // namespace zuno
