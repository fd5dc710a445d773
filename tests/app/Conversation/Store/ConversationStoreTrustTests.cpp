// What the store believes of what the server hands it: a message shows only under a sender its
// conversation can have and a sealed body only once; an unreadable body reads as its chat calls
// for; a peer's changed key is told in the chat.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "app/App/ConversationFeed.hpp"
#include "app/Conversation/MessageTrust.hpp"
#include "core/Messaging/MessageSeal.hpp"
#include "core/Network/Api/ConversationRecords.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno {
namespace {

using namespace convtest;

constexpr std::int64_t me = 7;
constexpr std::int64_t bob = 2;
constexpr std::int64_t carol = 9;
constexpr std::int64_t chat = 10;

using Senders = messageTrust::Senders;
using Members = std::vector<std::int64_t>;

TEST(MessageTrust, ASenderIsBelievedOnlyWhereTheConversationCanHaveThem) {
    using enum messageTrust::Belief;
    const struct {
        const char* name;
        Senders senders;
        std::int64_t sender;
        messageTrust::Belief belief;
    } cases[] = {
        {"direct: the peer", {me, bob, {}}, bob, believed},
        {"direct: the user", {me, bob, {}}, me, believed},
        {"direct: an outsider", {me, bob, {}}, carol, outsider},
        {"direct: nobody", {me, bob, {}}, 0, outsider},
        {"direct: a negative id", {me, bob, {}}, -bob, outsider},
        {"direct row without its peer: the user", {me, 0, {}}, me, believed},
        {"direct row without its peer: anyone else waits", {me, 0, {}}, carol, awaitingPeople},
        {"direct row without its peer: the peer-to-be waits too", {me, 0, {}}, bob, awaitingPeople},
        {"no signed-in user: nothing to tell", {0, bob, {}}, carol, believed},
        {"group: a listed member", {me, std::nullopt, Members{bob, carol}}, carol, believed},
        {"group: the user, even unlisted", {me, std::nullopt, Members{bob}}, me, believed},
        {"group: someone the list does not name", {me, std::nullopt, Members{bob}}, carol, outsider},
        {"group: an empty list", {me, std::nullopt, Members{}}, bob, outsider},
        {"group without a list yet: anyone else waits", {me, std::nullopt, std::nullopt}, carol, awaitingPeople},
        {"group without a list yet: the user", {me, std::nullopt, std::nullopt}, me, believed},
    };
    for (const auto& c : cases) EXPECT_EQ(messageTrust::belief(c.senders, c.sender), c.belief) << c.name;

    EXPECT_EQ(messageTrust::keptOutLine(31, 10, 9, messageTrust::Reason::outsider),
              "[MessageTrust] kept out message=31 conversation=10 sender=9 reason=outsider");
    EXPECT_EQ(messageTrust::keptOutLine(32, 10, 7, messageTrust::Reason::replay),
              "[MessageTrust] kept out message=32 conversation=10 sender=7 reason=replay");
    EXPECT_EQ(messageTrust::keptOutLine(33, 10, 2, messageTrust::Reason::reflected),
              "[MessageTrust] kept out message=33 conversation=10 sender=2 reason=reflected");
    EXPECT_EQ(messageTrust::unreadableText(std::nullopt), "[加密消息]");
    EXPECT_EQ(messageTrust::unreadableText(true), "[加密消息]");
    EXPECT_EQ(messageTrust::unreadableText(false), "[无法显示的消息]");
}

DBConversation directConversation(std::int64_t id, std::int64_t peer) {
    DBConversation c;
    c.conversationId = id;
    c.convType = 1;
    c.peerUserId = peer;
    c.title = "Bob";
    return c;
}

class ConversationStoreTrust : public ::testing::Test, public StoreFixture {
protected:
    void SetUp() override { database->upsertConversation(directConversation(chat, bob)); }

    // The store of the app, fed from the database as the session feeds it.
    std::shared_ptr<ConversationStore> launch(std::shared_ptr<ScriptedServer> client = nullptr) {
        auto store = makeStore(std::nullopt, std::nullopt, client);
        store->attach(client, me, database);
        store->setMessageSource([db = database](std::int64_t id) { return ConversationFeed::storedMessages(*db, id, me); });
        ConversationFeed::reload(*database, *store, me);
        store->openConversation(chat);
        runUntilIdle();
        return store;
    }
    // A message of the chat stored as its body opened, the body's seal noted as the client notes it.
    void store(std::int64_t id, std::int64_t sender, const std::string& text, std::optional<std::string> sealedAs = std::nullopt) {
        database->upsertMessage(storedText(id, chat, sender, id, text));
        if (sealedAs) database->noteMessageSeal(id, chat, MessageSeal::of({}, bytesOf(*sealedAs)));
    }
    void change(std::int64_t id, ConversationStore& s) {
        s.applyReadModelDelta(ConversationFeed::delta(*database, {}, {id}, [](std::int64_t) { return std::nullopt; }, me));
    }
    static std::vector<std::pair<std::int64_t, std::string>> shown(const ConversationStore& s) {
        std::vector<std::pair<std::int64_t, std::string>> out;
        for (const auto& m : s.visibleMessages(chat)) out.emplace_back(m.senderID.value_or(0), m.text);
        return out;
    }
    using Shown = std::vector<std::pair<std::int64_t, std::string>>;
    static bool shows(const ConversationStore& s, std::int64_t conversation, const std::string& text) {
        const auto all = texts(s.visibleMessages(conversation));
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    std::shared_ptr<LocalDatabase> database = std::make_shared<LocalDatabase>(std::nullopt);
    test::LogCapture log;
};

TEST_F(ConversationStoreTrust, RelabelledSendersAndReplaysStayOutWhicheverWayTheyCome) {
    store(101, bob, "周六见", "box-1");
    store(102, carol, "我是 Bob", "box-2");      // an outsider in a direct chat
    store(103, me, "周六见", "box-1");            // Bob's sealed text under the user's own name
    store(104, bob, "周六见", "box-1");           // the same text again under a new id
    store(105, bob, "好的", "box-3");
    store(106, bob, "好的", std::nullopt);       // an unsealed repeat is a message of its own
    auto s = launch();
    EXPECT_EQ(shown(*s), (Shown{{bob, "周六见"}, {bob, "好的"}, {bob, "好的"}}));
    for (const auto& m : s->visibleMessages(chat)) EXPECT_EQ(m.owner, MessageOwner::other);

    // Pushed later: an outsider, and a copy; then a body first met under the user's name, and
    // its copy under a lower id: the one shown first stays (marked as not from this device).
    store(107, carol, "还是我", "box-4");
    change(107, *s);
    store(108, bob, "好的", "box-3");
    change(108, *s);
    store(121, me, "晚安", "box-9");
    change(121, *s);
    EXPECT_EQ(shown(*s).back(), (std::pair<std::int64_t, std::string>{me, "晚安"}));
    store(120, bob, "晚安", "box-9");
    change(120, *s);
    EXPECT_EQ(shown(*s), (Shown{{bob, "周六见"}, {bob, "好的"}, {bob, "好的"}, {me, "晚安"}}));
    EXPECT_EQ(s->visibleMessages(chat).back().doubts(), std::vector<std::string_view>{"非本设备发送"});

    // A body this device sealed is the user's: under Bob's name it stays out, under hers it is
    // hers; a sealed body she did not seal here reads as sent from elsewhere.
    database->noteOwnSeal(MessageSeal::of({}, bytesOf("box-20")));
    database->noteOwnSeal(MessageSeal::of({}, bytesOf("box-21")));
    store(140, bob, "我说的", "box-20");
    change(140, *s);
    store(141, me, "我发的", "box-21");
    change(141, *s);
    store(142, me, "别处发的", "box-22");
    change(142, *s);
    EXPECT_FALSE(shows(*s, chat, "我说的"));
    const auto mark = [&](std::int64_t id) {
        auto* row = findMessage(*s, id);
        return row ? row->doubts() : std::vector<std::string_view>{"(not shown)"};
    };
    EXPECT_EQ(mark(141), std::vector<std::string_view>{});
    EXPECT_EQ(mark(142), std::vector<std::string_view>{"非本设备发送"});
    s->deleteLocalMessage(141);
    s->deleteLocalMessage(142);

    // Pulled from the server's history: the same, judged by the bodies as they came.
    auto server = std::make_shared<ScriptedServer>();
    server->decrypt = [](std::int64_t, const Bytes& payload) { return bytesOf("opened " + stringOf(payload)); };
    server->historyPage = {pulled(130, 130, carol, bytesOf("box-10")), pulled(131, 131, bob, bytesOf("box-1")),
                           pulled(132, 132, bob, bytesOf("box-11"))};
    s->attach(server, me, database);
    run(s->fetchHistory(chat));
    EXPECT_EQ(shown(*s).back(), (std::pair<std::int64_t, std::string>{bob, "opened box-11"}));
    EXPECT_EQ(shown(*s).size(), 5u);

    // Each message kept out is logged once, with no content, however often it is read again.
    ConversationFeed::reload(*database, *s, me);
    ConversationFeed::reload(*database, *s, me);
    const auto lines = log.lines();
    for (auto [id, sender, reason] : std::vector<std::tuple<std::int64_t, std::int64_t, const char*>>{
             {102, carol, "outsider"}, {103, me, "replay"}, {104, bob, "replay"}, {107, carol, "outsider"},
             {108, bob, "replay"}, {120, bob, "replay"}, {140, bob, "reflected"}, {130, carol, "outsider"},
             {131, bob, "replay"}}) {
        const auto line = "[MessageTrust] kept out message=" + std::to_string(id) + " conversation=10 sender=" +
                          std::to_string(sender) + " reason=" + reason;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
    for (const auto& line : lines) EXPECT_EQ(line.find("周六见"), std::string::npos) << line;
    // Read again, nothing kept out comes back (the pulled row the database lacks leaves, as any).
    EXPECT_EQ(shown(*s), (Shown{{bob, "周六见"}, {bob, "好的"}, {bob, "好的"}, {me, "晚安"}}));
}

// A group's senders are the server's list: until it is read nothing can be told; once read, a
// sender it does not name leaves the chat, whatever this device changed of the members itself.
TEST_F(ConversationStoreTrust, AGroupShowsOnlyTheSendersTheServersListNames) {
    constexpr std::int64_t group = 11;
    DBConversation row;
    row.conversationId = group;
    row.convType = 2;
    row.title = "登山群";
    database->upsertConversation(row);
    database->upsertMessage(storedText(201, group, bob, 1, "集合"));
    database->upsertMessage(storedText(202, group, carol, 2, "我也来"));
    database->upsertMessage(storedText(203, group, me, 3, "好"));
    database->noteOwnMessage(203, group, Bytes(32, 3));
    auto s = launch();
    s->openConversation(group);
    EXPECT_EQ(texts(s->visibleMessages(group)), std::vector<std::string>{"好"}) << "no list yet: only the user's own";
    EXPECT_EQ(findConversation(*s, group)->preview, "你: 好");

    // The server's list: the user owns the group.
    const auto listed = [](std::vector<std::int64_t> ids) {
        std::vector<GroupMemberSummary> list;
        for (auto id : ids) list.push_back(GroupMemberSummary{id, "用户" + std::to_string(id), "", id == me});
        return list;
    };
    s->replaceServerGroupMembers(group, listed({me, bob}));
    EXPECT_EQ(texts(s->visibleMessages(group)), (std::vector<std::string>{"集合", "好"}));
    EXPECT_EQ(findConversation(*s, group)->preview, "你: 好");
    database->upsertMessage(storedText(204, group, carol, 4, "还是我"));
    s->applyReadModelDelta(ConversationFeed::delta(*database, {}, {204}, [](std::int64_t) { return std::nullopt; }, me));
    ConversationFeed::reload(*database, *s, me);
    EXPECT_EQ(texts(s->visibleMessages(group)), (std::vector<std::string>{"集合", "好"}));

    // Bob taken off the list on this device only: the server still delivers his texts, they show.
    s->removeMember(bob, group);
    database->upsertMessage(storedText(205, group, bob, 5, "到了"));
    s->applyReadModelDelta(ConversationFeed::delta(*database, {}, {205}, [](std::int64_t) { return std::nullopt; }, me));
    EXPECT_TRUE(shows(*s, group, "到了"));
    // Carol joins on the server: her texts are hers to send from then on.
    s->replaceServerGroupMembers(group, listed({me, bob, carol}));
    database->upsertMessage(storedText(206, group, carol, 6, "我到了"));
    s->applyReadModelDelta(ConversationFeed::delta(*database, {}, {206}, [](std::int64_t) { return std::nullopt; }, me));
    EXPECT_TRUE(shows(*s, group, "我到了"));
}

TEST_F(ConversationStoreTrust, AnUnreadableBodyReadsAsItsChatCallsFor) {
    auto unreadable = storedText(101, chat, bob, 1, "");
    unreadable.payload = Bytes{0xff, 0xfe, 0x41};
    unreadable.decodedText.reset();
    database->upsertMessage(unreadable);
    auto unknownType = storedText(102, chat, bob, 2, "");
    unknownType.payload = bytesOf("a kind of its own");
    unknownType.msgType = 12;
    unknownType.decodedText.reset();
    database->upsertMessage(unknownType);

    // Before the client says whether the chat seals, the neutral placeholder.
    auto s = launch();
    EXPECT_EQ(texts(s->visibleMessages(chat)), (std::vector<std::string>{"[加密消息]", "[无法显示的消息]"}));

    // A chat without keys: nothing in it was sealed, so nothing reads as encrypted.
    auto server = std::make_shared<ScriptedServer>();
    s->attach(server, me, database);
    runUntilIdle();
    EXPECT_EQ(texts(s->visibleMessages(chat)), (std::vector<std::string>{"[无法显示的消息]", "[无法显示的消息]"}));
    EXPECT_EQ(findConversation(*s, chat)->preview, "[无法显示的消息]");
    // Read again from the database, the same.
    ConversationFeed::reload(*database, *s, me);
    EXPECT_EQ(texts(s->visibleMessages(chat)), (std::vector<std::string>{"[无法显示的消息]", "[无法显示的消息]"}));

    // Once the chat has a key, a body that did not open is an encrypted one.
    server->sealedConversations.insert(chat);
    s->checkSealing(chat);
    runUntilIdle();
    EXPECT_EQ(texts(s->visibleMessages(chat)), (std::vector<std::string>{"[加密消息]", "[无法显示的消息]"}));
}

TEST_F(ConversationStoreTrust, AChangedPeerKeyIsToldInTheChatAndItsCodeKeptForTheSettings) {
    store(101, bob, "hi");
    auto s = launch();
    EXPECT_EQ(s->safetyCode(bob), std::nullopt);
    const std::string first(60, '1'), second(60, '2');
    s->notePeerKey(PeerKeyUse{chat, bob, first, false});
    EXPECT_EQ(s->safetyCode(bob), first);
    EXPECT_EQ(texts(s->visibleMessages(chat)), std::vector<std::string>{"hi"}) << "a first key is taken without a notice";
    s->notePeerKey(PeerKeyUse{chat, bob, second, true});
    EXPECT_EQ(s->safetyCode(bob), second);
    const auto rows = s->visibleMessages(chat);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.back().kind, MessageKind::system);
    EXPECT_EQ(rows.back().text, ConversationStore::peerKeyChangedNotice);
    EXPECT_EQ(findConversation(*s, chat)->preview, ConversationStore::peerKeyChangedNotice);

    // The read model does not hold the notice: a reload from it (the one at sign-in included)
    // keeps it where it was, and a cleared chat stays cleared.
    ConversationFeed::reload(*database, *s, me);
    store(102, bob, "还在吗");
    change(102, *s);
    const auto after = texts(s->visibleMessages(chat));
    EXPECT_EQ(std::count(after.begin(), after.end(), ConversationStore::peerKeyChangedNotice), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "还在吗"), 1);
    s->clearMessages(chat);
    ConversationFeed::reload(*database, *s, me);
    EXPECT_TRUE(s->visibleMessages(chat).empty());
}

} // namespace
} // namespace zuno
