/*
 * Checks forwarding a message, from the ticks in the sheet to the texts that reach the server. The
 * first two tests host the sheet alone with three made-up chats and record what its callbacks
 * receive; the last one opens it from a message's context menu on a chat screen with a scripted
 * server. Choosing and sending are separate steps, so a tick has no effect outside the sheet until
 * the send button is tapped.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Info/ForwardSheet.hpp"
#include "platform/ui/Node.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::convtest;

namespace {

// Groups and discussions both count as groups here, while the kind still tells them apart for the
// caption.
ConversationSummary row(std::int64_t id, std::string title, ConversationKind kind) {
    return ConversationSummary{.id = id, .kind = kind, .title = std::move(title), .isGroup = kind == ConversationKind::group ||
                                                                                              kind == ConversationKind::discussion};
}

// It hosts the sheet and records its callbacks: an id list for each send and a count of
// dismissals. The callbacks capture this, so a fixture must stay where it was built.
struct SheetFixture {
    std::vector<std::vector<std::int64_t>> forwarded;
    int dismissed = 0;
    std::shared_ptr<ForwardSheet> sheet;
    std::unique_ptr<TestHost> host;

    explicit SheetFixture(ChatMessage message) {
        sheet = std::make_shared<ForwardSheet>(
            std::move(message),
            std::vector<ConversationSummary>{row(1, "A", ConversationKind::direct), row(2, "B", ConversationKind::group),
                                             row(3, "C", ConversationKind::discussion)},
            [this](std::vector<ConversationSummary> chosen) {
                std::vector<std::int64_t> ids;
                for (const auto& c : chosen) ids.push_back(c.id);
                forwarded.push_back(ids);
            },
            [this] { ++dismissed; });
        host = std::make_unique<TestHost>(sheet);
        host->settle();
    }
    // The title is a modifier on the list, so it is read from there and not from a text.
    std::string title() const { return host->get(Query::byId("ForwardSheetList")).mod(ModKind::navigationTitle)->arg("title"); }
    void tick(std::int64_t id) { ASSERT_TRUE(host->tap(Query::byId("ForwardTarget-" + std::to_string(id)))); }
};

} // namespace

TEST(ForwardSheet, TitleSendAndTheListOrder) {
    SheetFixture f(textRow(9, 1, "第一行\n第二行\n第三行"));
    EXPECT_EQ(f.host->valueOf(Query::byId("ForwardPreview")), "第一行\n第二行\n第三行");
    EXPECT_EQ(f.title(), "转发");
    // A failed tap stands for a button that cannot be used yet.
    EXPECT_FALSE(f.host->tap(Query::byId("ForwardSend"))) << "nothing chosen";
    f.tick(2);
    EXPECT_EQ(f.title(), "转发给 1 个聊天");
    // A second tick on the same chat takes it back, and the title loses its count.
    f.tick(2);
    EXPECT_EQ(f.title(), "转发");
    EXPECT_FALSE(f.host->tap(Query::byId("ForwardSend")));

    for (std::int64_t id : {3, 1, 2}) f.tick(id);
    EXPECT_EQ(f.title(), "转发给 3 个聊天");
    ASSERT_TRUE(f.host->tap(Query::byId("ForwardSend")));
    ASSERT_EQ(f.forwarded.size(), 1u);
    EXPECT_EQ(f.forwarded[0], (std::vector<std::int64_t>{1, 2, 3})) << "list order, not the order of ticking";
    // Sending does not call the dismiss callback; cancelling does, and then adds no forward.
    EXPECT_EQ(f.dismissed, 0);

    ASSERT_TRUE(f.host->tap(Query::byId("ForwardCancel")));
    EXPECT_EQ(f.dismissed, 1);
    EXPECT_EQ(f.forwarded.size(), 1u);
}

TEST(ForwardSheet, CandidatesShowTheirKindAndAGroupSymbol) {
    // The album has no text, so the preview must come from its two photos: the label for pictures
    // and the count 2.
    auto album = textRow(9, 1, "");
    album.kind = MessageKind::photoAlbum;
    album.localAlbumPhotoData = std::vector<Bytes>{Bytes{1}, Bytes{2}};
    SheetFixture f(album);
    EXPECT_EQ(f.host->valueOf(Query::byId("ForwardPreview")), "[图片] 2 张");
    struct Case {
        std::int64_t id;
        const char* caption;
        const char* symbol;
    };
    for (const auto& c : {Case{1, "私聊", "person.fill"}, Case{2, "群聊", "person.2.fill"}, Case{3, "快速讨论", "person.2.fill"}}) {
        const auto& target = f.host->get(Query::byId("ForwardTarget-" + std::to_string(c.id)));
        std::vector<std::string> texts, symbols;
        // The caption and symbol may sit at any depth below the row. std::function lets the lambda
        // call itself by name.
        std::function<void(const Node&)> walk = [&](const Node& n) {
            if (n.kind == Kind::text) texts.push_back(n.text.str());
            if (!n.symbol.empty()) symbols.push_back(n.symbol.str());
            for (const auto& child : n.children) walk(*child);
        };
        walk(target);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.caption), texts.end()) << c.id;
        EXPECT_NE(std::find(symbols.begin(), symbols.end(), c.symbol), symbols.end()) << c.id;
    }
}

TEST(ForwardSheet, TheChatScreenForwardsToEachChosenChatAndASwipeDownCancels) {
    StoreFixture stores;
    auto server = std::make_shared<ScriptedServer>();
    auto chat = directRow(42, "小明", 8);
    auto other = directRow(43, "小红", 9);
    auto store = stores.makeStore(std::vector<ConversationSummary>{chat, other},
                                  std::vector<ChatMessage>{textRow(10, 42, "转我一下", MessageOwner::other, MessageStatus::read, 1)}, server);
    store->attach(server, 7, nullptr);
    auto screen = std::make_shared<ChatScreen>(chat, store);
    TestHost host(screen);
    host.settle();

    ASSERT_TRUE(host.contextMenu(Query::byText("转我一下"), "转发"));
    ASSERT_TRUE(host.exists(Query::byId("ForwardSheet")));
    EXPECT_FALSE(host.exists(Query::byId("ForwardTarget--1"))) << "never the system conversation";
    EXPECT_TRUE(host.exists(Query::byId("ForwardTarget-42"))) << "the chat itself is a candidate";
    ASSERT_TRUE(host.tap(Query::byId("ForwardTarget-43")));
    ASSERT_TRUE(host.dismissSheet());
    EXPECT_FALSE(host.exists(Query::byId("ForwardSheet")));
    // Settling first gives a wrongly started send the chance to reach the server before the count
    // is read.
    host.settle();
    EXPECT_EQ(server->count("sendText"), 0u) << "a cancelled sheet forwards nothing";

    ASSERT_TRUE(host.contextMenu(Query::byText("转我一下"), "转发"));
    // Chat 43 was ticked before the swipe. Either no send button or one that refuses the tap shows
    // that the tick was not kept.
    EXPECT_FALSE(host.exists(Query::byId("ForwardSend")) && host.tap(Query::byId("ForwardSend"))) << "a fresh sheet starts empty";
    ASSERT_TRUE(host.tap(Query::byId("ForwardTarget-43")));
    ASSERT_TRUE(host.tap(Query::byId("ForwardTarget-42")));
    ASSERT_TRUE(host.tap(Query::byId("ForwardSend")));
    EXPECT_FALSE(host.exists(Query::byId("ForwardSheet")));
    ASSERT_TRUE(host.runUntil([&] { return server->count("sendText") == 2; }));
    // 43 was ticked first, yet the drafts follow the list: 42, then 43.
    EXPECT_EQ(server->drafts[0].conversationID, 42);
    EXPECT_EQ(server->drafts[1].conversationID, 43);
    EXPECT_EQ(server->drafts[1].text, "转我一下");
    EXPECT_EQ(findConversation(*store, 43)->preview, "你转发了: 转我一下");
}
