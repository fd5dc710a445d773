/*
 * Drives the composer through a test host by its labels and ids, in two settings. ComposerFixture
 * mounts it inside ChatHarness with a store and a scripted server, so a tap on send can be
 * followed to the server call and back into the message list. BareFixture mounts it alone and logs
 * its callbacks, which shows what the composer itself reports and in which order. Draft and panel
 * belong to the surrounding screen and reach the composer as bindings, so tests read them there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/Composer/ComposerView.hpp"
#include "app/Conversation/Composer/EmojiPanel.hpp"
#include "tests/app/Composer/ChatHarness.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::convtest;
using namespace zuno::composertest;

namespace {

constexpr std::int64_t kChat = 42;

struct ComposerFixture {
    // Members are destroyed in reverse order: the host goes first, then the chat and the store it
    // shows, and this one last.
    StoreFixture stores;
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    std::shared_ptr<ConversationStore> store;
    std::shared_ptr<ChatHarness> chat;
    std::unique_ptr<TestHost> host;

    explicit ComposerFixture(bool withServer = true) {
        // Message 10 is from the other side and serves as the reply target; 11 is the user's own
        // and serves as the edit target.
        store = stores.makeStore(std::vector<ConversationSummary>{directRow(kChat, "小明", 7)},
                                 std::vector<ChatMessage>{textRow(10, kChat, "原来的话", MessageOwner::other, MessageStatus::read, 3),
                                                          textRow(11, kChat, "我写的", MessageOwner::mine, MessageStatus::read, 4)},
                                 withServer ? server : nullptr);
        chat = std::make_shared<ChatHarness>(store, kChat);
        host = std::make_unique<TestHost>(chat);
    }
    // The owner is held weakly, and the locked pointer is gone when this returns. The reference is
    // good only while the tree keeps the view, so ask again after a tap and do not store it.
    ComposerView& composer() {
        auto& node = host->get(Query::byId("Composer"));
        return *std::dynamic_pointer_cast<ComposerView>(node.owner.lock());
    }
    Node& field() { return host->get(Query::byKind(Kind::textField)); }
    bool shows(const std::string& label) { return host->exists(Query::byLabel(label)); }
    // A fatal assertion can only leave the function it stands in, so a failed input is recorded
    // but the calling test goes on.
    void type(const std::string& text) { ASSERT_TRUE(host->type(Query::byKind(Kind::textField), text)); }
};

} // namespace

TEST(ComposerView, TheTrailingButtonSendsOnlyWhenTheDraftHasText) {
    ComposerFixture f;
    EXPECT_EQ(f.field().text, "消息");
    EXPECT_TRUE(f.shows("切换到语音"));
    EXPECT_TRUE(f.shows("表情"));
    struct Case {
        const char* draft;
        bool send;
    };
    // All drafts go into the same screen in turn, so the final tab, coming after real text, checks
    // that the button also changes back. It relies on type replacing the field's text and not
    // adding to it.
    for (const auto& c : {Case{"", false}, Case{"  \n ", false}, Case{"你好", true}, Case{"\t", false}}) {
        f.type(c.draft);
        EXPECT_EQ(f.shows("发送"), c.send) << '"' << c.draft << '"';
        EXPECT_EQ(f.shows("更多"), !c.send) << '"' << c.draft << '"';
    }
}

namespace {

// The composer alone, with a recorder the chat would wire: its voice callbacks logged.
struct BareComposer : Component {
    std::shared_ptr<ConversationStore> store;
    State<std::string> draft{std::string()};
    State<std::optional<ComposerPanel>> panel{std::nullopt};
    // All callbacks write to one list, so their relative order can be compared too. They do
    // nothing else: a send here clears neither draft nor panel.
    std::vector<std::string> log;
    View body() override {
        return ComposerView::make({
            .draft = draft.binding(),
            .activePanel = panel.binding(),
            .store = store,
            .send = [this] { log.push_back("send " + *draft); },
            .startVoice = [this] { log.push_back("startVoice"); },
            .lockVoice = [this] { log.push_back("lockVoice"); },
            .cancelVoice = [this] { log.push_back("cancelVoice"); },
            .sendVoice = [this] { log.push_back("sendVoice"); },
        });
    }
};

struct BareFixture {
    StoreFixture stores;
    std::shared_ptr<BareComposer> screen = std::make_shared<BareComposer>();
    std::unique_ptr<TestHost> host;
    BareFixture() {
        // The store must be set before the host is built, since body() passes it on to the
        // composer.
        screen->store = stores.makeStore();
        host = std::make_unique<TestHost>(screen);
    }
    ComposerView& composer() {
        return *std::dynamic_pointer_cast<ComposerView>(host->get(Query::byId("Composer")).owner.lock());
    }
    bool shows(const std::string& label) { return host->exists(Query::byLabel(label)); }
};

} // namespace

TEST(ComposerView, ModeToggleAndPanelButtonsSwitchModeAndPanelTogether) {
    BareFixture f;
    auto& chat = f.screen;
    f.host->tap(Query::byLabel("切换到语音"));
    EXPECT_EQ(f.composer().inputMode(), ComposerInputMode::voice);
    EXPECT_TRUE(f.shows("切换到键盘"));
    EXPECT_TRUE(f.shows("按住录音")) << "the hold-to-talk button takes the field's place";
    EXPECT_FALSE(f.host->exists(Query::byKind(Kind::textField)));

    f.host->tap(Query::byLabel("表情"));
    EXPECT_EQ(f.composer().inputMode(), ComposerInputMode::text) << "the emoji button returns to text mode";
    EXPECT_TRUE(f.host->exists(Query::byId("EmojiPanel")));
    EXPECT_EQ(*chat->panel, ComposerPanel::emoji);

    f.host->tap(Query::byLabel("更多"));
    EXPECT_FALSE(f.host->exists(Query::byId("EmojiPanel")));
    EXPECT_TRUE(f.host->exists(Query::byId("MoreActionsPanel"))) << "more replaces emoji";

    f.host->tap(Query::byLabel("更多"));
    EXPECT_EQ(*chat->panel, std::nullopt);
    EXPECT_FALSE(f.host->exists(Query::byId("MoreActionsPanel")));

    // The screen is in text mode with no panel by now, so this tap opens emoji and the toggle
    // after it has something to close.
    f.host->tap(Query::byLabel("表情"));
    f.host->tap(Query::byLabel("切换到语音"));
    EXPECT_EQ(*chat->panel, std::nullopt) << "the mode toggle closes any panel";
}

TEST(ComposerView, VoiceModeWithTypedTextStillSendsTheTextAndHoldsToTalk) {
    BareFixture f;
    // Typing has to come before the switch, because voice mode takes the text field out of the
    // tree.
    f.host->type(Query::byKind(Kind::textField), "还在这里");
    f.host->tap(Query::byLabel("切换到语音"));
    EXPECT_TRUE(f.shows("切换到键盘"));
    EXPECT_TRUE(f.shows("按住录音"));
    EXPECT_TRUE(f.shows("表情"));
    ASSERT_TRUE(f.host->tap(Query::byLabel("发送")));
    // One drag yields two entries, a start and a lock. This movement therefore counts as locking,
    // neither sending nor cancelling the recording.
    ASSERT_TRUE(f.host->drag(Query::byLabel("按住录音"), DragValue{60, 19, -10, -120}));
    EXPECT_EQ(f.screen->log, (std::vector<std::string>{"send 还在这里", "startVoice", "lockVoice"}))
        << "the composer hands the draft on untrimmed and the hold button reports through it";
}

TEST(ComposerView, SendsNewTextRepliesAndEditsThroughTheStore) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> reply, edit;
        const char* typed;
        ScriptedServer::Call expected;
    };
    // The typed texts carry outer white space that the harness trims before calling the store, so
    // " 早上好\n" arrives as "早上好". A reply goes out as the same sendText call as new text, with the
    // target's id 10 where new text has 0; an edit names the message first and the chat second.
    const Case cases[]{
        {"new text", std::nullopt, std::nullopt, " 早上好\n", {"sendText", kChat, 0, "早上好"}},
        {"reply", 10, std::nullopt, "收到", {"sendText", kChat, 10, "收到"}},
        {"edit", std::nullopt, 11, "改过的话 ", {"edit", 11, kChat, "改过的话"}},
    };
    for (const auto& c : cases) {
        ComposerFixture f;
        f.chat->replyTarget = c.reply;
        f.chat->editTarget = c.edit;
        // Opening a panel first gives the later check for a closed panel something to prove.
        f.host->tap(Query::byLabel("表情"));
        f.type(c.typed);
        ASSERT_TRUE(f.host->tap(Query::byLabel("发送"))) << c.name;
        // The harness only spawns the store call, so it has to be run to its end here before the
        // server's record is read.
        f.host->settle();
        ASSERT_EQ(f.server->calls.size(), 1u) << c.name;
        EXPECT_EQ(f.server->calls.front(), c.expected) << c.name;
        EXPECT_EQ(*f.chat->draft, "") << c.name;
        EXPECT_EQ(*f.chat->panel, std::nullopt) << c.name << ": a send closes the panel";
        EXPECT_EQ(*f.chat->replyTarget, std::nullopt) << c.name;
        EXPECT_EQ(*f.chat->editTarget, std::nullopt) << c.name;
    }

    ComposerFixture f;
    f.chat->editTarget = 11;
    f.type("改过的话");
    f.host->tap(Query::byLabel("发送"));
    f.host->settle();
    EXPECT_EQ(findMessage(*f.store, 11)->text, "改过的话") << "the edit reaches the row once the server accepts it";

    ComposerFixture g;
    g.chat->replyTarget = 10;
    g.type("好的");
    g.host->tap(Query::byLabel("发送"));
    g.host->settle();
    // The new message's id is not known in advance, so it is looked up by its text, which no
    // seeded message shares.
    const ChatMessage* sent = nullptr;
    for (const auto& m : g.store->messages())
        if (m.text == "好的") sent = &m;
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->replyToMessageID, 10);
    EXPECT_EQ(sent->status, MessageStatus::sent);
}

TEST(ComposerView, EmojiGoToTheEndOfTheDraftAndToTheFrontOfTheRecentList) {
    ComposerFixture f;
    f.type("你好");
    f.host->tap(Query::byLabel("表情"));
    // Each cell uses its emoji as its id, so the children's ids give the list in display order.
    auto recentTexts = [&] {
        std::vector<std::string> out;
        for (auto& cell : f.host->get(Query::byId("RecentEmojiGrid")).children) out.emplace_back(cell->id);
        return out;
    };
    EXPECT_EQ(recentTexts(), (std::vector<std::string>{"👍", "\u2764\uFE0F", "😂", "🎉"}));

    // 😂 is in both grids, so a lookup by id alone could hit the recent one; searching this grid's
    // children settles which cell is tapped.
    auto& all = f.host->get(Query::byId("AllEmojiGrid"));
    Node* laugh = nullptr;
    for (auto& cell : all.children)
        if (cell->id == "😂") laugh = cell.get();
    ASSERT_NE(laugh, nullptr);
    // This taps a node directly, not through a query, and settle then brings the tree up to date
    // before anything is read.
    ASSERT_TRUE(f.host->host().tap(laugh));
    f.host->settle();
    EXPECT_EQ(*f.chat->draft, "你好😂");
    EXPECT_EQ(recentTexts(), (std::vector<std::string>{"😂", "👍", "\u2764\uFE0F", "🎉"}));
    EXPECT_EQ(*f.chat->panel, ComposerPanel::emoji) << "choosing an emoji leaves the panel open";

    // The same emoji from the recent grid gives the same string.
    ASSERT_TRUE(f.host->host().tap(f.host->get(Query::byId("RecentEmojiGrid")).children.front().get()));
    // The front cell is 😂 after the first choice. Choosing it again lengthens the draft, but the
    // recent list keeps its four entries.
    f.host->settle();
    EXPECT_EQ(*f.chat->draft, "你好😂😂");
    EXPECT_EQ(recentTexts().size(), 4u);
}

TEST(ComposerView, AMoreActionOpensItsFlowBeforeThePanelCloses) {
    ComposerFixture f;
    f.host->tap(Query::byLabel("更多"));
    ASSERT_TRUE(f.host->tap(Query::byLabel("位置")));
    ASSERT_EQ(f.chat->opened.size(), 1u);
    EXPECT_EQ(f.chat->opened.front().first, MoreAction::location);
    // The harness copies the panel value at the moment it is asked. Had the composer closed the
    // panel first, nullopt would have been recorded here.
    EXPECT_EQ(f.chat->opened.front().second, ComposerPanel::more) << "asked while the panel was still open";
    EXPECT_EQ(*f.chat->panel, std::nullopt);
    EXPECT_FALSE(f.host->exists(Query::byId("MoreActionsPanel")));
}

TEST(ComposerView, TheEmojiPanelStartsAfreshEachTimeItOpens) {
    BareFixture f;
    f.host->tap(Query::byLabel("表情"));
    // Tab and pack are both moved away from their starting values, so the checks at the end can
    // tell a fresh panel from a remembered one.
    ASSERT_TRUE(f.host->tap(Query::byId("StickerPanelTab.packs")));
    ASSERT_TRUE(f.host->tap(Query::byId("StickerPack.mood")));
    // The panel is looked up anew on every call, because a pointer kept from before the close
    // could keep the old view alive and report its old selection.
    auto panel = [&] { return std::dynamic_pointer_cast<EmojiPanel>(f.host->get(Query::byId("EmojiPanel")).owner.lock()); };
    EXPECT_EQ(panel()->selectedPackID(), "mood");

    f.host->tap(Query::byLabel("表情"));
    EXPECT_FALSE(f.host->exists(Query::byId("EmojiPanel")));
    f.host->tap(Query::byLabel("表情"));
    EXPECT_EQ(panel()->selectedTab(), StickerPanelTab::emoji);
    EXPECT_EQ(panel()->selectedPackID(), "daily");
}
