/*
 * Filters the friend list and turns server records into the profiles the contacts tab shows. The
 * contact function fills in a fallback name and an absolute avatar address, so the rows can use a
 * profile as it is. Nothing here keeps state between calls.
 */
#include "app/App/ContactsRules.hpp"

#include "app/Me/MeStore.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno::contacts {

std::vector<FriendProfile> filteredContacts(const std::vector<FriendProfile>& friends, const std::string& query) {
    // Query and fields are folded alike, so a match ignores case and may start anywhere in the
    // text.
    const std::string keyword = unicode::caseFolded(unicode::trimmed(query));
    if (keyword.empty()) return friends;
    std::vector<FriendProfile> out;
    for (const auto& f : friends) {
        if (unicode::caseFolded(f.nickname).find(keyword) != std::string::npos ||
            unicode::caseFolded(f.zunoID).find(keyword) != std::string::npos)
            out.push_back(f);
    }
    return out;
}

std::string status(const FriendProfile& contact) { return contact.remark.empty() ? "已添加" : contact.remark; }

std::string normalizedRemoteURL(const std::string& text, const std::string& authBaseURL) {
    std::string trimmed(unicode::trimmed(text));
    if (trimmed.empty()) return {};
    if (auto parsed = URL::parse(trimmed); parsed && !parsed->scheme.empty()) return trimmed;
    // Outer slashes go and the base path gets exactly one joining slash: /a/b.png/ under a base
    // path of /x becomes /x/a/b.png.
    std::string path = trimmed;
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    while (!path.empty() && path.back() == '/') path.pop_back();
    auto base = URL::parse(MeStore::apiRoot(authBaseURL));
    if (!base) return trimmed;
    if (base->path.empty() || base->path.back() != '/') base->path += '/';
    base->path += URL::percentEncodedPath(path);
    return base->string();
}

FriendProfile contact(const FriendSummary& s, const std::string& authBaseURL) {
    const std::string id = std::to_string(s.userID);
    // Friend 7 without a nickname is named "用户 7"; user_7 is built from the id in either case.
    return FriendProfile(s.userID, s.nickname.empty() ? "用户 " + id : s.nickname, "user_" + id,
                         normalizedRemoteURL(s.avatarURL, authBaseURL), s.remark);
}

} // namespace zuno::contacts
