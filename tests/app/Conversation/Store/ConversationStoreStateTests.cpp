// The store's state: construction, the system conversation, change announcements, read-model
// replacement and the rows made on this device.
#include <gtest/gtest.h>

#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

namespace zuno {
namespace {

using namespace convtest;

class ConversationStoreState : public ::testing::Test, public StoreFixture {};

TEST_F(ConversationStoreState, ANewStoreHoldsTheSystemConversationItsWelcomeAndTheOfficialStickers) {
    auto store = makeStore();
    ASSERT_EQ(store->conversations().size(), 1u);
    const auto& system = store->conversations()[0];
    EXPECT_EQ(system, ConversationStore::systemConversation(*defaults, clock->now()));
    EXPECT_EQ(system.id, -1);
    EXPECT_EQ(system.kind, ConversationKind::system);
    EXPECT_EQ(system.title, "系统消息");
    EXPECT_EQ(system.unreadCount, 1) << "a never-written mark reads as unread";
    EXPECT_EQ(system.memberCount, 1);
    EXPECT_TRUE(system.isPinned);
    EXPECT_EQ(system.avatarKey, "system:notice");
    EXPECT_EQ(system.lastMessageAt, clock->now().addingTimeInterval(-720));

    ASSERT_EQ(store->messages().size(), 1u);
    const auto& welcome = store->messages()[0];
    EXPECT_EQ(welcome.id, -1001);
    EXPECT_EQ(welcome.conversationID, -1);
    EXPECT_EQ(welcome.kind, MessageKind::system);
    EXPECT_EQ(welcome.text, "欢迎来到 Zunora。这里会显示账号、安全和服务通知。");
    EXPECT_TRUE(store->fts().record(-1001).has_value());

    EXPECT_TRUE(store->connectionState().is<ChatConnectionState::Online>());
    EXPECT_EQ(store->syncSummary(), ChatSyncSummary{});
    EXPECT_EQ(store->stickerAssets().size(), 16u);
    EXPECT_EQ(store->stickerPacks().size(), 2u);
    EXPECT_TRUE(store->groupMembers().empty() && store->favoriteMessageIDs().empty() && store->uploadProgress().empty() &&
                store->favoriteStickerIDs().empty() && store->screenshotRows().empty());
    EXPECT_EQ(ConversationStore::sampleConversations(*defaults, clock->now()).size(), 1u);

    // The stored mark decides the unread count of every row built afterwards.
    defaults->set("zunora.systemConversation.hasUnread", false);
    EXPECT_EQ(store->systemConversation().unreadCount, 0);
    defaults->set("zunora.systemConversation.hasUnread", true);
    EXPECT_EQ(store->systemConversation().unreadCount, 1);
    const auto before = store->systemConversation().lastMessageAt;
    clock->advance(60);
    EXPECT_DOUBLE_EQ(store->systemConversation().lastMessageAt.timeIntervalSince(before), 60);
}

TEST_F(ConversationStoreState, GivenListsAreKeptAsGiven) {
    // A message of the system conversation, whatever its id, means no welcome is added.
    auto deleted = textRow(7, 5, "gone");
    deleted.locallyDeleted = true;
    auto store = makeStore(std::vector<ConversationSummary>{directRow(5, "Bob", 2)},
                           std::vector<ChatMessage>{textRow(3, -1, "notice"), deleted});
    EXPECT_EQ(store->conversations().size(), 1u) << "no system row is forced into a given list";
    EXPECT_EQ(texts(store->messages()), (std::vector<std::string>{"notice", "gone"}));
    EXPECT_FALSE(store->fts().record(7).has_value()) << "a locally deleted message is not indexed";
    EXPECT_TRUE(store->fts().record(3).has_value());
    // Seen ids are the given ones: a replay of them adds nothing.
    store->applyReplay({textRow(3, -1, "again"), textRow(7, 5, "again")});
    EXPECT_EQ(store->messages().size(), 2u);

    auto withoutSystem = makeStore(std::vector<ConversationSummary>{directRow(5, "Bob", 2)}, std::vector<ChatMessage>{});
    ASSERT_EQ(withoutSystem->messages().size(), 1u);
    EXPECT_EQ(withoutSystem->messages()[0].id, -1001);
}

TEST_F(ConversationStoreState, EveryWriteAnnouncesOnceAndRedrawsCoalescePerTurn) {
    auto store = makeStore();
    int willChange = 0, redraws = 0;
    auto w = store->subscribeWillChange([&] { ++willChange; });
    auto r = store->subscribe([&] { ++redraws; });

    store->attach(nullptr, 42, nullptr);
    EXPECT_EQ(willChange, 0) << "attaching changes nothing a screen shows";
    EXPECT_EQ(store->currentUserID(), 42);

    store->setConnectionState(ChatConnectionState::online());
    const int afterFirst = willChange;
    EXPECT_GE(afterFirst, 1);
    store->setConnectionState(ChatConnectionState::online());
    EXPECT_EQ(willChange, 2 * afterFirst) << "an equal value is still a write";
    EXPECT_EQ(redraws, 0);
    runUntilIdle();
    EXPECT_EQ(redraws, 1);

    store->togglePin(-1);
    runUntilIdle();
    EXPECT_EQ(redraws, 2);

    // attach without a user id or database keeps the old ones.
    store->attach(nullptr, std::nullopt, nullptr);
    EXPECT_EQ(store->currentUserID(), 42);
}

TEST_F(ConversationStoreState, ReplaceReadModelKeepsOnlyLocalRowsAndTheReadableTextOfSealedRows) {
    auto failedLocal = textRow(-3000, 10, "failed here", MessageOwner::mine, MessageStatus::failed);
    auto queuedLocal = textRow(-3001, 10, "queued here", MessageOwner::mine, MessageStatus::queued);
    auto sentLocal = textRow(-3002, 10, "device only", MessageOwner::mine, MessageStatus::sent);
    auto sendingLocal = textRow(-3003, 10, "sending here", MessageOwner::mine, MessageStatus::sending);
    auto replacedFailed = textRow(40, 10, "old", MessageOwner::mine, MessageStatus::failed);
    auto readable = textRow(41, 10, "readable text");
    readable.editedAt = Date(9);
    auto editedSince = textRow(45, 10, "before the edit");
    auto pulledOnly = textRow(42, 10, "history page row");
    auto emptyText = textRow(43, 10, "");
    auto store = makeStore(std::nullopt, std::vector<ChatMessage>{failedLocal, queuedLocal, sentLocal, sendingLocal, replacedFailed,
                                                                  readable, pulledOnly, emptyText, editedSince});

    auto incomingReplaced = textRow(40, 10, "server copy", MessageOwner::mine, MessageStatus::sent, 4);
    // The read model's rows whose bodies did not open come marked unreadable.
    auto stillSealed = textRow(41, 10, "[加密消息]", MessageOwner::other, MessageStatus::delivered, 5);
    stillSealed.editedAt = Date(9);
    stillSealed.unreadable = true;
    auto sealedNoText = textRow(43, 10, "[加密消息]");
    sealedNoText.unreadable = true;
    auto fresh = textRow(44, 10, "new one", MessageOwner::other, MessageStatus::delivered, 6);
    // An edit came after the held text: the placeholder is the message's now.
    auto sealedEdit = textRow(45, 10, "[加密消息]", MessageOwner::other, MessageStatus::delivered, 7);
    sealedEdit.editedAt = Date(12);
    sealedEdit.unreadable = true;

    auto systemIncoming = ConversationSummary{.id = 77, .kind = ConversationKind::system, .title = "x", .preview = "",
                                              .lastMessageAt = Date(1), .avatarKey = "system:notice"};
    auto minusOne = directRow(-1, "fake system");
    store->replaceReadModel({directRow(10, "Bob", 2), systemIncoming, minusOne},
                            {incomingReplaced, stillSealed, sealedNoText, fresh, sealedEdit});

    ASSERT_EQ(store->conversations().size(), 2u);
    EXPECT_EQ(store->conversations()[0], store->systemConversation());
    EXPECT_EQ(store->conversations()[1].id, 10);

    std::vector<std::int64_t> ids;
    for (const auto& m : store->messages()) ids.push_back(m.id);
    // Server rows by id, then rows of this device in the order they were made; the welcome
    // notice comes back for the system conversation, in its place as this device's first row.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{40, 41, 43, 44, 45, -1001, -3000, -3001, -3003}));
    EXPECT_EQ(findMessage(*store, 40)->text, "server copy") << "the read model's row replaces a failed one with its id";
    EXPECT_EQ(findMessage(*store, 41)->text, "readable text");
    EXPECT_EQ(findMessage(*store, 41)->seq, 5) << "only the text is taken over";
    EXPECT_EQ(findMessage(*store, 45)->text, "[加密消息]") << "a text from before an edit is not taken over";
    EXPECT_EQ(findMessage(*store, 43)->text, "[加密消息]") << "an empty stored text is not taken over";
    EXPECT_EQ(findMessage(*store, -3002), nullptr) << "a device-only sent row leaves";
    EXPECT_EQ(findMessage(*store, 42), nullptr) << "a history row the read model lacks leaves";
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 2) << "the queued and the sending row";
    // The preview follows the last visible message, which is the newest row of this device.
    EXPECT_EQ(findConversation(*store, 10)->preview, "你: sending here");
    // Seen ids are exactly the new list: a dropped row can come back through a replay.
    store->applyReplay({pulledOnly, fresh});
    EXPECT_NE(findMessage(*store, 42), nullptr);
    EXPECT_EQ(std::count_if(store->messages().begin(), store->messages().end(), [](const auto& m) { return m.id == 44; }), 1);
}

TEST_F(ConversationStoreState, ADirectRowKeepsItsResolvedNameWhenItReturnsWithPlaceholders) {
    auto resolved = directRow(10, "Alice", 42);
    resolved.avatarURL = "https://a/alice.png";
    resolved.unreadCount = 1;
    auto store = makeStore(std::vector<ConversationSummary>{ConversationStore::systemConversation(*defaults, clock->now()), resolved});

    for (const char* placeholder : {"聊天", "  ", " 聊天\n"}) {
        auto incoming = directRow(10, placeholder);
        incoming.preview = "new preview";
        incoming.unreadCount = 3;
        incoming.isMuted = true;
        store->replaceReadModel({incoming}, {});
        const auto& row = *findConversation(*store, 10);
        EXPECT_EQ(row.title, "Alice") << placeholder;
        EXPECT_EQ(row.avatarKey, "direct:42") << "a placeholder key does not replace a real one";
        EXPECT_EQ(row.peerUserID, 42);
        EXPECT_EQ(row.avatarURL, "https://a/alice.png");
        EXPECT_EQ(row.preview, "new preview");
        EXPECT_EQ(row.unreadCount, 3);
        EXPECT_TRUE(row.isMuted);
    }
    // A real incoming title wins.
    store->replaceReadModel({directRow(10, "Alicia")}, {});
    EXPECT_EQ(findConversation(*store, 10)->title, "Alicia");
}

TEST_F(ConversationStoreState, DirectRowsTakeTheirPeerFromTheAvatarKeyAndNamesFromFriendProfiles) {
    auto store = makeStore();
    store->updateDirectProfiles({ChatParticipant{42, "Bob", "user_42", "https://a/bob.png"}});
    auto row = directRow(10, "聊天");
    row.avatarKey = "direct:42";
    auto unknown = directRow(11, "聊天");
    unknown.avatarKey = "direct:abc";
    store->replaceConversations({row, unknown});
    EXPECT_EQ(findConversation(*store, 10)->peerUserID, 42);
    EXPECT_EQ(findConversation(*store, 10)->title, "Bob");
    EXPECT_EQ(findConversation(*store, 10)->avatarURL, "https://a/bob.png");
    EXPECT_EQ(findConversation(*store, 11)->peerUserID, 0);
    EXPECT_EQ(findConversation(*store, 11)->title, "聊天");

    struct Case {
        std::int64_t peer;
        std::string key;
        std::int64_t expected;
    };
    for (const auto& c : std::vector<Case>{{0, "direct:42", 42}, {0, "direct:default", 0}, {0, "group:work", 0},
                                           {0, "", 0}, {7, "direct:42", 7}, {0, "direct:-3", -3}}) {
        auto r = directRow(1, "x");
        r.peerUserID = c.peer;
        r.avatarKey = c.key;
        EXPECT_EQ(ConversationStore::directPeerUserID(r), c.expected) << c.key;
    }
    EXPECT_TRUE(ConversationStore::isDefaultDirectTitle(" 聊天\n"));
    EXPECT_TRUE(ConversationStore::isDefaultDirectTitle("   "));
    EXPECT_FALSE(ConversationStore::isDefaultDirectTitle("聊天室"));
    EXPECT_TRUE(ConversationStore::isDefaultDirectAvatar(""));
    EXPECT_FALSE(ConversationStore::isDefaultDirectAvatar("direct:default "));
}

TEST_F(ConversationStoreState, ProfileUpdatesFollowRenamesButLeaveOwnTitles) {
    auto store = makeStore();
    auto placeholder = directRow(10, "聊天", 42);
    auto custom = directRow(11, "Team Bob", 42);
    store->replaceConversations({placeholder, custom});
    store->updateDirectProfile(42, " Bob ", "");
    EXPECT_EQ(findConversation(*store, 10)->title, "Bob");
    store->updateDirectProfile(42, "Rob", "https://a/rob.png");
    EXPECT_EQ(findConversation(*store, 10)->title, "Rob") << "the former name follows the rename";
    EXPECT_EQ(findConversation(*store, 11)->title, "Team Bob");
    EXPECT_EQ(findConversation(*store, 11)->avatarURL, "https://a/rob.png") << "a new avatar always replaces";
    store->updateDirectProfile(42, "  ", "https://a/new.png");
    EXPECT_EQ(findConversation(*store, 10)->title, "Rob");
    EXPECT_EQ(findConversation(*store, 10)->avatarURL, "https://a/new.png");
    const auto before = store->conversations();
    store->updateDirectProfile(0, "X", "https://x");
    store->updateDirectProfile(-1, "X", "https://x");
    EXPECT_EQ(store->conversations(), before);

    const auto c = store->contact(*findConversation(*store, 11));
    EXPECT_EQ(c.id, 42);
    EXPECT_EQ(c.nickname, "Rob") << "the cached name, whatever the row's title";
    EXPECT_EQ(c.zunoID, "user_42");
    auto group = ConversationSummary{.id = 300, .kind = ConversationKind::group, .title = "G", .preview = "",
                                     .isGroup = true, .lastMessageAt = Date(1), .avatarKey = "group:work"};
    EXPECT_EQ(store->contact(group).id, 300);
    EXPECT_EQ(store->contact(group).zunoID, "conversation_300");
}

TEST_F(ConversationStoreState, VisibleMessagesHideDeletedRowsAndQuoteOnlyMessagesOfTheirOwnChat) {
    auto deletedParent = textRow(5, 10, "deleted parent");
    deletedParent.locallyDeleted = true;
    auto unsealed = textRow(4, 10, "in the clear");
    unsealed.unsealed = true;
    const struct {
        std::int64_t id;
        std::optional<std::int64_t> quotes;
        std::optional<std::string> ownPreview;
        std::optional<std::string> shown;
    } replies[] = {
        {8, 5, std::nullopt, "deleted parent"},
        {7, 6, std::nullopt, std::nullopt}, // a message of another chat
        {11, 4, std::nullopt, "[未加密] in the clear"},
        {12, 404, std::nullopt, std::nullopt}, // not held
        {9, 6, "own", "own"},
    };
    std::vector<ChatMessage> rows{deletedParent, unsealed, textRow(6, 20, "other chat")};
    for (const auto& r : replies) {
        auto row = textRow(r.id, 10, "re " + std::to_string(r.id));
        row.replyToMessageID = r.quotes;
        row.replyPreview = r.ownPreview;
        rows.push_back(row);
    }
    auto store = makeStore(std::nullopt, rows);
    const auto visible = store->visibleMessages(10);
    EXPECT_EQ(texts(visible), (std::vector<std::string>{"in the clear", "re 7", "re 8", "re 9", "re 11", "re 12"}));
    for (const auto& r : replies) {
        auto it = std::find_if(visible.begin(), visible.end(), [&](const ChatMessage& m) { return m.id == r.id; });
        ASSERT_NE(it, visible.end());
        EXPECT_EQ(it->replyPreview, r.shown) << r.id;
    }
    EXPECT_FALSE(findMessage(*store, 8)->replyPreview) << "stored rows are not changed";
}

TEST_F(ConversationStoreState, LocalIdsNeverMeetServerIds) {
    // Server rows up to 12: a row made here takes a negative id, not 13.
    auto store = makeStore(std::nullopt, std::vector<ChatMessage>{textRow(5, 10, "a"), textRow(12, 10, "b")});
    store->setConnectionState(ChatConnectionState::offline());
    auto first = store->sendTextOnDevice("queued one", 10);
    auto second = store->sendTextOnDevice("queued two", 10);
    EXPECT_LT(first.id, 0);
    EXPECT_LT(second.id, first.id);
    EXPECT_EQ(first.status, MessageStatus::queued);
    // The server later hands out the ids a max+1 rule would have taken, and their negatives.
    store->replaceReadModel({directRow(10, "Bob", 2)}, {textRow(5, 10, "a"), textRow(12, 10, "b"), textRow(13, 10, "server 13"),
                                                        textRow(-first.id, 10, "server abs")});
    EXPECT_EQ(texts(store->visibleMessages(10)),
              (std::vector<std::string>{"a", "b", "server 13", "server abs", "queued one", "queued two"}));
    EXPECT_EQ(findMessage(*store, first.id)->status, MessageStatus::queued);

    // Notices are rows of this device too; one stands where it was written, before the rows
    // still going out.
    store->appendSystemMessage("notice", 10);
    const auto rows = store->visibleMessages(10);
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"a", "b", "server 13", "server abs", "notice", "queued one", "queued two"}));
    EXPECT_LT(rows[4].id, second.id);
}

TEST_F(ConversationStoreState, NoticesMarkTheSystemConversationUnread) {
    auto store = makeStore();
    store->markConversationRead(-1);
    EXPECT_EQ(store->conversations()[0].unreadCount, 0);
    EXPECT_FALSE(defaults->boolean("zunora.systemConversation.hasUnread"));
    store->appendSystemMessage("账号在新设备登录");
    EXPECT_EQ(store->conversations()[0].unreadCount, 1);
    EXPECT_EQ(store->conversations()[0].preview, "账号在新设备登录");
    EXPECT_TRUE(defaults->boolean("zunora.systemConversation.hasUnread"));
    EXPECT_EQ(store->visibleMessages(-1).back().text, "账号在新设备登录");

    // A notice to a conversation the list lacks still enters the messages.
    store->appendSystemMessage("elsewhere", 555);
    EXPECT_EQ(store->visibleMessages(555).size(), 1u);

    // Without the system row, marking it read writes no mark.
    auto bare = makeStore(std::vector<ConversationSummary>{});
    bare->markConversationRead(-1);
    EXPECT_TRUE(defaults->boolean("zunora.systemConversation.hasUnread"));
}

TEST_F(ConversationStoreState, ConversationListOperations) {
    auto store = makeStore();
    store->replaceConversations({directRow(10, "Bob", 2), directRow(11, "Carol", 3)});
    store->togglePin(10);
    EXPECT_TRUE(findConversation(*store, 10)->isPinned);
    store->togglePin(10);
    EXPECT_FALSE(findConversation(*store, 10)->isPinned);
    store->toggleMute(11);
    EXPECT_TRUE(findConversation(*store, 11)->isMuted);
    const auto before = store->conversations();
    store->togglePin(999);
    EXPECT_EQ(store->conversations(), before);

    // Upsert merges in place whatever atFront says, else inserts at the top or the end.
    auto bob = directRow(10, "Bob again", 2);
    store->upsertConversation(bob, true);
    EXPECT_EQ(store->conversations()[1].title, "Bob again");
    store->upsertConversation(directRow(12, "Dan", 4), true);
    EXPECT_EQ(store->conversations()[0].id, 12) << "ahead of the system conversation";
    store->upsertConversation(directRow(13, "Eve", 5), false);
    EXPECT_EQ(store->conversations().back().id, 13);

    // Removal: never the system conversation; every row and message of the id goes.
    store->applyReplay({textRow(100, 10, "x"), textRow(101, 11, "y")});
    store->replaceConversations({directRow(10, "Bob", 2), directRow(10, "Bob twin", 2), directRow(11, "Carol", 3)});
    store->removeConversation(10);
    EXPECT_EQ(findConversation(*store, 10), nullptr);
    EXPECT_EQ(findMessage(*store, 100), nullptr);
    EXPECT_NE(findMessage(*store, 101), nullptr);
    store->removeConversation(-1);
    EXPECT_EQ(store->conversations()[0].id, -1);

    store->toggleHideMoments(7);
    store->toggleHideMoments(7);
    EXPECT_TRUE(store->hiddenMomentContactIDs().empty());
    EXPECT_FALSE(store->hasOnlySystemConversation());
    store->replaceConversations({});
    EXPECT_TRUE(store->hasOnlySystemConversation());
    EXPECT_TRUE(makeStore(std::vector<ConversationSummary>{})->hasOnlySystemConversation());
}

TEST_F(ConversationStoreState, LocalMessageOperations) {
    auto photo = textRow(20, 10, "");
    photo.kind = MessageKind::photo;
    auto store = makeStore(std::nullopt, std::vector<ChatMessage>{textRow(9, 10, "nine"), textRow(5, 10, "five"), photo,
                                                                  textRow(30, 11, "other chat")});
    store->toggleFavorite(5);
    store->toggleFavorite(9);
    store->toggleFavorite(30);
    store->toggleFavorite(404); // not loaded: kept as an id, never listed
    EXPECT_EQ(texts(store->favoriteMessages()), (std::vector<std::string>{"other chat", "nine", "five"}));
    EXPECT_EQ(texts(store->favoriteMessages(10)), (std::vector<std::string>{"nine", "five"}));
    store->toggleFavorite(404);
    EXPECT_FALSE(store->isFavorite(404));

    store->deleteLocalMessage(9);
    EXPECT_TRUE(findMessage(*store, 9)->locallyDeleted);
    EXPECT_TRUE(store->isFavorite(9));
    EXPECT_EQ(texts(store->favoriteMessages()), (std::vector<std::string>{"other chat", "five"}));
    EXPECT_TRUE(store->fts().search("nine").empty());
    EXPECT_EQ(store->replyPreview(9, 10), "nine") << "deleted rows still answer reply previews";
    const auto before = store->messages();
    store->deleteLocalMessage(12345);
    EXPECT_EQ(store->messages(), before);

    store->markMessageRecalledLocally(5);
    EXPECT_EQ(findMessage(*store, 5)->kind, MessageKind::system);
    EXPECT_EQ(findMessage(*store, 5)->text, "消息已撤回");
    EXPECT_TRUE(store->fts().search("five").empty());
    store->markMessageEditedLocally(30, "edited text");
    EXPECT_EQ(findMessage(*store, 30)->editedAt, clock->now());
    ASSERT_EQ(store->fts().search("edited").size(), 1u);
    EXPECT_EQ(store->fts().search("edited")[0].objectID, 30);

    EXPECT_EQ(store->conversationTitle(12345), "未知聊天");
    store->replaceConversations({directRow(10, "", 2)});
    EXPECT_EQ(store->conversationTitle(10), "");
}

} // namespace
} // namespace zuno
