/*
 * Holds the decisions of the new-chat sheet as functions without state: what may be confirmed, how
 * a tap changes the selection, which text a user, outcome or error gets, and how a user code is
 * written and read. Outcomes and errors arrive as short string keys and become sentences here; a
 * key with no entry passes through unchanged. One prefix constant ties together the functions that
 * write, classify and parse user codes, so they change together.
 */
#include "app/Conversation/List/NewChatRules.hpp"

#include "app/Components/LocalizedError.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/foundation/Decimal.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno::newChat {

namespace {
constexpr std::string_view userPrefix = "zunora://user/";
}

bool canConfirm(NewChatFlow flow, const std::string& title, std::size_t selectedCount) {
    switch (flow) {
    case NewChatFlow::direct: return selectedCount == 1;
    case NewChatFlow::discussion:
    case NewChatFlow::group: return !unicode::trimmed(title).empty() && selectedCount >= 2;
    default: return false;
    }
}

// The set comes in by value, so the caller must store the result. With {3, 5} and multiple choice,
// tapping 5 gives {3} and tapping 7 gives {3, 5, 7}. In single choice the result is just the
// tapped id, so a second tap does not deselect.
std::set<std::int64_t> selectionAfterTap(std::set<std::int64_t> selected, std::int64_t id, bool multiple) {
    if (!multiple) return {id};
    if (!selected.erase(id)) selected.insert(id);
    return selected;
}

// Walks the contacts rather than the ids, which gives the order; a selected id with no contact in
// the list is left out.
std::vector<ChatParticipant> chosenMembers(const std::vector<ChatParticipant>& contacts, const std::set<std::int64_t>& selected) {
    std::vector<ChatParticipant> out;
    for (const auto& c : contacts)
        if (selected.count(c.id)) out.push_back(c);
    return out;
}

std::string candidateName(const UserSearchResult& user) {
    return user.nickname.empty() ? "用户 " + std::to_string(user.userID) : user.nickname;
}

std::string candidateSubtitle(const UserSearchResult& user) {
    return user.username.empty() ? "user_" + std::to_string(user.userID) : "@" + user.username;
}

bool isCandidateMarked(const UserSearchResult& user, const std::set<std::int64_t>& sentRequestUserIDs) {
    return user.isFriend || sentRequestUserIDs.count(user.userID) > 0;
}

std::string candidateActionTitle(bool marked) { return marked ? "已发送" : "申请添加"; }

std::string errorSentence(const std::string& error) {
    if (error == "user_not_found") return "没有找到这个用户，请核对 Zuno ID、手机号或邮箱。";
    if (error == "user_search_failed") return "搜索失败，请稍后再试。";
    if (error == "friend_service_unavailable") return "好友服务未连接，请稍后再试。";
    if (error == "friend_list_load_failed") return "好友列表加载失败，请稍后再试。";
    return error;
}

bool requestMarksUser(const std::string& kind) { return kind == "created" || kind == "already_pending"; }

std::string friendRequestMessage(const std::string& kind) {
    if (kind.empty() || kind == "created") return "好友申请已发送";
    if (kind == "already_pending") return "好友申请已发送，等待对方通过";
    if (kind == "already_friend") return "已经是好友";
    if (kind == "reverse_pending") return "对方已申请添加你，请到新的朋友处理";
    if (kind == "blocked") return "对方暂时无法接收你的好友申请";
    return kind;
}

// The concrete error type decides the text. An empty reason or kind falls back to a fixed code, a
// ZunoError of a type not tested here reads as a timeout, and an exception of another class gets
// its localized description.
std::string friendRequestErrorMessage(const std::exception& error) {
    auto z = dynamic_cast<const ZunoError*>(&error);
    if (!z) return localizedDescription(error);
    if (auto n = z->as<ZunoError::Network>()) return n->reason.empty() ? "network_unavailable_retry_available" : n->reason;
    if (z->is<ZunoError::Auth>()) return "friend_requires_login";
    if (auto s = z->as<ZunoError::Server>()) return s->kind.empty() ? "friend_request_failed" : s->kind;
    if (auto p = z->as<ZunoError::Payload>()) return p->reason.empty() ? "friend_request_failed" : p->reason;
    return "network_timeout_retry_available";
}

std::string myQRCodePayload(std::int64_t currentUserID) {
    if (currentUserID <= 0) return {};
    const auto id = std::to_string(currentUserID);
    return std::string(userPrefix) + id + "?id=user_" + id;
}

ScannedCodeKind scannedCodeKind(std::string_view p) {
    if (p.starts_with(userPrefix)) return ScannedCodeKind::user;
    if (p.starts_with("zunora://group/")) return ScannedCodeKind::group;
    if (p.starts_with("zunora://mini/")) return ScannedCodeKind::miniProgram;
    if (p.starts_with("http://") || p.starts_with("https://")) return ScannedCodeKind::web;
    return ScannedCodeKind::unknown;
}

std::optional<std::int64_t> parseUserID(std::string_view fromQRCode) {
    std::string rest;
    for (std::size_t i = 0; i < fromQRCode.size();) {
        if (fromQRCode.compare(i, userPrefix.size(), userPrefix) == 0) {
            i += userPrefix.size();
        } else {
            rest += fromQRCode[i++];
        }
    }
    // The first non-empty piece before or between "?" marks.
    std::string_view piece;
    std::string_view view(rest);
    while (!view.empty()) {
        auto q = view.find('?');
        piece = view.substr(0, q);
        if (!piece.empty()) break;
        if (q == std::string_view::npos) break;
        view.remove_prefix(q + 1);
    }
    return parseSignedDecimal(piece);
}

} // namespace zuno::newChat
