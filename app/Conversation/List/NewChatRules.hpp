#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/List/NewChatFlow.hpp"
#include "core/Network/Api/SocialRecords.hpp"

namespace zuno {

// The new-chat sheet's pure rules.
namespace newChat {

// The fixed web invitation address: it carries no user id or token.
inline constexpr std::string_view inviteAddress = "https://zunora.app/invite/local";
inline constexpr std::string_view friendRequestGreeting = "你好，我想添加你为好友";

// Whether the confirm button is enabled: one contact for a direct chat; a non-blank name and two
// members or more for a discussion or group; never for the other flows.
bool canConfirm(NewChatFlow flow, const std::string& title, std::size_t selectedCount);

// A tap on a contact row: toggles it in a multiple-choice picker, selects only it otherwise.
std::set<std::int64_t> selectionAfterTap(std::set<std::int64_t> selected, std::int64_t id, bool multiple);

// The chosen contacts in the friend list's order, whatever the order they were tapped in.
std::vector<ChatParticipant> chosenMembers(const std::vector<ChatParticipant>& contacts, const std::set<std::int64_t>& selected);

// A found user as the candidate card shows them.
std::string candidateName(const UserSearchResult& user);
std::string candidateSubtitle(const UserSearchResult& user);
// Friends and users this sheet has sent a request to show "已发送" and a disabled button.
bool isCandidateMarked(const UserSearchResult& user, const std::set<std::int64_t>& sentRequestUserIDs);
std::string candidateActionTitle(bool marked);
// Whether a request's outcome marks the user as asked.
bool requestMarksUser(const std::string& kind);

// The system notice for a request's outcome key.
std::string friendRequestMessage(const std::string& kind);
// The text or code shown for a failed request.
std::string friendRequestErrorMessage(const std::exception& error);

// What the sheet's error line says for an error it keeps: a sentence for the codes of the friend
// search and the friend list; any other text is already one.
std::string errorSentence(const std::string& error);

// The user's own code: "zunora://user/<id>?id=user_<id>"; empty while no user is signed in.
std::string myQRCodePayload(std::int64_t currentUserID);

// What a scanned payload is, by its prefix (exact and case-sensitive).
enum class ScannedCodeKind { user, group, miniProgram, web, unknown };
ScannedCodeKind scannedCodeKind(std::string_view trimmedPayload);
// The id of a user code: the decimal number after the prefix, before any "?"; none otherwise.
std::optional<std::int64_t> parseUserID(std::string_view fromQRCode);

} // namespace newChat
} // namespace zuno
