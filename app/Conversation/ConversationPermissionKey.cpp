/*
 * Maps group permission keys to raw strings and switch labels, and back from raw strings. The raw
 * table also supplies the list of all keys.
 */
#include "app/Conversation/ConversationPermissionKey.hpp"

#include "app/Conversation/RawValueTable.hpp"

namespace zuno {

namespace {

using K = ConversationPermissionKey;

constexpr RawValueTable<K, 6> permissionRaws{{
    {K::memberInvite, "memberInvite"},
    {K::memberRename, "memberRename"},
    {K::adminAnnouncementOnly, "adminAnnouncementOnly"},
    {K::adminFileManageOnly, "adminFileManageOnly"},
    {K::joinApproval, "joinApproval"},
    {K::muteAll, "muteAll"},
}};

// Kept apart from the raw table: a new key needs a row in both, and both sizes raised from 6.
constexpr RawValueTable<K, 6> permissionTitles{{
    {K::memberInvite, "允许成员邀请"},
    {K::memberRename, "允许成员修改群名"},
    {K::adminAnnouncementOnly, "仅管理员发布公告"},
    {K::adminFileManageOnly, "仅管理员管理文件"},
    {K::joinApproval, "入群需要确认"},
    {K::muteAll, "全员禁言"},
}};

} // namespace

std::string_view conversationPermissionKeyRawValue(K key) noexcept { return rawValueIn(permissionRaws, key); }
std::optional<K> conversationPermissionKeyFromRawValue(std::string_view raw) noexcept { return caseIn(permissionRaws, raw); }
std::string_view conversationPermissionKeyTitle(K key) noexcept { return rawValueIn(permissionTitles, key); }

const std::vector<K>& conversationPermissionKeyAllCases() {
    // Built once, on first call, in the order of permissionRaws, so memberInvite comes first and
    // muteAll last; reordering that table reorders this list.
    static const std::vector<K> all = [] {
        std::vector<K> v;
        for (const auto& [k, raw] : permissionRaws) v.push_back(k);
        return v;
    }();
    return all;
}

} // namespace zuno
