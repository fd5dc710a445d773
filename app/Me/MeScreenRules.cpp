/*
 * Works out what the Me pages show from plain values: badges, subtitles, button titles, filtered
 * lists and tag counts. The functions keep no changing state and leave their arguments alone, so
 * they can be called in any order and checked without a screen. Lists come back as copies in the
 * order of the input, except from tagCounts, which sorts. Text limits are counted in graphemes, so
 * an emoji built from several code points counts as one.
 */
#include "app/Me/MeScreenRules.hpp"

#include <algorithm>
#include <map>

#include "platform/foundation/URL.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno::me {

std::optional<std::string> accountSecurityBadge(const std::vector<TrustedDevice>& devices) {
    if (devices.empty()) return std::nullopt;
    return "已加载";
}

std::optional<std::string> friendBadge(int pendingRequests) {
    // Zero and negative counts give no badge; 3 gives "3 新".
    if (pendingRequests <= 0) return std::nullopt;
    return std::to_string(pendingRequests) + " 新";
}

std::string currentDeviceName(const std::vector<TrustedDevice>& devices) {
    for (const auto& d : devices)
        if (d.current) return d.name;
    return "本机";
}

std::string devicesSubtitle(std::size_t n) { return std::to_string(n) + " 台设备 · 管理退出登录"; }

std::string identitySubtitle(bool initialized) { return initialized ? "已初始化 · 可恢复风险确认" : "未初始化"; }

std::string friendsSubtitle(std::size_t n) { return std::to_string(n) + " 位好友 · 备注与分组"; }

// Only the nickname is trimmed before counting: three spaces are refused, while spaces in the bio
// count towards its 140. That limit is also written in bioCounterText and bioIsOverLimit, and the
// three must change together.
bool canSaveProfile(const std::string& nickname, const std::string& bio) {
    const auto trimmed = unicode::trimmed(nickname);
    return !trimmed.empty() && unicode::graphemeCount(trimmed) <= 32 && unicode::graphemeCount(bio) <= 140;
}

std::string saveButtonTitle(bool isSaving, bool saveSucceeded) {
    if (isSaving) return "保存中";
    return saveSucceeded ? "已保存" : "保存";
}

std::string bioCounterText(const std::string& bio) { return std::to_string(unicode::graphemeCount(bio)) + "/140"; }

bool bioIsOverLimit(const std::string& bio) { return unicode::graphemeCount(bio) > 140; }

// Only an empty nickname is replaced; one made of spaces is returned as it is.
std::string displayNickname(const MeProfile& profile) { return profile.nickname.empty() ? "我" : profile.nickname; }

std::optional<std::string> avatarAddress(const std::string& text) {
    const std::string trimmed(unicode::trimmed(text));
    if (trimmed.empty()) return std::nullopt;
    const auto url = URL::parse(trimmed);
    // Pictures load from the web only: any other scheme draws the fallback.
    if (!url || !url->host) return std::nullopt;
    // The scheme is compared without case, so HTTPS passes; the result is still the trimmed input,
    // not the lowercased form.
    const auto scheme = unicode::lowercased(url->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return trimmed;
}

std::string letterTileText(const std::string& name) { return std::string(unicode::firstGrapheme(name)); }

std::vector<FriendProfile> filteredFriends(const std::vector<FriendProfile>& friends, const std::string& query) {
    if (query.empty()) return friends;
    std::vector<FriendProfile> out;
    for (const auto& f : friends)
        if (unicode::containsIgnoringCase(f.nickname, query)) out.push_back(f);
    return out;
}

std::string friendDisplayName(const FriendProfile& f) { return f.nickname.empty() ? "用户 " + std::to_string(f.id) : f.nickname; }

std::string requestSourceText(std::int32_t source) {
    switch (source) {
    case 1: return "通过搜索添加";
    case 2: return "通过二维码添加";
    default: return "好友申请";
    }
}

// Tests status against 0 just as handledRequests does, so each request lands in exactly one of the
// two lists.
std::vector<FriendRelationshipRequest> pendingRequests(const std::vector<FriendRelationshipRequest>& requests) {
    std::vector<FriendRelationshipRequest> out;
    for (const auto& r : requests)
        if (r.status == 0) out.push_back(r);
    return out;
}

std::vector<FriendRelationshipRequest> handledRequests(const std::vector<FriendRelationshipRequest>& requests) {
    std::vector<FriendRelationshipRequest> out;
    for (const auto& r : requests)
        if (r.status != 0) out.push_back(r);
    return out;
}

std::string requestOutcomeText(std::int32_t status) {
    switch (status) {
    case 1: return "已通过";
    case 2: return "已拒绝";
    // Status 0 would also end here, but handledRequests has already left it out.
    default: return "已处理";
    }
}

// Counts friends, not tag entries: one friend tagged A, A, B and another tagged A give A 2 and B
// 1.
std::vector<std::pair<std::string, int>> tagCounts(const std::vector<FriendProfile>& friends) {
    // Texts are the same tag when they are the same characters, whatever their composition;
    // the canonical form is also the sort key (scalar order, no locale).
    std::map<std::string, std::pair<std::string, int>> byForm;
    for (const auto& f : friends) {
        // Starts empty for each friend, so a repeated tag is skipped only within that friend.
        std::vector<std::string> seen;
        for (const auto& tag : f.tags) {
            auto form = unicode::nfc(tag);
            if (std::find(seen.begin(), seen.end(), form) != seen.end()) continue;
            seen.push_back(form);
            // try_emplace leaves an existing entry alone, so the spelling met first is the one
            // returned. An é typed as one code point or as e plus an accent shares one entry.
            auto [it, added] = byForm.try_emplace(form, tag, 0);
            ++it->second.second;
        }
    }
    std::vector<std::pair<std::string, int>> out;
    for (auto& [form, entry] : byForm) out.push_back(std::move(entry));
    return out;
}

std::string notificationTitle(const std::string& key) {
    // Built once, on the first call, and only read after that.
    static const std::map<std::string, std::string> titles = {
        {"badge", "角标未读数"}, {"mentions", "@我提醒"},      {"messagePreview", "通知预览"},
        {"moments", "朋友圈提醒"}, {"pinnedChats", "置顶会话提醒"}, {"sound", "声音"},
    };
    auto it = titles.find(key);
    return it == titles.end() ? key : it->second;
}

std::string resetStateText(const IdentityResetState& s) {
    using C = IdentityResetState::Case;
    switch (s.kind) {
    case C::idle: return "idle";
    case C::irreversibleNoticeShown: return "irreversibleNoticeShown";
    case C::secondConfirmationRequired: return "secondConfirmationRequired";
    case C::completed: return "completed";
    case C::blocked: return "blocked(\"" + s.code + "\")";
    }
    return {};
}

} // namespace zuno::me
