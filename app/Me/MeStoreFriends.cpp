// Friend requests, blocks, friend-request settings and friend removal: each reaches the server
// through the session's client and changes the store only on its answer.
#include <algorithm>
#include <exception>

#include "app/App/ZunoSession.hpp"
#include "app/Me/MeStore.hpp"
#include "core/Network/Api/ApiRecords.hpp"

namespace zuno {

namespace {
constexpr const char* kUnavailable = "friend_service_unavailable";
} // namespace

Task<void> MeStore::refreshFriendRequests(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    auto clear = [&] {
        friendRequests.set({});
        pendingFriendRequestCount = 0;
    };
    if (!client) {
        clear();
        lastError = std::string(kUnavailable);
        co_return;
    }
    std::exception_ptr failure;
    std::vector<FriendRequestSummary> listed;
    try {
        listed = co_await client->listFriendRequests();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        clear();
        lastError = friendErrorMessage(failure, "friend_requests_load_failed");
        co_return;
    }
    std::vector<FriendRelationshipRequest> requests;
    for (const auto& r : listed) requests.push_back(friendRequest(r));
    const auto pending = std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.status == 0; });
    friendRequests.set(std::move(requests));
    pendingFriendRequestCount = static_cast<int>(pending);
    lastError = std::nullopt;
}

Task<void> MeStore::acceptFriendRequest(std::int64_t requestID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    if (!client) {
        lastError = std::string(kUnavailable);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await client->acceptFriendRequest(requestID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        lastError = friendErrorMessage(failure, "friend_request_accept_failed");
        co_return;
    }
    co_await refreshFriendRequests(session);
    co_await loadFriends(session);
    friendActionMessage = std::string("已通过好友申请");
    lastError = std::nullopt;
}

Task<void> MeStore::rejectFriendRequest(std::int64_t requestID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    if (!client) {
        lastError = std::string(kUnavailable);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await client->rejectFriendRequest(requestID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        lastError = friendErrorMessage(failure, "friend_request_reject_failed");
        co_return;
    }
    co_await refreshFriendRequests(session);
    friendActionMessage = std::string("已拒绝好友申请");
    lastError = std::nullopt;
}

Task<void> MeStore::loadBlockedFriends(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    if (!client) {
        blockedFriends.set({});
        lastError = std::string(kUnavailable);
        co_return;
    }
    const std::string base = apiRoot(session->authBaseURL());
    std::exception_ptr failure;
    std::vector<FriendSummary> listed;
    try {
        listed = co_await client->listBlockedFriends();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        blockedFriends.set({});
        lastError = friendErrorMessage(failure, "friend_blocks_load_failed");
        co_return;
    }
    std::vector<FriendProfile> rows;
    for (const auto& f : listed) rows.push_back(friendProfile(f, base));
    blockedFriends.set(std::move(rows));
    lastError = std::nullopt;
}

Task<void> MeStore::unblockFriend(std::int64_t userID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    if (!client) {
        lastError = std::string(kUnavailable);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await client->unblockFriend(userID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        lastError = friendErrorMessage(failure, "friend_unblock_failed");
        co_return;
    }
    co_await loadBlockedFriends(session);
    lastError = std::nullopt;
}

void MeStore::removeBlockedFriend(std::int64_t userID) {
    blockedFriends.modify([&](auto& list) { std::erase_if(list, [&](const FriendProfile& f) { return f.id == userID; }); });
}

Task<void> MeStore::loadFriendSettings(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    if (!client) {
        lastError = std::string(kUnavailable);
        co_return;
    }
    std::exception_ptr failure;
    FriendSettings settings;
    try {
        settings = co_await client->getFriendSettings();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        lastError = friendErrorMessage(failure, "friend_settings_load_failed");
        co_return;
    }
    privacySettings.modify([&](auto& m) {
        m["allowFriendRequestByZunoID"] = settings.allowFriendRequestByZunoID;
        m["allowFriendRequestByQR"] = settings.allowFriendRequestByQR;
    });
    lastError = std::nullopt;
}

Task<void> MeStore::updateFriendRequestSettings(std::shared_ptr<ZunoSession> session, bool allowZunoID, bool allowQR) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    if (!client) {
        lastError = std::string(kUnavailable);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await client->updateFriendSettings(FriendSettings{allowZunoID, allowQR});
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        lastError = friendErrorMessage(failure, "friend_settings_update_failed");
        co_return;
    }
    privacySettings.modify([&](auto& m) {
        m["allowFriendRequestByZunoID"] = allowZunoID;
        m["allowFriendRequestByQR"] = allowQR;
    });
    lastError = std::nullopt;
}

Task<void> MeStore::deleteFriend(std::int64_t userID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    if (!client) {
        lastError = std::string(kUnavailable);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await client->deleteFriend(userID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        lastError = friendErrorMessage(failure, "friend_delete_failed");
        co_return;
    }
    auto without = [userID](auto& list) { std::erase_if(list, [&](const FriendProfile& f) { return f.id == userID; }); };
    friends.modify(without);
    blockedFriends.modify(without);
    lastError = std::nullopt;
}

Task<void> MeStore::blockFriend(std::int64_t userID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto client = session->zuno.get();
    if (!client) {
        lastError = std::string(kUnavailable);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await client->blockFriend(userID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        lastError = friendErrorMessage(failure, "friend_block_failed");
        co_return;
    }
    const auto& list = friends.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const FriendProfile& f) { return f.id == userID; });
    if (found != list.end()) {
        const FriendProfile blocked = *found;
        const auto& already = blockedFriends.get();
        if (std::none_of(already.begin(), already.end(), [&](const FriendProfile& f) { return f.id == userID; }))
            blockedFriends.modify([&](auto& b) { b.push_back(blocked); });
    }
    friends.modify([&](auto& l) { std::erase_if(l, [&](const FriendProfile& f) { return f.id == userID; }); });
    lastError = std::nullopt;
}

void MeStore::applyFriendRequestsForTesting(const std::vector<FriendRequestPreview>& previews) {
    std::vector<FriendRelationshipRequest> requests;
    for (const auto& p : previews) requests.push_back({p.userID, p.userID, p.nickname, "", "", 0, Date::now(), 0});
    pendingFriendRequestCount = static_cast<int>(requests.size());
    friendRequests.set(std::move(requests));
}

} // namespace zuno
