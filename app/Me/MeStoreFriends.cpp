// Friend requests, blocks, friend-request settings and friend removal: each reaches the server
// through the session's client and changes the store only on its answer.
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "app/App/ZunoSession.hpp"
#include "app/Me/MeStore.hpp"
#include "core/Network/Api/ApiRecords.hpp"

namespace zuno {

namespace {

// Sends friend operations to the server and brings the published lists into line with the result.
// Each server operation hands friendCall a small lambda and a failure code; an empty answer means
// lastError is already set, so the operation just stops. On success the loads replace what they
// show, accept, reject and unblock reload from the server, and delete, block and the settings
// update edit the store directly. The operations hold the store through shared_from_this, which
// friendCall relies on because it takes the store by reference.
constexpr const char* kUnavailable = "friend_service_unavailable";

// Maps a call's result type to one that std::optional can hold. std::optional<void> is ill-formed,
// so a call without a result answers std::monostate, and its success can still be told from
// std::nullopt.
template <class T>
struct Answer {
    using type = T;
};
template <>
struct Answer<void> {
    using type = std::monostate;
};

// Awaits one call of the session's client and answers its result. Without a client, or when the
// call fails, it answers nothing and `lastError` says why, after `onFailure` has cleared what a
// failed load must not keep showing.
template <class Call, class T = typename std::invoke_result_t<Call&, ZunoClient&>::value_type>
Task<std::optional<typename Answer<T>::type>> friendCall(MeStore& store, std::shared_ptr<ZunoClient> client, const char* failureCode,
                                                          Call call, std::function<void()> onFailure = {}) {
    // Stays null when there is no client, which is how the end of the function tells a missing
    // service from a failed call.
    std::exception_ptr failure;
    // The client is a shared_ptr taken by value, so the coroutine frame keeps it alive until the
    // call has finished.
    if (client) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await call(*client);
                co_return std::monostate{};
            } else {
                co_return co_await call(*client);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Runs for a missing client as well as for a failed call.
    if (onFailure) onFailure();
    store.lastError = failure ? MeStore::friendErrorMessage(failure, failureCode) : std::string(kUnavailable);
    co_return std::nullopt;
}

bool sameUser(const FriendProfile& f, std::int64_t userID) { return f.id == userID; }

} // namespace

Task<void> MeStore::refreshFriendRequests(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto list = [](ZunoClient& c) { return c.listFriendRequests(); };
    // Resets list and count together, so a failed load cannot leave a count with no requests
    // behind it.
    auto clear = [this] {
        friendRequests.set({});
        pendingFriendRequestCount = 0;
    };
    auto listed = co_await friendCall(*this, session->zuno.get(), "friend_requests_load_failed", list, clear);
    if (!listed) co_return;
    std::vector<FriendRelationshipRequest> requests;
    for (const auto& r : *listed) requests.push_back(friendRequest(r));
    // Counted before the list is moved into the store. Only status 0 is pending: statuses 0, 1, 0
    // give three requests and a count of 2.
    const auto pending = std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.status == 0; });
    friendRequests.set(std::move(requests));
    pendingFriendRequestCount = static_cast<int>(pending);
    lastError = std::nullopt;
}

Task<void> MeStore::acceptFriendRequest(std::int64_t requestID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto accept = [requestID](ZunoClient& c) { return c.acceptFriendRequest(requestID); };
    // A failed accept stops here, with the lists and friendActionMessage untouched.
    if (!co_await friendCall(*this, session->zuno.get(), "friend_request_accept_failed", accept)) co_return;
    // The accept is done: what is left to say is only a failure of the reloads after it.
    lastError = std::nullopt;
    co_await refreshFriendRequests(session);
    // A successful loadFriends leaves lastError alone, so an error from reloading the requests is
    // still there afterwards.
    co_await loadFriends(session);
    // Set even if a reload failed, because the accept itself went through.
    friendActionMessage = std::string("已通过好友申请");
}

Task<void> MeStore::rejectFriendRequest(std::int64_t requestID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto reject = [requestID](ZunoClient& c) { return c.rejectFriendRequest(requestID); };
    if (!co_await friendCall(*this, session->zuno.get(), "friend_request_reject_failed", reject)) co_return;
    lastError = std::nullopt;
    // A rejection adds no friend, so only the requests are reloaded.
    co_await refreshFriendRequests(session);
    friendActionMessage = std::string("已拒绝好友申请");
}

Task<void> MeStore::loadBlockedFriends(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto list = [](ZunoClient& c) { return c.listBlockedFriends(); };
    auto clear = [this] { blockedFriends.set({}); };
    auto listed = co_await friendCall(*this, session->zuno.get(), "friend_blocks_load_failed", list, clear);
    if (!listed) co_return;
    const std::string base = apiRoot(session->authBaseURL());
    std::vector<FriendProfile> rows;
    for (const auto& f : *listed) rows.push_back(friendProfile(f, base));
    blockedFriends.set(std::move(rows));
    lastError = std::nullopt;
}

Task<void> MeStore::unblockFriend(std::int64_t userID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto unblock = [userID](ZunoClient& c) { return c.unblockFriend(userID); };
    if (!co_await friendCall(*this, session->zuno.get(), "friend_unblock_failed", unblock)) co_return;
    lastError = std::nullopt;
    // The list is fetched again rather than edited here. If that reload fails, the list is emptied
    // and lastError is set although the unblock succeeded.
    co_await loadBlockedFriends(session);
}

// Edits the list in the store only: the server is not told, and an id that is not listed changes
// nothing.
void MeStore::removeBlockedFriend(std::int64_t userID) {
    blockedFriends.modify([&](auto& list) { std::erase_if(list, [&](const FriendProfile& f) { return sameUser(f, userID); }); });
}

Task<void> MeStore::loadFriendSettings(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto get = [](ZunoClient& c) { return c.getFriendSettings(); };
    // No cleanup is passed, so a failed load leaves the two switches at their last values.
    auto settings = co_await friendCall(*this, session->zuno.get(), "friend_settings_load_failed", get);
    if (!settings) co_return;
    // Writes just the two switches the server holds; the other privacy switches belong to this
    // device and stay as they are.
    privacySettings.modify([&](auto& m) {
        m["allowFriendRequestByZunoID"] = settings->allowFriendRequestByZunoID;
        m["allowFriendRequestByQR"] = settings->allowFriendRequestByQR;
    });
    lastError = std::nullopt;
}

Task<void> MeStore::updateFriendRequestSettings(std::shared_ptr<ZunoSession> session, bool allowZunoID, bool allowQR) {
    auto self = shared_from_this();
    auto update = [=](ZunoClient& c) { return c.updateFriendSettings(FriendSettings{allowZunoID, allowQR}); };
    if (!co_await friendCall(*this, session->zuno.get(), "friend_settings_update_failed", update)) co_return;
    // The requested values are stored only after the call succeeded, so a failed update leaves the
    // old switches showing.
    privacySettings.modify([&](auto& m) {
        m["allowFriendRequestByZunoID"] = allowZunoID;
        m["allowFriendRequestByQR"] = allowQR;
    });
    lastError = std::nullopt;
}

Task<void> MeStore::deleteFriend(std::int64_t userID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto remove = [userID](ZunoClient& c) { return c.deleteFriend(userID); };
    if (!co_await friendCall(*this, session->zuno.get(), "friend_delete_failed", remove)) co_return;
    // Erasing from a list that lacks the user does nothing, so the same lambda serves both lists.
    auto without = [userID](auto& list) { std::erase_if(list, [&](const FriendProfile& f) { return sameUser(f, userID); }); };
    friends.modify(without);
    blockedFriends.modify(without);
    lastError = std::nullopt;
}

Task<void> MeStore::blockFriend(std::int64_t userID, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto block = [userID](ZunoClient& c) { return c.blockFriend(userID); };
    if (!co_await friendCall(*this, session->zuno.get(), "friend_block_failed", block)) co_return;
    // Looked up after the await, since the list may have been replaced while the call was pending.
    const auto& list = friends.get();
    auto found = std::find_if(list.begin(), list.end(), [&](const FriendProfile& f) { return sameUser(f, userID); });
    // A user who is not among the friends has no row to copy, so blockedFriends then stays as it
    // is until it is loaded again.
    if (found != list.end()) {
        // A copy, because the row itself is erased from friends further down.
        const FriendProfile blocked = *found;
        const auto& already = blockedFriends.get();
        // Blocking someone who is already listed must not add a second row.
        if (std::none_of(already.begin(), already.end(), [&](const FriendProfile& f) { return sameUser(f, userID); }))
            blockedFriends.modify([&](auto& b) { b.push_back(blocked); });
    }
    friends.modify([&](auto& l) { std::erase_if(l, [&](const FriendProfile& f) { return sameUser(f, userID); }); });
    lastError = std::nullopt;
}

// Each preview's user id serves as both request id and requester id. The status is 0 throughout,
// so all requests are pending and the count is simply the size.
void MeStore::applyFriendRequestsForTesting(const std::vector<FriendRequestPreview>& previews) {
    std::vector<FriendRelationshipRequest> requests;
    for (const auto& p : previews) requests.push_back({p.userID, p.userID, p.nickname, "", "", 0, Date::now(), 0});
    // The size is read before the next line moves the vector away.
    pendingFriendRequestCount = static_cast<int>(requests.size());
    friendRequests.set(std::move(requests));
}

} // namespace zuno
