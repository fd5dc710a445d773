// The friend code: what the own code carries, the preview of a scanned one and the request.
#include <algorithm>
#include <exception>
#include <variant>

#include "app/App/ZunoSession.hpp"
#include "app/Components/LocalizedError.hpp"
#include "app/Me/FriendQRCode.hpp"
#include "app/Me/MeStore.hpp"
#include "core/Network/Api/ApiRecords.hpp"

namespace zuno {

namespace {
// The request's origin as the server records it: a scanned code.
constexpr std::int32_t kSourceQRCode = 2;
} // namespace

// Reads the profile at the moment of the call, so the text has to be fetched again after the user
// id or zunoID changes.
std::string MeStore::myQRCodePayload() const { return friendQRCodePayload(profile->userID, profile->zunoID); }

// Parses the scanned text, rejects the user's own code and looks the other user up. Success stores
// the preview for confirmAddFriend as well as returning it. Each handled failure goes through
// fail, which also drops the stored preview, so a person from an earlier scan cannot be confirmed
// after a later scan went wrong.
Task<std::optional<FriendRequestPreview>> MeStore::previewFriendQRCode(std::string scanned,
                                                                     std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    auto fail = [&](std::string code) {
        lastError = std::move(code);
        pendingFriendPreview = std::nullopt;
    };
    // Holds either an error code as a string or the user id as a number; the string case must be
    // ruled out before std::get reads the number.
    const auto parsed = parseFriendQRCode(scanned);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        fail(*error);
        co_return std::nullopt;
    }
    const std::int64_t userID = std::get<std::int64_t>(parsed);
    // The own code is turned down before any request is sent.
    if (userID == profile->userID) {
        fail("invalid_friend_target");
        co_return std::nullopt;
    }
    auto client = session->zuno.get();
    if (!client) {
        fail("friend_service_unavailable");
        co_return std::nullopt;
    }
    std::exception_ptr failure;
    UserSearchResult found;
    try {
        found = co_await client->userProfile(userID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        fail(localizedDescription(failure));
        co_return std::nullopt;
    }
    // Missing names are filled from the id: user 42 without nickname and username is shown as "用户
    // 42" and "user_42", while the username "li" becomes "@li".
    const std::string id = std::to_string(userID);
    FriendRequestPreview preview{userID, found.nickname.empty() ? "用户 " + id : found.nickname,
                                 found.username.empty() ? "user_" + id : "@" + found.username};
    pendingFriendPreview = preview;
    lastError = std::nullopt;
    co_return preview;
}

// Works without a session, so it cannot look anybody up and returns no preview even for a readable
// code. Such a code ends in friend_service_unavailable, the same code as a missing client above.
std::optional<FriendRequestPreview> MeStore::previewFriendQRCodeForValidation(const std::string& scanned) {
    const auto parsed = parseFriendQRCode(scanned);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        lastError = *error;
    } else {
        lastError = std::string("friend_service_unavailable");
    }
    pendingFriendPreview = std::nullopt;
    return std::nullopt;
}

// Sends the request for the stored preview, so previewFriendQRCode must have succeeded first. The
// exits after the first check keep the preview, which lets the user confirm again without a new
// scan; only a completed request clears it.
Task<void> MeStore::confirmAddFriend(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    // This is a copy, so a new scan during the wait does not change whom the request names.
    const auto preview = pendingFriendPreview.get();
    if (!preview) {
        lastError = std::string("missing_friend_preview");
        co_return;
    }
    const auto& list = friends.get();
    // Saves a request when the loaded list already has the person. A friend missing from that list
    // still goes to the server.
    if (std::any_of(list.begin(), list.end(), [&](const FriendProfile& f) { return f.id == preview->userID; })) {
        lastError = std::string("friend_already_exists");
        co_return;
    }
    auto client = session->zuno.get();
    if (!client) {
        lastError = std::string("friend_service_unavailable");
        co_return;
    }
    std::exception_ptr failure;
    FriendRequestResult result;
    try {
        result = co_await client->requestFriend(preview->userID, "你好，我是 " + profile->nickname, kSourceQRCode);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        lastError = friendErrorMessage(failure, "friend_request_failed");
        co_return;
    }
    // The server knows a friendship that the check above did not find, so the local list is behind
    // and is loaded again.
    if (result.kind == "already_friend") co_await loadFriends(session);
    friendActionMessage = friendRequestMessage(result.kind);
    pendingFriendPreview = std::nullopt;
    lastError = std::nullopt;
}

// An empty kind counts as a created request, and a kind not listed here is shown to the user
// unchanged.
std::string MeStore::friendRequestMessage(const std::string& kind) {
    if (kind == "created" || kind.empty()) return "好友申请已发送";
    if (kind == "already_pending") return "好友申请已发送，等待对方通过";
    if (kind == "already_friend") return "已经是好友";
    if (kind == "reverse_pending") return "对方已申请添加你，请到新的朋友处理";
    if (kind == "blocked") return "对方暂时无法接收你的好友申请";
    return kind;
}

} // namespace zuno
