// Groups, discussions and direct chats: what is kept on this device, the notices, and the server
// answers the fake world cannot be made to give.
#include <gtest/gtest.h>

#include "app/Conversation/ContactChatStarter.hpp"
#include "app/Conversation/DirectChatStartError.hpp"
#include "app/Conversation/Store/GroupActionFailure.hpp"
#include "app/Me/MeModels.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

namespace zuno {
namespace {

using namespace convtest;

// The user name is derived from the id, so member(2, "B") is {2, "B", "user_2"}. The fields not
// given here, avatar, owner mark and administrator mark, keep their defaults. Members read from
// the fake server are expected with the same "user_<id>" pattern, which lets the lists compare
// equal.
ChatParticipant member(std::int64_t id, std::string nickname) {
    return ChatParticipant{id, std::move(nickname), "user_" + std::to_string(id)};
}

// GoogleTest builds a new fixture for each test, so calls recorded and failures scripted in one
// test never reach the next. A test chooses its situation through makeStore: without arguments the
// store has no client, and with the server as third argument its requests go to the script.
class ConversationStoreGroups : public ::testing::Test, public StoreFixture {
protected:
    // Shared because the store and ContactChatStarter are handed the same object. The test keeps
    // its own handle to script answers before a call and to read the recorded calls after it.
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();

    // Keeps the order of visibleMessages and drops what people wrote, so back() on the result is
    // the lowest notice in the chat even when a text stands below it. A chat without notices gives
    // an empty vector, on which back() must not be called.
    std::vector<std::string> noticeTexts(const ConversationStore& store, std::int64_t conversation) {
        std::vector<std::string> out;
        for (const auto& m : store.visibleMessages(conversation))
            if (m.kind == MessageKind::system) out.push_back(m.text);
        return out;
    }
};

TEST_F(ConversationStoreGroups, LocalGroupsAndDiscussionsHoldTheCreatorOnceAndANotice) {
    // An empty vector is not the same as no argument: it gives a list without even the system
    // conversation, which makeStore() would otherwise put there.
    auto store = makeStore(std::vector<ConversationSummary>{});
    // Refused silently: a blank title or fewer than two others.
    EXPECT_FALSE(store->createGroup("   ", {member(2, "B"), member(3, "C")}));
    EXPECT_FALSE(store->createDiscussion("Trip", {member(2, "B")}));
    EXPECT_TRUE(store->conversations().empty());

    // Nobody is attached yet, so the creator gets id 1. Three entries go in and two members come
    // out: the creator takes the place of "me again", and the first entry with id 2 wins over "B
    // twin". The blanks around the title are trimmed.
    auto discussion = store->createDiscussion(" 吃什么 ", {member(2, "B"), member(2, "B twin"), member(1, "me again")});
    ASSERT_TRUE(discussion);
    EXPECT_EQ(discussion->id, 101) << "an empty list starts at 101";
    EXPECT_EQ(discussion->title, "吃什么");
    EXPECT_TRUE(discussion->isGroup);
    // The key does not come from the title: the discussion called "Chat" in a later test gets the
    // same one.
    EXPECT_EQ(discussion->avatarKey, "discussion:food");
    EXPECT_EQ(discussion->preview, "快速讨论已创建");
    const auto& members = store->groupMembers().at(101);
    ASSERT_EQ(members.size(), 2u) << "the creator (id 1 without a known user) wins over a member with its id";
    // The fields are id, nickname, user name, avatar, owner mark and administrator mark. The
    // creator comes first and is the owner, not an administrator.
    EXPECT_EQ(members[0], (ChatParticipant{1, "我", "user_1", "", true, false}));
    EXPECT_EQ(members[1].nickname, "B");
    EXPECT_EQ(discussion->memberCount, 2);
    EXPECT_EQ(noticeTexts(*store, 101), std::vector<std::string>{"你创建了快速讨论"});

    // Attaching without a client still names the current user, so the next group is created by 42
    // instead of the fallback id 1.
    store->attach(nullptr, 42, nullptr);
    auto group = store->createGroup("Team", {member(2, "B"), member(3, "C")});
    ASSERT_TRUE(group);
    // The discussion above took 101, so the next free id is 102.
    EXPECT_EQ(group->id, 102);
    EXPECT_EQ(group->avatarKey, "group:work");
    EXPECT_EQ(store->groupMembers().at(102)[0].id, 42);
    EXPECT_EQ(noticeTexts(*store, 102), std::vector<std::string>{"你创建了群聊"});

    // With only the system conversation the next id is 0.
    auto withSystem = makeStore();
    // The system conversation has id -1, and one above it is 0. An id of 0 is therefore a valid
    // conversation here and must not be read as "none".
    EXPECT_EQ(withSystem->createGroup("G", {member(2, "B"), member(3, "C")})->id, 0);
}

// A notice this device writes into a chat stands where it was written among the server's
// messages, and the chat's preview is its newest message; only one's own rows still going out
// come after everything.
TEST_F(ConversationStoreGroups, ANoticeStandsWhereItWasWrittenAmongTheServersMessages) {
    auto store = makeStore(std::vector<ConversationSummary>{});
    const auto id = store->createGroup("Team", {member(2, "B"), member(3, "C")})->id;
    store->openConversation(id);
    // Delivers one message the way a read of the local model does, with no conversation rows in
    // the delta. The sender is set to 2 because that is a member of the group, so the row counts
    // as somebody else's message.
    auto arrives = [&](std::int64_t messageID, const std::string& text) {
        auto row = textRow(messageID, id, text);
        row.senderID = 2;
        store->applyReadModelDelta(ReadModelDelta{.messages = {row}});
    };

    arrives(10, "早");
    EXPECT_EQ(texts(store->visibleMessages(id)), (std::vector<std::string>{"你创建了群聊", "早"}));
    EXPECT_EQ(findConversation(*store, id)->preview, "早");

    // The order of these four calls is the point. The removal notice is written after message 10
    // and before 20, so it must stay between them. Message 5 arrives last but has the lowest id,
    // so it goes in front of 10, yet behind the creation notice. The text still going out is
    // written before 20 arrives and ends up below it all the same.
    store->removeMember(3, id);
    store->sendTextOnDevice("待发", id);
    arrives(20, "晚");
    arrives(5, "更早");
    EXPECT_EQ(texts(store->visibleMessages(id)),
              (std::vector<std::string>{"你创建了群聊", "更早", "早", "已移除 C（仅本机）", "晚", "待发"}));
    // The whole list keeps the same order, read in one piece or one chat at a time.
    std::vector<std::string> all;
    // messages() holds every chat's rows, so this filter checks that the global order agrees with
    // the order of the single chat.
    for (const auto& m : store->messages())
        if (m.conversationID == id) all.push_back(m.text);
    EXPECT_EQ(all, texts(store->visibleMessages(id)));
}

TEST_F(ConversationStoreGroups, MembershipAndSettingsStayOnTheDeviceWithTheirNotices) {
    // The first two arguments stand for the conversations and the messages. Leaving them out gives
    // the default content, system conversation included, while the third connects the scripted
    // server.
    auto store = makeStore(std::nullopt, std::nullopt, server);
    store->attach(server, 42, nullptr);
    // The creator 42 is added in front, so the list is 42, 1, 2, 3. The index checks further down
    // rely on that order.
    const auto id = store->createGroup("Team", {member(1, "One"), member(2, "Two"), member(3, "Three")})->id;

    store->removeMember(42, id);
    EXPECT_EQ(store->groupMembers().at(id).size(), 4u) << "the user's own entry is never removed";
    store->removeMember(1, id);
    EXPECT_EQ(store->groupMembers().at(id).size(), 3u);
    // Nobody has id 99, so the count stays at 3, but a notice is still written, with the general
    // word 成员 in place of a name. The list of notices below expects it.
    store->removeMember(99, id);
    EXPECT_EQ(findConversation(*store, id)->memberCount, 3);

    store->setMemberAdmin(42, id, true); // the owner: nothing
    store->setMemberAdmin(2, id, true);
    store->setMemberAdmin(2, id, false);
    store->transferGroupOwner(3, id);
    // 404 is not a member, so ownership stays with 3 and no notice is written, unlike the removal
    // of an unknown id above.
    store->transferGroupOwner(404, id);
    // After the removal of 1 the list is 42, 2, 3, so index 0 is the former owner and index 2 the
    // new one.
    const auto& members = store->groupMembers().at(id);
    EXPECT_FALSE(members[0].isOwner);
    EXPECT_TRUE(members[2].isOwner);
    EXPECT_FALSE(members[2].isAdmin);

    // An empty announcement is accepted and still posts its notice, with nothing between the colon
    // and the device mark.
    store->updateGroupAnnouncement("", id);
    store->setGroupPermission(ConversationPermissionKey::muteAll, true, id);
    // Only muteAll was changed, yet the map has six entries: the group's defaults are written out
    // together with the change. Reading a switch later gives the stored value, as joinApproval
    // shows.
    EXPECT_EQ(store->groupPermissions().at(id).size(), 6u) << "the first change stores every switch";
    EXPECT_TRUE(store->groupPermission(id, ConversationPermissionKey::muteAll));
    EXPECT_TRUE(store->groupPermission(id, ConversationPermissionKey::joinApproval));
    EXPECT_TRUE(store->groupPermission(555, ConversationPermissionKey::memberInvite)) << "defaults for an unknown group";
    store->updateGroupNickname("老大", id);
    EXPECT_EQ(store->groupNicknames().at(id), "老大");

    // Each notice of a change no server call carries says it is this device's own.
    EXPECT_EQ(noticeTexts(*store, id),
              (std::vector<std::string>{"你创建了群聊", "已移除 One（仅本机）", "已移除 成员（仅本机）", "已将 Two 设为管理员（仅本机）",
                                        "已取消 Two 的管理员（仅本机）", "群主已转让给 Three（仅本机）", "群公告已更新：（仅本机）"}));
    EXPECT_EQ(findConversation(*store, id)->preview, "群公告已更新：（仅本机）");

    // Converting works on discussions only; the history stays.
    const auto discussion = store->createDiscussion("Chat", {member(1, "One"), member(2, "Two")})->id;
    // This one is a group already, so the call changes nothing.
    store->convertDiscussionToGroup(id);
    EXPECT_EQ(findConversation(*store, id)->kind, ConversationKind::group);
    store->convertDiscussionToGroup(discussion);
    EXPECT_EQ(findConversation(*store, discussion)->kind, ConversationKind::group);
    // Converting changes the kind and the preview but keeps the avatar key, so a "discussion:" key
    // does not prove that a row is still a discussion.
    EXPECT_EQ(findConversation(*store, discussion)->avatarKey, "discussion:food");
    EXPECT_EQ(findConversation(*store, discussion)->preview, "快速讨论已转为群聊，历史消息已保留。");

    store->clearMessages(id);
    EXPECT_TRUE(store->visibleMessages(id).empty());
    // The double negative means that at least one row of this chat is still in the whole list.
    // Clearing hides rows from visibleMessages rather than emptying messages(), so code that walks
    // the whole list must not take it for what the chat shows.
    EXPECT_FALSE(std::none_of(store->messages().begin(), store->messages().end(), [&](const auto& m) { return m.conversationID == id; }));
    EXPECT_EQ(findConversation(*store, id)->preview, "聊天记录已清空");
    // The removal notices could be found by this word before. Clearing has to take them out of the
    // text index as well, or a search would lead into an empty chat.
    EXPECT_TRUE(store->fts().search("已移除").empty());
    EXPECT_TRUE(store->resourceItems(id, ConversationStore::ResourceKind::media).empty()) << "a cleared chat lists nothing";
    // The server is attached throughout this test, so zero calls means that the methods themselves
    // keep the changes local, not that a client was lacking.
    EXPECT_EQ(server->calls.size(), 0u) << "none of this reaches the server";
}

TEST_F(ConversationStoreGroups, AGroupReadFromTheServerBeforeItsCreateAnswersIsListedOnce) {
    auto store = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2)}, std::nullopt, server);
    store->attach(server, 42, nullptr);
    // The row as the local read model gives it: it holds no member count, so it has the default.
    auto readModelRow = [&](std::int64_t id, std::string preview) {
        return ConversationSummary{.id = id, .kind = ConversationKind::group, .title = "Team", .preview = std::move(preview),
                                   .unreadCount = 1, .isGroup = true, .lastMessageAt = Date(1), .avatarKey = "group:work"};
    };
    // The hook runs while the create call is still waiting for its answer. The read model thus
    // inserts the row first, and createGroupOnServer then comes back with an id the list already
    // holds. It has to complete that row instead of adding a second one.
    server->beforeGroupAnswer = [&](std::int64_t id) {
        ReadModelDelta pushed;
        pushed.conversations.push_back(readModelRow(id, "pushed"));
        store->applyReadModelDelta(std::move(pushed));
    };
    const auto group = run(store->createGroupOnServer("Team", {member(2, "B"), member(3, "C")}));
    ASSERT_TRUE(group);
    const auto id = group->id;
    EXPECT_EQ(std::count_if(store->conversations().begin(), store->conversations().end(),
                            [&](const ConversationSummary& c) { return c.id == id; }),
              1);
    const auto* row = findConversation(*store, id);
    ASSERT_NE(row, nullptr);
    // The creator 42 plus members 2 and 3. The pushed row had only the default count, so this
    // number comes from the create call, while the unread count of 1 comes from the pushed row.
    EXPECT_EQ(row->memberCount, 3);
    EXPECT_EQ(row->unreadCount, 1) << "the server's row keeps what it knows";
    EXPECT_EQ(store->groupMembers().at(id).size(), 3u);

    // A later read (a message's summary) changes what moves, not the count it cannot know.
    ReadModelDelta later;
    later.conversations.push_back(readModelRow(id, "hello"));
    later.conversations.push_back(directRow(7, "Bob", 2));
    store->applyReadModelDelta(std::move(later));
    EXPECT_EQ(findConversation(*store, id)->memberCount, 3);
    EXPECT_EQ(findConversation(*store, id)->preview, "hello");
    // A reload swaps the whole list, so the count has to be carried over by id from the row that
    // was there before. The preview does change.
    store->replaceReadModel({readModelRow(id, "reloaded"), directRow(7, "Bob", 2)}, {});
    EXPECT_EQ(findConversation(*store, id)->memberCount, 3) << "nor does a reload of the read model";

    // The server's counts: multi-person rows only, unnamed rows untouched.
    store->updateMemberCounts({{id, 4}, {7, 9}});
    EXPECT_EQ(findConversation(*store, id)->memberCount, 4);
    EXPECT_EQ(findConversation(*store, 7)->memberCount, 2);
    // A new row from the server's list takes the list's count.
    auto listed = readModelRow(id, "listed");
    // The same kind of row as in the reload above, but it comes through replaceConversations. That
    // list does know the count, so here 5 replaces 4.
    listed.memberCount = 5;
    store->replaceConversations({listed});
    EXPECT_EQ(findConversation(*store, id)->memberCount, 5);
}

TEST_F(ConversationStoreGroups, ServerGroupsPostTheNoticesOfTheirOutcome) {
    // Without a client: the notice comes first, whatever the input.
    auto alone = makeStore();
    // The missing client is checked before the input, so even a blank title with no members gets
    // the notice. It goes to the system conversation, as there is no group to put it in, and marks
    // it unread.
    EXPECT_FALSE(run(alone->createGroupOnServer("", {})));
    EXPECT_EQ(alone->visibleMessages(-1).back().text, "群聊服务不可用，未创建群聊。");
    EXPECT_EQ(alone->conversations()[0].unreadCount, 1);
    alone->replaceConversations({ConversationSummary{.id = 5, .kind = ConversationKind::group, .title = "G", .preview = "",
                                                     .isGroup = true, .lastMessageAt = Date(1), .avatarKey = "group:work"}});
    // This time a group exists, so the notice goes into its own chat. It appears even though the
    // list of invitees is empty.
    run(alone->inviteMembersOnServer({}, 5));
    EXPECT_EQ(alone->visibleMessages(5).back().text, "群成员服务不可用。");

    auto store = makeStore(std::nullopt, std::nullopt, server);
    store->attach(server, 42, nullptr);
    EXPECT_FALSE(run(store->createGroupOnServer(" ", {member(2, "B"), member(3, "C")})));
    EXPECT_FALSE(run(store->createGroupOnServer("G", {member(2, "B")})));
    EXPECT_EQ(server->calls.size(), 0u) << "refused input sends nothing";

    // Failures are keyed by the name of the call and stay in force until they are cleared, so one
    // entry can fail several calls in a row.
    server->failures.emplace("createGroup", ZunoError::network("down"));
    EXPECT_FALSE(run(store->createGroupOnServer("G", {member(2, "B"), member(3, "C")})));
    EXPECT_EQ(store->visibleMessages(-1).back().text, "群聊创建失败，请稍后重试。");
    // Only the system conversation is left: a failed create leaves no half-made group behind.
    EXPECT_EQ(store->conversations().size(), 1u);
    server->failures.clear();

    // Member 2 is given twice. The ids sent are 42, 2 and 3, which is the 3 in the recorded call.
    auto group = run(store->createGroupOnServer("Team", {member(2, "B"), member(3, "C"), member(2, "B")}));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->id, server->groupID);
    EXPECT_EQ(server->calls.back(), (ScriptedServer::Call{"createGroup", 3, 0, "Team"})) << "each id once, the creator included";

    // Only user 5 is refused. Each invitee is asked for separately, so the refusal in the middle
    // does not stop 6 from being invited.
    server->failingUsers = {5};
    run(store->inviteMembersOnServer({member(4, "D"), member(5, "E"), member(6, "F")}, group->id));
    std::vector<std::int64_t> invited;
    // The recorded calls cover the whole test, hence the filter by name. For addGroupMember the
    // field b holds the invited user.
    for (const auto& c : server->calls)
        if (c.name == "addGroupMember") invited.push_back(c.b);
    EXPECT_EQ(invited, (std::vector<std::int64_t>{4, 5, 6}));
    EXPECT_EQ(noticeTexts(*store, group->id).back(), "邀请 E 失败。");
    const auto& members = store->groupMembers().at(group->id);
    // The two who were accepted are appended in the order of the invitation, and 5 is left out.
    // The count is the three from the creation plus these two, so 5.
    EXPECT_EQ(members[members.size() - 2].id, 4);
    EXPECT_EQ(members.back().id, 6);
    EXPECT_EQ(findConversation(*store, group->id)->memberCount, 5);

    // Inviting into a row that is not a group still asks the server but changes nothing here.
    store->replaceConversations({directRow(77, "Bob", 2)});
    run(store->inviteMembersOnServer({member(8, "H")}, 77));
    EXPECT_EQ(server->calls.back(), (ScriptedServer::Call{"addGroupMember", 77, 8, ""}));
    EXPECT_FALSE(store->groupMembers().contains(77));

    // A discussion is dissolved and left on the device; a group through the server, and only when it agrees.
    const auto discussion = store->createDiscussion("D", {member(2, "B"), member(3, "C")})->id;
    // Made on the device only, but its kind is group, and that is enough to send leaving and
    // dissolving to the server. The discussion beside it, also made here, is handled without a
    // call.
    const auto team = store->createGroup("Team2", {member(2, "B"), member(3, "C")})->id;
    run(store->leaveGroup(discussion));
    EXPECT_TRUE(store->leftGroupIDs().contains(discussion));
    EXPECT_EQ(findConversation(*store, discussion)->preview, "你已退出群聊");
    // The discussion had 42, 2 and 3; leaving it takes the user off the count.
    EXPECT_EQ(findConversation(*store, discussion)->memberCount, 2);
    // Counts run over the whole test, so the dissolving below is measured against this number and
    // not against zero.
    const auto groupCalls = server->count("leaveGroup") + server->count("deleteGroup");
    run(store->dissolveGroup(discussion));
    EXPECT_EQ(findConversation(*store, discussion), nullptr);
    EXPECT_EQ(server->count("leaveGroup") + server->count("deleteGroup"), groupCalls);

    server->failures.emplace("leaveGroup", ZunoError::server(403, "group.leave.notSender"));
    // The server has to agree before anything changes here. After the refusal the team is not
    // marked as left, and the reason is posted in its own chat.
    run(store->leaveGroup(team));
    EXPECT_FALSE(store->leftGroupIDs().contains(team));
    EXPECT_EQ(noticeTexts(*store, team).back(), "退出群聊失败：你已不在此群聊中。");
    server->failures.emplace("deleteGroup", ZunoError::network("down"));
    run(store->dissolveGroup(team));
    EXPECT_NE(findConversation(*store, team), nullptr);
    EXPECT_EQ(noticeTexts(*store, team).back(), "解散群聊失败，请稍后重试。");
    // The farewell goes to the system conversation only once the server has agreed, because the
    // group's own chat is gone by then. A failure is posted in the group, which still exists.
    EXPECT_NE(store->visibleMessages(-1).back().text, "你已解散「Team2」。");
    server->failures.clear();
    run(store->dissolveGroup(team));
    EXPECT_EQ(findConversation(*store, team), nullptr);
    EXPECT_EQ(store->visibleMessages(-1).back().text, "你已解散「Team2」。");
}

// The server knows no discussion of its own: a row it lists as one is a conversation there, and is
// left there; the user must not stay a member on the server while the phone shows them gone.
TEST_F(ConversationStoreGroups, ADiscussionTheServerListsIsLeftOnTheServer) {
    auto store = makeStore(std::nullopt, std::nullopt, server);
    store->attach(server, 42, nullptr);
    // The kind is discussion, but the row comes in through the server's list and not through
    // createDiscussion. This origin, not the kind alone, decides that leaving needs a call.
    store->replaceConversations({ConversationSummary{.id = 900, .kind = ConversationKind::discussion, .title = "吃什么",
                                                     .preview = "", .isGroup = true, .memberCount = 3,
                                                     .lastMessageAt = Date(1), .avatarKey = "group:work"}});
    server->failures.emplace("leaveGroup", ZunoError::network("down"));
    run(store->leaveGroup(900));
    // The call went out and failed. The user is therefore not marked as left, and the same request
    // can be made again.
    EXPECT_EQ(server->count("leaveGroup"), 1);
    EXPECT_FALSE(store->leftGroupIDs().contains(900)) << "not left while the server did not let the user go";
    EXPECT_EQ(noticeTexts(*store, 900).back(), "退出群聊失败，请稍后重试。");
    server->failures.clear();
    run(store->leaveGroup(900));
    EXPECT_EQ(server->count("leaveGroup"), 2);
    EXPECT_TRUE(store->leftGroupIDs().contains(900));
    EXPECT_EQ(findConversation(*store, 900)->preview, "你已退出群聊");
    // No member list was read for this row, so the count of 3 given by the list is lowered by one.
    EXPECT_EQ(findConversation(*store, 900)->memberCount, 2);
    // A server list without it (a server that drops the one who left) keeps the row, as it was.
    store->replaceConversations({});
    ASSERT_NE(findConversation(*store, 900), nullptr);
    EXPECT_EQ(findConversation(*store, 900)->preview, "你已退出群聊");
    // Its history, where the server refuses it, is no fault of the connection.
    server->failures.emplace("pullHistory", ZunoError::server(403, "conv.notMember"));
    // Set to online first so that a change would show: a 403 is an answer from a reachable server
    // and must not put the connection state down as broken.
    store->setConnectionState(ChatConnectionState::online());
    run(store->fetchHistory(900));
    EXPECT_TRUE(store->connectionState().is<ChatConnectionState::Online>());
    // Nothing more goes out of it, a read mark neither.
    run(store->markRead(900, 5));
    EXPECT_EQ(server->count("markRead"), 0u);
}

// A discussion the server lists is a conversation of several people there: its members are read
// like a group's, and only they are believed; one made on this device alone asks the server nothing.
TEST_F(ConversationStoreGroups, ADiscussionTheServerListsHasItsMembersReadLikeAGroups) {
    auto store = makeStore(std::nullopt, std::nullopt, server);
    store->attach(server, 42, nullptr);
    store->replaceConversations({ConversationSummary{.id = 900, .kind = ConversationKind::discussion, .title = "吃什么",
                                                     .preview = "", .isGroup = true, .memberCount = 2,
                                                     .lastMessageAt = Date(1), .avatarKey = "group:work"}});
    // Member 44 belongs to this local discussion only, not to 900. The last check depends on that.
    const auto local = store->createDiscussion("本机讨论", {member(43, "B"), member(44, "C")});
    ASSERT_TRUE(local);
    server->groupMembers[900] = {GroupMemberSummary{42, "A", "", true}, GroupMemberSummary{43, "B", "", false}};
    auto from = [](std::int64_t id, std::int64_t sender, std::string text) {
        auto row = textRow(id, 900, std::move(text), MessageOwner::other, MessageStatus::delivered, id);
        row.senderID = sender;
        return row;
    };
    // Two refreshes but one expected call. The first covers the rows the server lists, which is
    // 900 alone. The second names the local discussion outright and still sends nothing.
    run(store->refreshAllGroupMembers());
    run(store->refreshGroupMembers(local->id));
    EXPECT_EQ(server->calls, (std::vector<ScriptedServer::Call>{{"listGroupMembers", 900, 0, ""}}));
    // The server's list for 900 holds 42 and 43. The text from 43 is shown and the one from 44 is
    // dropped, so the members must have been read before the replay for this filter to work.
    store->applyReplay({from(901, 43, "成员说的"), from(902, 44, "外人说的")});
    EXPECT_EQ(texts(store->visibleMessages(900)), std::vector<std::string>{"成员说的"});
}

// Checks withDeviceChanges on its own, without a store: the server's list and the changes made
// here go in, and the list to show comes out. The store tests cover the same rule across real
// reads.
TEST(GroupMemberChanges, TheDevicesChangesLieOnTopOfTheServersList) {
    const std::vector<ChatParticipant> server{{1, "One", "user_1", "", true, false},
                                              {2, "Two", "user_2", "", false, false},
                                              {3, "Three", "user_3", "", false, false}};
    struct Case {
        const char* what;
        GroupMemberChanges changes;
        std::vector<std::int64_t> ids;
        std::int64_t owner;
        std::vector<std::int64_t> admins;
    };
    // Removed here, administrator marks set here, ownership moved here.
    auto changes = [](std::set<std::int64_t> removed, std::map<std::int64_t, bool> admin, std::optional<std::int64_t> owner) {
        return GroupMemberChanges{std::move(removed), std::move(admin), owner};
    };
    // Removal is applied along with the other two changes, and that settles the odd cases. With 3
    // both removed and named owner, nobody shown could carry the mark, so it stays with 1, the
    // server's owner. With 3 both administrator and new owner, the owner mark wins and the list of
    // administrators is empty.
    const std::vector<Case> cases{
        {"nothing changed here", changes({}, {}, {}), {1, 2, 3}, 1, {}},
        {"a member removed here stays out", changes({2}, {}, {}), {1, 3}, 1, {}},
        {"administrators as set here; the owner is never one", changes({}, {{1, true}, {3, true}}, {}), {1, 2, 3}, 1, {3}},
        {"ownership moved here; the new owner is no administrator", changes({}, {{3, true}}, 3), {1, 2, 3}, 3, {}},
        {"ownership moved to someone the server no longer lists", changes({3}, {}, 3), {1, 2}, 1, {}},
        {"a removed member of the device's own list is not the server's", changes({9}, {}, {}), {1, 2, 3}, 1, {}},
    };
    for (const auto& c : cases) {
        const auto shown = withDeviceChanges(server, c.changes);
        std::vector<std::int64_t> ids, admins;
        // No member has id 0, so a result in which nobody is marked owner fails the comparison
        // below.
        std::int64_t owner = 0;
        for (const auto& m : shown) {
            ids.push_back(m.id);
            if (m.isOwner) owner = m.id;
            if (m.isAdmin) admins.push_back(m.id);
        }
        EXPECT_EQ(ids, c.ids) << c.what;
        EXPECT_EQ(owner, c.owner) << c.what;
        EXPECT_EQ(admins, c.admins) << c.what;
    }
}

TEST_F(ConversationStoreGroups, MembersComeFromTheServerWithThisDevicesChangesOnTop) {
    auto store = makeStore(std::nullopt, std::nullopt, server);
    store->attach(server, 42, nullptr);
    // An empty avatar must stay empty. With the prefix added it would look like a real picture,
    // and member 42 would not match the expected list.
    store->setAvatarAddressResolver([](const std::string& a) { return a.empty() ? a : "http://api.test" + a; });
    auto serverRow = [](std::int64_t id, std::int64_t count) {
        return ConversationSummary{.id = id, .kind = ConversationKind::group, .title = "G" + std::to_string(id), .preview = "",
                                   .isGroup = true, .memberCount = count, .lastMessageAt = Date(1), .avatarKey = "group:work"};
    };
    // Both rows claim three members, but only group 9 gets a scripted list. Group 12 stands for
    // one whose members cannot be read.
    store->replaceConversations({serverRow(9, 3), serverRow(12, 3)});
    // User 8 is known here under another nickname and avatar than the server's "Bob". Both must
    // win over the server's values when the members of group 9 are read.
    store->updateDirectProfiles({ChatParticipant{8, "老鲍", "user_8", "http://friend/8.png"}});
    server->groupMembers[9] = {{42, "Me", "", false}, {7, "Alice", "/avatars/7.jpg", true}, {8, "Bob", "/avatars/8.jpg", false}};

    run(store->refreshAllGroupMembers());
    const std::vector<ChatParticipant> listed{{42, "Me", "user_42", "", false, false},
                                              {7, "Alice", "user_7", "http://api.test/avatars/7.jpg", true, false},
                                              {8, "老鲍", "user_8", "http://friend/8.png", false, false}};
    EXPECT_EQ(store->groupMembers().at(9), listed) << "the server's order and owner; a friend under the name and avatar known here";
    EXPECT_EQ(store->serverGroupMembers().at(9), listed);
    EXPECT_EQ(findConversation(*store, 9)->memberCount, 3);
    EXPECT_FALSE(store->groupMembers().contains(12)) << "a group the server does not list keeps what is known: nothing";

    // Changes no server call carries stay on this device, over every later read.
    store->removeMember(8, 9);
    store->transferGroupOwner(42, 9);
    server->groupMembers[9].push_back({10, "Carol", "", false});
    run(store->refreshGroupMembers(9));
    std::vector<std::int64_t> shown;
    for (const auto& m : store->groupMembers().at(9)) shown.push_back(m.id);
    EXPECT_EQ(shown, (std::vector<std::int64_t>{42, 7, 10}));
    EXPECT_TRUE(store->groupMembers().at(9)[0].isOwner);
    EXPECT_FALSE(store->groupMembers().at(9)[1].isOwner);
    // serverGroupMembers keeps the server's own view next to the shown one: 8 is still in it and 7
    // is still its owner. Code that decides whose messages to accept needs this list, not the
    // shown one.
    EXPECT_EQ(store->serverGroupMembers().at(9).size(), 4u) << "the server still delivers to the one removed here";
    EXPECT_TRUE(store->serverGroupMembers().at(9)[1].isOwner);
    EXPECT_EQ(findConversation(*store, 9)->memberCount, 3);
    store->updateMemberCounts({{9, 4}});
    EXPECT_EQ(findConversation(*store, 9)->memberCount, 3) << "the row counts the members it shows, not the conversation list's";

    // An invite adds to everyone the server lists, never replaces them.
    run(store->inviteMembersOnServer({member(11, "Dan")}, 9));
    shown.clear();
    for (const auto& m : store->groupMembers().at(9)) shown.push_back(m.id);
    EXPECT_EQ(shown, (std::vector<std::int64_t>{42, 7, 10, 11}));
    // Where the members cannot be read, the invitee is counted on top of the others, and is not
    // taken for the whole group.
    run(store->inviteMembersOnServer({member(11, "Dan")}, 12));
    EXPECT_FALSE(store->groupMembers().contains(12));
    // The row said 3, and the one accepted invitee makes 4. A list holding only Dan would have
    // brought the count down to 1.
    EXPECT_EQ(findConversation(*store, 12)->memberCount, 4);

    // A group the user left stays left, with its last list without the user, while the server
    // refuses them its members or lists others only; a list naming them (invited back) makes it
    // theirs again.
    run(store->leaveGroup(9));
    // Looks at the server's view, so 8 is in it although it was removed on this device; only 42
    // has been taken out. It is run after each kind of useless answer to show that neither of them
    // changes the kept list.
    auto expectLeftWithoutUser = [&](const char* when) {
        EXPECT_TRUE(store->leftGroupIDs().contains(9)) << when;
        std::vector<std::int64_t> kept;
        for (const auto& m : store->serverGroupMembers().at(9)) kept.push_back(m.id);
        EXPECT_EQ(kept, (std::vector<std::int64_t>{7, 8, 10, 11})) << when;
    };
    server->groupMembers.erase(9);
    run(store->refreshGroupMembers(9));
    expectLeftWithoutUser("refused");
    // A successful read that does not name the user is not believed either: the kept four are not
    // replaced by this single member.
    server->groupMembers[9] = {{7, "Alice", "", true}};
    run(store->refreshGroupMembers(9));
    expectLeftWithoutUser("listing others");
    server->groupMembers[9].push_back({42, "Me", "", false});
    run(store->refreshGroupMembers(9));
    EXPECT_FALSE(store->leftGroupIDs().contains(9));
    // Now the answer counts as current, and its two entries, 7 and 42, replace the kept list. The
    // preview that said the user had left has to go too.
    EXPECT_EQ(findConversation(*store, 9)->memberCount, 2);
    EXPECT_NE(findConversation(*store, 9)->preview, "你已退出群聊");
}

TEST(GroupActionFailure, OnlyWhatALaterTryCanMendAsksToTryAgain) {
    struct Case {
        GroupAction action;
        ZunoError error;
        const char* text;
    };
    // The first four can pass by themselves: no connection, a timeout, a 5xx answer and an
    // unreadable payload. The rest would fail again in the same way, so the text gives the reason
    // instead. A 403 reads differently for each action: when leaving, the user is no longer in the
    // group; when dissolving, the user is not its owner.
    const std::vector<Case> cases{
        {GroupAction::leave, ZunoError::network("down"), "退出群聊失败，请稍后重试。"},
        {GroupAction::dissolve, ZunoError::timeout(30), "解散群聊失败，请稍后重试。"},
        {GroupAction::leave, ZunoError::server(503, "group.leave.internal"), "退出群聊失败，请稍后重试。"},
        {GroupAction::leave, ZunoError::payload("short"), "退出群聊失败，请稍后重试。"},
        {GroupAction::leave, ZunoError::auth(AuthError::tokenInvalid()), "退出群聊失败：登录状态失效，请重新登录。"},
        {GroupAction::leave, ZunoError::server(403, "group.leave.notSender"), "退出群聊失败：你已不在此群聊中。"},
        {GroupAction::dissolve, ZunoError::server(403, "group.delete.notSender"), "解散群聊失败：只有群主可以解散群聊。"},
        {GroupAction::dissolve, ZunoError::server(404, "message.notFound"), "解散群聊失败：此群聊已不存在。"},
        {GroupAction::leave, ZunoError::server(409, "group.leave.staleData"), "退出群聊失败：服务器拒绝了此操作。"},
        // A server's own words stay out of the notice.
        {GroupAction::leave, ZunoError::server(400, "owner must transfer first"), "退出群聊失败：服务器拒绝了此操作。"},
    };
    for (const auto& c : cases) EXPECT_EQ(groupActionFailureText(c.action, c.error), c.text) << c.error.what();
    // An exception of another type tells nothing about its cause, so it gets the general text that
    // asks to try again.
    EXPECT_EQ(groupActionFailureText(GroupAction::dissolve, std::runtime_error("x")), "解散群聊失败，请稍后重试。");
}

TEST_F(ConversationStoreGroups, LeavingAGroupWithoutAMemberListHereCountsOneFewer) {
    auto store = makeStore(std::nullopt, std::nullopt, server);
    store->attach(server, 42, nullptr);
    store->replaceConversations({ConversationSummary{.id = 6, .kind = ConversationKind::group, .title = "已退", .preview = "",
                                                     .isGroup = true, .memberCount = 3, .lastMessageAt = Date(1),
                                                     .avatarKey = "group:work"}});
    // Nothing has read the members of group 6, so there is no list to take the user from, and the
    // count of 3 is lowered directly.
    run(store->leaveGroup(6));
    ASSERT_TRUE(store->leftGroupIDs().contains(6));
    EXPECT_EQ(findConversation(*store, 6)->memberCount, 2) << "no member list here: the row's count loses the user";
}

TEST_F(ConversationStoreGroups, DirectChatsStartFromThePeerAndFailWithANotice) {
    // No client, no row: the notice names the missing service.
    auto alone = makeStore();
    defaults->set("zunora.systemConversation.hasUnread", false);
    // The two forms differ only in how they report. This one swallows the error, posts the notice
    // and returns an empty optional; the OrThrow form leaves the error to its caller.
    EXPECT_FALSE(run(alone->createDirectChatOnServer(member(9, "Nine"))));
    EXPECT_EQ(alone->visibleMessages(-1).back().text, "单聊创建失败：单聊服务未连接");
    EXPECT_EQ(alone->conversations()[0].unreadCount, 1);
    EXPECT_THROW(run(alone->createDirectChatOnServerOrThrow(member(9, "Nine"))), DirectChatStartError);
    // A row whose peer is the contact is found without a client, whatever its title.
    auto row = directRow(30, "Someone else", 0);
    // The peer is recognised by this key: the row was built with peer 0 and a foreign title, and 9
    // is still found. No client is needed, because nothing has to be created.
    row.avatarKey = "direct:9";
    alone->replaceConversations({row});
    EXPECT_EQ(run(alone->createDirectChatOnServer(member(9, "Nine")))->id, 30);

    auto store = makeStore(std::nullopt, std::nullopt, server);
    // Rows that are not direct, or whose peer differs, never match; titles do not decide.
    auto group = ConversationSummary{.id = 40, .kind = ConversationKind::group, .title = "Nine", .preview = "",
                                     .isGroup = true, .lastMessageAt = Date(1), .avatarKey = "group:work"};
    // Two decoys for contact 9: a group with the right title, and a direct chat with the right
    // title but peer 7. Neither may be reused, so the server is asked and its new id 700 is
    // expected.
    store->replaceConversations({group, directRow(41, "Nine", 7)});
    server->directConversationID = 700;
    const auto started = run(ContactChatStarter::startChat(member(9, "Nine"), server, store));
    EXPECT_EQ(started.id, 700);
    EXPECT_EQ(started.peerUserID, 9);
    EXPECT_EQ(started.memberCount, 2);
    EXPECT_EQ(started.lastMessageAt, clock->now());
    EXPECT_EQ(store->conversations()[0].id, 700) << "a new row stands at the top";

    // The server names a conversation the store already shows: merged in place, not moved.
    server->directConversationID = 41;
    // The row has peer 0, so the lookup for 8 finds nothing and the server is asked. Its answer is
    // the id of this very row, which must then take on peer 8 where it stands, at index 1, without
    // a second row at the top.
    store->replaceConversations({directRow(41, "Old title", 0)});
    const auto merged = run(ContactChatStarter::startChat(member(8, "Eight"), server, store));
    EXPECT_EQ(merged.title, "Eight") << "the freshly built row is returned";
    EXPECT_EQ(store->conversations()[1].id, 41);
    EXPECT_EQ(store->conversations()[1].peerUserID, 8);

    // From the contacts tab: the nickname titles the chat, never the remark.
    server->directConversationID = 800;
    const auto fromFriend = run(ContactChatStarter::startChat(FriendProfile(12, "Twelve", "zuno_12", "", "备注"), server, store));
    EXPECT_EQ(fromFriend.title, "Twelve");

    // A server failure reaches the caller unchanged; the wrapper turns it into a notice.
    server->failures.emplace("createDirectConversation", ZunoError::network("down"));
    // startChat lets the ZunoError through as it is. The same scripted failure also serves the
    // wrapper call below, since it stays until cleared.
    EXPECT_THROW(run(ContactChatStarter::startChat(member(13, "T"), server, store)), ZunoError);
    const auto rows = store->conversations().size();
    EXPECT_FALSE(run(store->createDirectChatOnServer(member(13, "T"))));
    EXPECT_EQ(store->conversations().size(), rows);
    // Here the text of the error itself is appended, unlike the group notices, which never quote
    // it.
    EXPECT_EQ(store->visibleMessages(-1).back().text,
              std::string("单聊创建失败：") + ZunoError::network("down").what());

    // The device-only direct chat appends at the end, with the handle's number as its key.
    auto local = makeStore();
    // The id is one above the system conversation's -1. The row goes to the end of the list, while
    // a chat started through the server goes to the top.
    const auto created = local->createDirectChat(ChatParticipant{42, "Bob", "zuno_42"});
    EXPECT_EQ(created.id, 0);
    EXPECT_EQ(created.avatarKey, "direct:42");
    EXPECT_EQ(local->conversations().back().id, 0);
}

TEST_F(ConversationStoreGroups, ResourceListsHoldOnlyWhatTheChatHoldsAndLinksFormatAnyId) {
    // The photo has no text, so its entry needs the placeholder [图片]. The video note has the text
    // "clip", which is used as its title.
    auto photo = textRow(1, 10, "", MessageOwner::mine);
    photo.kind = MessageKind::photo;
    auto note = textRow(2, 10, "clip", MessageOwner::other);
    note.kind = MessageKind::videoNote;
    auto doc = textRow(3, 10, "a.pdf", MessageOwner::other);
    doc.kind = MessageKind::document;
    auto place = textRow(4, 10, "东京站", MessageOwner::mine);
    place.kind = MessageKind::location;
    // The voice message and the plain text at the end of the seeded list belong to none of the
    // three kinds. They are there to show that they get filtered out.
    auto voice = textRow(5, 10, "0:05");
    voice.kind = MessageKind::voice;
    auto store = makeStore(std::nullopt, std::vector<ChatMessage>{photo, note, doc, place, voice, textRow(6, 10, "text")});

    using K = ConversationStore::ResourceKind;
    // Photos and video notes share the media list and its icon. The entry's id is the message id
    // as text, and the sender's words depend on whose message it is.
    EXPECT_EQ(store->resourceItems(10, K::media),
              (std::vector<ConversationResourceItem>{{"1", "[图片]", "我发送", "photo"}, {"2", "clip", "对方发送", "photo"}}));
    EXPECT_EQ(store->resourceItems(10, K::files), (std::vector<ConversationResourceItem>{{"3", "a.pdf", "对方发送", "doc.text"}}));
    // The links list is filled from locations, so a shared place is looked for here and not under
    // media.
    EXPECT_EQ(store->resourceItems(10, K::links),
              (std::vector<ConversationResourceItem>{{"4", "东京站", "我发送", "mappin.and.ellipse"}}));
    EXPECT_TRUE(store->resourceItems(99, K::media).empty()) << "nothing there: no sample items";

    // Needs no store, and puts a negative id into the payload with its sign. Neither this nor the
    // invite link asks whether such a group exists: no group 1000 was ever made here.
    EXPECT_EQ(ConversationStore::groupQRCodePayload(-7), "zunora://group/-7?invite=local");
    EXPECT_EQ(store->groupInviteLink(1000), "https://zunora.app/join/1000");
}

} // namespace
} // namespace zuno
