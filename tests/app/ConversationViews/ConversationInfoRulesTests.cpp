/*
 * Checks the rules behind the chat information pages as plain function calls, with no store,
 * server or user interface. Most tests walk a table of inputs and literal results, and stream the
 * input into the failure text where several rows could fail alike. Lists are reduced to ids before
 * they are compared, so a wrong order or a repeated entry fails as surely as a missing one. The
 * search index is the exception to the stateless style: it remembers folded previews between
 * calls, so its tests keep one index alive across queries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/App/ContactsRules.hpp"
#include "app/Conversation/ConversationKind.hpp"
#include "app/Conversation/Info/ChatSearchIndex.hpp"
#include "app/Conversation/Info/ConversationInfoRules.hpp"
#include "platform/foundation/Unicode.hpp"

using namespace zuno;

namespace {

// The braces fill the fields by position, and the two flags sit side by side: swapping owner and
// admin would still compile. The fourth field stays empty.
ChatParticipant person(std::int64_t id, std::string nickname, std::string handle, bool owner = false, bool admin = false) {
    return ChatParticipant{id, std::move(nickname), std::move(handle), "", owner, admin};
}

std::vector<std::int64_t> ids(const std::vector<ChatParticipant>& people) {
    std::vector<std::int64_t> out;
    for (const auto& p : people) out.push_back(p.id);
    return out;
}

std::vector<std::int64_t> ids(const std::vector<ConversationSummary>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// Conversation and owner are fixed, so the rows of a search test differ in id, kind and text
// alone.
ChatMessage message(std::int64_t id, MessageKind kind, std::string text) {
    return ChatMessage{.id = id, .conversationID = 1, .kind = kind, .owner = MessageOwner::other, .text = std::move(text)};
}

} // namespace

// The expected ids follow the member list, not the quality of the match. "ab" reaches member 1
// through the nickname "ABBY" and member 2 through the handle "user_ab_2", since "Carl" does not
// contain it.
TEST(ConversationInfoRules, MemberFilterFoldsCaseKeepsOrderAndTrimsOnlyWhenAsked) {
    const std::vector<ChatParticipant> members{person(1, "ABBY", "user_1"), person(2, "Carl", "user_ab_2"),
                                               person(3, "Dora Lee", "user_3"), person(4, "eve", "user_4")};
    struct Case {
        const char* query;
        bool trim;
        std::vector<std::int64_t> expected;
    };
    const Case table[] = {
        {"", false, {1, 2, 3, 4}},
        {"ab", false, {1, 2}},            // nickname in capitals, or only the handle
        {"  aB  ", true, {1, 2}},         // trimmed around a mixed-case fragment
        {"  aB  ", false, {}},            // taken as typed, the spaces must be there
        {"   ", true, {1, 2, 3, 4}},      // a blank query keeps everyone on the group page
        {" ", false, {3}},                // a lone space finds only names with a space
        {"EVE", true, {4}},
        {"zz", true, {}},
    };
    for (const auto& c : table)
        EXPECT_EQ(ids(convinfo::filteredMembers(members, c.query, c.trim)), c.expected) << '"' << c.query << "\" trim=" << c.trim;
}

// A member without a badge still has a role text, so the badge is optional while the role is a
// plain string. Removal is a separate rule: the owner is protected even when someone else is
// looking (id 5 against 42), while an admin can be removed.
TEST(ConversationInfoRules, BadgesRolesAndTheRemoveControl) {
    struct Case {
        ChatParticipant member;
        std::optional<std::string> badge;
        std::string role;
        bool removable;
    };
    const std::int64_t me = 42;
    const Case table[] = {
        {person(5, "a", "", true, true), "群主", "群主", false},   // the owner badge wins
        {person(6, "b", "", false, true), "管理员", "管理员", true},
        {person(7, "c", ""), std::nullopt, "成员", true},
        {person(me, "我", ""), std::nullopt, "成员", false},        // nobody removes themselves
        {person(1, "user one", ""), std::nullopt, "成员", true},   // id 1 is an ordinary user
    };
    for (const auto& c : table) {
        EXPECT_EQ(convinfo::roleBadge(c.member), c.badge) << c.member.id;
        EXPECT_EQ(convinfo::roleText(c.member), c.role) << c.member.id;
        EXPECT_EQ(convinfo::showsRemoveControl(c.member, me), c.removable) << c.member.id;
    }
}

TEST(ConversationInfoRules, InviteCandidatesLeaveOutMembersAndKeepTheFriendsOrder) {
    const std::vector<ChatParticipant> friends{person(9, "i", ""), person(3, "c", ""), person(5, "e", ""), person(7, "g", "")};
    const std::vector<ChatParticipant> members{person(3, "c", ""), person(1, "me", "")};
    // Taking member 3 out of 9, 3, 5, 7 leaves 9, 5, 7. Member 1 is not a friend and changes
    // nothing.
    EXPECT_EQ(ids(convinfo::availableInviteCandidates(friends, members)), (std::vector<std::int64_t>{9, 5, 7}));
    // The choice is given as 7, 9, 42 but comes back as 9, 7: the friends list sets the order, and
    // 42 drops out because no friend has that id.
    EXPECT_EQ(ids(convinfo::chosenInvitees(friends, {7, 9, 42})), (std::vector<std::int64_t>{9, 7}));
    EXPECT_TRUE(convinfo::chosenInvitees(friends, {}).empty());
}

TEST(ConversationInfoRules, GroupPageTitleAndSubtitleFollowTheKind) {
    struct Case {
        ConversationKind kind;
        std::size_t members;
        const char* title;
        const char* subtitle;
    };
    // The direct row shows that the title has just two forms, with everything but a discussion
    // taking the group one, while the subtitle has its own word for each of these kinds. A count
    // of 0 is printed like any other.
    const Case table[] = {
        {ConversationKind::group, 3, "群资料", "群聊 · 3 位成员"},
        {ConversationKind::discussion, 0, "讨论资料", "快速讨论 · 0 位成员"},
        {ConversationKind::direct, 2, "群资料", "私聊 · 2 位成员"},
    };
    for (const auto& c : table) {
        // The group flag is the same in every case, so differences in the result come from the
        // kind and the count.
        ConversationSummary row{.id = 1, .kind = c.kind, .title = "t", .isGroup = true};
        EXPECT_EQ(convinfo::groupInfoTitle(row), c.title);
        EXPECT_EQ(convinfo::groupInfoSubtitle(row, c.members), c.subtitle);
    }
}

TEST(ConversationInfoRules, AvatarAddressesKeepAnySchemeAndResolvePathsUnderTheApiBase) {
    const std::string base = "https://api.example.test/v1/rpc";
    struct Case {
        const char* input;
        const char* expected;
    };
    // Surrounding white space goes first, so a blank input ends up empty instead of becoming the
    // bare base address. A path keeps just the scheme and host of the base: "/v1/rpc" disappears.
    // The leading slash is optional and a trailing one is removed, so the last two rows give the
    // same address.
    const Case table[] = {
        {"", ""},
        {"   \n", ""},
        {" https://cdn.example.test/a.png ", "https://cdn.example.test/a.png"},
        {"ftp://files.example.test/a.png", "ftp://files.example.test/a.png"},  // kept; the loader refuses it
        {"/avatars/7.png", "https://api.example.test/avatars/7.png"},
        {"avatars/7.png/", "https://api.example.test/avatars/7.png"},
    };
    for (const auto& c : table) EXPECT_EQ(contacts::normalizedRemoteURL(c.input, base), c.expected) << '"' << c.input << '"';
}

TEST(ConversationInfoRules, ForwardCandidatesTitleAndOrder) {
    const std::vector<ConversationSummary> list{{.id = -1, .kind = ConversationKind::system}, {.id = 10, .kind = ConversationKind::direct},
                                                {.id = 20, .kind = ConversationKind::group}, {.id = 30, .kind = ConversationKind::discussion},
                                                {.id = 20, .kind = ConversationKind::group}};
    // The group listed twice is offered, and so forwarded to, once.
    const auto candidates = convinfo::forwardCandidates(list);
    // Five rows become three: the system row with id -1 falls out, and the second 20 is dropped
    // while the first keeps its place.
    EXPECT_EQ(ids(candidates), (std::vector<std::int64_t>{10, 20, 30}));
    // Ticked as 30, 10, 20: handed over in list order; an id that left the list is dropped.
    EXPECT_EQ(ids(convinfo::selectedInListOrder(candidates, {30, 10, 20, 99})), (std::vector<std::int64_t>{10, 20, 30}));
    struct Case {
        std::size_t count;
        const char* title;
    };
    for (const auto& c : {Case{0, "转发"}, Case{1, "转发给 1 个聊天"}, Case{3, "转发给 3 个聊天"}})
        EXPECT_EQ(convinfo::forwardTitle(c.count), c.title);
}

// Results are positions in the message vector, not message ids, so message 1 is reported as 0. The
// search runs over the preview, which is why a photo with empty text is found by its tag and "[文件]
// rep" can match across the tag and the start of the file name.
TEST(ChatSearchIndex, MatchesPreviewsIgnoringCaseAsTyped) {
    const std::vector<ChatMessage> messages{
        message(1, MessageKind::text, "hello WORLD"), message(2, MessageKind::photo, ""),
        message(3, MessageKind::document, "Report.pdf"), message(4, MessageKind::burnAfterRead, "secret"),
        message(5, MessageKind::text, "nospace"),         message(6, MessageKind::location, "")};
    struct Case {
        const char* query;
        std::vector<std::size_t> expected;
    };
    const Case table[] = {
        {"", {0, 1, 2, 3, 4, 5}},
        {"world", {0}},
        {"HELLO", {0}},
        {"图片", {1}},
        {"[文件] rep", {2}},
        {"secret", {}},        // a burn-after-read message is found only by its tag
        {"阅后即焚", {3}},
        {" ", {0, 2}},         // a lone space is not trimmed away ("[文件] Report.pdf")
        {"位置", {5}},
    };
    ChatSearchIndex index;
    for (const auto& c : table) EXPECT_EQ(index.matches(messages, c.query), c.expected) << '"' << c.query << '"';
}

TEST(ChatSearchIndex, FoldsEachPreviewOnceUntilTheMessageChanges) {
    std::vector<ChatMessage> messages{message(1, MessageKind::text, "Alpha"), message(2, MessageKind::text, "Beta")};
    ChatSearchIndex index;
    // Four queries over two messages make eight comparisons but two folds: the first keystroke
    // prepares both previews and the later ones reuse them.
    for (const char* keystroke : {"a", "al", "alp", "alph"}) index.matches(messages, keystroke);
    EXPECT_EQ(index.foldCount(), 2u);
    // Editing one message costs one more fold, from 2 to 3, because the untouched message keeps
    // its folded preview.
    messages[1].text = "Alphabet";
    EXPECT_EQ(index.matches(messages, "alph"), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(index.foldCount(), 3u);
    // Comparing the text alone would miss this change and still find "alpha" at position 0. The
    // kind has to count as well, because it decides the preview.
    messages[0].kind = MessageKind::photo;  // same text, other preview
    EXPECT_EQ(index.matches(messages, "alph"), (std::vector<std::size_t>{1}));
}
