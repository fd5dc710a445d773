#pragma once
#include <string>
#include <vector>

#include "app/Me/MeModels.hpp"

namespace zuno {

struct FriendSummary;

// The contacts tab's pure rules.
namespace contacts {

// Friends whose nickname or handle contains the trimmed, case-folded query; all of them for a
// blank query. Remarks and tags are not searched.
std::vector<FriendProfile> filteredContacts(const std::vector<FriendProfile>& friends, const std::string& query);
// The second line of a contact row: the remark, or "已添加".
std::string status(const FriendProfile& contact);
// A friend's avatar address made absolute: kept when it has a scheme, else taken as a path under
// the API base address (the account endpoint without "v1/rpc"). Blank gives the empty text.
std::string normalizedRemoteURL(const std::string& text, const std::string& authBaseURL);
// One friend of the server's list as the tab shows it.
FriendProfile contact(const FriendSummary& summary, const std::string& authBaseURL);

} // namespace contacts
} // namespace zuno
