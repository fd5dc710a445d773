/*
 * Drives the emoji and sticker panel through a test host. The tests tap, long-press and drag nodes
 * found by identifier, text or label, then read the rendered tree and the panel's own state. A
 * small screen component feeds the panel a store and logs what it hands back, and a fixture wires
 * store, screen and host together in that order. The drag tests run the drop delegate first over a
 * plain local list, where each step can be traced by hand, and then over the panel's personal grid
 * backed by the store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/Composer/ComposerStoreOperations.hpp"
#include "app/Conversation/Composer/EmojiPanel.hpp"
#include "app/Conversation/Composer/StickerDropDelegate.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/TestHost.hpp"
#include "platform/ui/TextDump.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::convtest;

namespace {

// The panel as the composer shows it, with what it hands back logged.
struct PanelScreen : Component {
    // Null until the fixture assigns it, which has to happen before the host gets the screen.
    std::shared_ptr<ConversationStore> store;
    std::vector<std::string> recent{"👍"};
    std::vector<std::string> emojis;
    std::vector<StickerAsset> sent;
    // Feeds newCandidateID, so generated candidates get the predictable ids C0, C1, C2 and so on
    // in each fresh screen.
    int ids = 0;
    // The callbacks hold a raw pointer to this screen, so the screen has to outlive the panel
    // built here; the fixture's shared pointer sees to that.
    View body() override {
        return EmojiPanel::make({
            .store = store,
            .recentEmojis = recent,
            .selectEmoji = [this](const std::string& e) { emojis.push_back(e); },
            .sendSticker = [this](const StickerAsset& s) { sent.push_back(s); },
            .newCandidateID = [this] { return "C" + std::to_string(ids++); },
        });
    }
};

// Member order matters: the host is declared last and so destroyed first, while the screen and the
// stores it works on still exist.
struct PanelFixture {
    StoreFixture stores;
    std::shared_ptr<PanelScreen> screen = std::make_shared<PanelScreen>();
    std::unique_ptr<TestHost> host;

    explicit PanelFixture(std::vector<std::string> recent = {"👍"}) {
        // Store and recents go in before the host is made, because body() reads both when the tree
        // is built.
        screen->store = stores.makeStore();
        screen->recent = std::move(recent);
        host = std::make_unique<TestHost>(screen);
    }
    // Reaches the component through the node it rendered: the node's weak owner is locked and cast
    // to EmojiPanel. The shared pointer is a temporary, so the returned reference relies on the
    // host's tree keeping the panel alive, and the panel must be on screen when this is called.
    EmojiPanel& panel() { return *std::dynamic_pointer_cast<EmojiPanel>(host->get(Query::byId("EmojiPanel")).owner.lock()); }
    bool tap(const std::string& id) { return host->tap(Query::byId(id)); }
    // Collects the ids of the direct children in display order, so one comparison checks both
    // which cells there are and how they are sorted. Deeper nodes are not visited.
    std::vector<std::string> childIDs(const std::string& container) {
        std::vector<std::string> out;
        for (auto& c : host->get(Query::byId(container)).children) out.emplace_back(c->id);
        return out;
    }
    bool hasText(const std::string& t) { return host->exists(Query::byText(t)); }
};

} // namespace

TEST(EmojiPanelView, EmojiTabShowsRecentOnlyWhenThereAreSome) {
    PanelFixture none(std::vector<std::string>{});
    EXPECT_EQ(none.panel().selectedTab(), StickerPanelTab::emoji) << "no personal stickers: the emoji tab";
    EXPECT_FALSE(none.hasText("最近使用"));
    EXPECT_FALSE(none.host->exists(Query::byId("RecentEmojiGrid")));
    EXPECT_TRUE(none.hasText("全部 Emoji"));
    // Counted with no recents, so the number covers the full grid alone.
    EXPECT_EQ(none.childIDs("AllEmojiGrid").size(), 180u);

    PanelFixture some;
    EXPECT_TRUE(some.hasText("最近使用"));
    // A recent emoji's cell uses the emoji itself as its id.
    EXPECT_EQ(some.childIDs("RecentEmojiGrid"), std::vector<std::string>{"👍"});
}

TEST(EmojiPanelView, PacksTabStartsOnTheFirstPackAndAChipSwitchesTheGrid) {
    PanelFixture f;
    ASSERT_TRUE(f.tap("StickerPanelTab.packs"));
    EXPECT_TRUE(f.hasText("官方表情包"));
    // No chip has been tapped yet, so this is the pack the tab picks by itself.
    EXPECT_EQ(f.panel().selectedPackID(), "daily");
    EXPECT_EQ(f.childIDs("StickerGrid"),
              (std::vector<std::string>{"daily-received", "daily-thanks", "daily-later", "daily-no-problem", "daily-thinking",
                                        "daily-busy", "daily-coffee", "daily-goodnight"}));
    ASSERT_TRUE(f.tap("StickerPack.mood"));
    EXPECT_EQ(f.panel().selectedPackID(), "mood");
    // The first id shows that the grid changed packs and the count that nothing of the old pack
    // stayed behind; the other mood ids are not pinned down.
    EXPECT_EQ(f.childIDs("StickerGrid").front(), "mood-happy");
    EXPECT_EQ(f.childIDs("StickerGrid").size(), 8u);
}

TEST(EmojiPanelView, ATappedStickerIsHandedBackOnceAndThePanelStaysOnItsTab) {
    PanelFixture f;
    f.tap("StickerPanelTab.packs");
    ASSERT_TRUE(f.tap("Sticker.daily-thanks"));
    // An ASSERT, because front() on an empty vector below would be undefined.
    ASSERT_EQ(f.screen->sent.size(), 1u);
    EXPECT_EQ(f.screen->sent.front().id, "daily-thanks");
    EXPECT_EQ(f.screen->sent.front().text, "谢谢");
    EXPECT_EQ(f.panel().selectedTab(), StickerPanelTab::packs);
    EXPECT_TRUE(f.host->exists(Query::byId("EmojiPanel")));
}

TEST(EmojiPanelView, PackStickerMenuOffersAddingAndTheAIRevision) {
    PanelFixture f;
    f.tap("StickerPanelTab.packs");
    // The sticker is found by its visible title, and the labels are compared in menu order.
    EXPECT_EQ(f.host->contextMenuLabels(Query::byText("谢谢")), (std::vector<std::string>{"添加到我的表情包", "AI 改一版"}));
}

TEST(EmojiPanelView, AIRevisionOfAStickerStartsFromIt) {
    PanelFixture f;
    f.tap("StickerPanelTab.packs");
    ASSERT_TRUE(f.host->contextMenu(Query::byText("谢谢"), "AI 改一版"));
    // Exactly one presentation is expected, and it must be a sheet.
    ASSERT_EQ(f.host->presented(), std::vector<Presentation::Style>{Presentation::Style::sheet});
    EXPECT_TRUE(f.hasText("AI 二次创作"));
    EXPECT_EQ(f.panel().ai().inputMode, AIStickerInputMode::sticker);
    EXPECT_EQ(f.host->valueOf(Query::byId("AIPromptEditor")), "参考这个表情，做一版更适合聊天发送的");
    EXPECT_FALSE(f.hasText("比如：更可爱一点，加上“收到”两个字")) << "the placeholder hides behind guidance";
    auto& source = f.host->get(Query::byId("AISourceCard"));
    // The dump writes symbols in square brackets and texts in quotes, so these two searches tell
    // the sticker's picture from its title.
    EXPECT_NE(dumpNode(source).find("[hands.sparkles.fill]"), std::string::npos) << dumpNode(source);
    EXPECT_NE(dumpNode(source).find("\"谢谢\""), std::string::npos) << dumpNode(source);
    EXPECT_TRUE(f.hasText("生成后预览"));
}

TEST(EmojiPanelView, AIComposerFromTheAddDialogGeneratesAndSendsACandidate) {
    PanelFixture f;
    f.tap("StickerPanelTab.custom");
    EXPECT_EQ(f.childIDs("PersonalStickerGrid"), std::vector<std::string>{"add"}) << "an empty list shows the add cell alone";
    ASSERT_TRUE(f.tap("AddSticker"));
    EXPECT_EQ(f.host->alertTitle(), "添加表情");
    EXPECT_EQ(f.host->alertMessage(), "相册创建和 AI 创建都会进入自定义表情包，可删除和拖放排序。");
    EXPECT_EQ(f.host->alertButtons(), (std::vector<std::string>{"从相册创建", "AI 二次创建", "取消"}));
    ASSERT_TRUE(f.host->alertButton("AI 二次创建"));
    // Choosing a button has to clear the alert as well as open the composer.
    EXPECT_FALSE(f.host->alertTitle().has_value());
    EXPECT_TRUE(f.hasText("AI 二次创作"));
    EXPECT_TRUE(f.hasText("比如：更可爱一点，加上“收到”两个字"));
    EXPECT_TRUE(f.hasText("还没有生成结果"));
    EXPECT_TRUE(f.hasText("需要一句创作指导"));
    EXPECT_TRUE(f.host->get(Query::byId("AIGenerate")).disabled) << "no guidance, nothing to generate";

    // The editor is read only after both taps, so the expected text is their combined result; it
    // opens with the tapped words 更夸张. The composer started with no guidance, so nothing older is
    // mixed in.
    ASSERT_TRUE(f.host->tap(Query::byText("更夸张")));
    ASSERT_TRUE(f.tap("AIHoldToTalk"));
    EXPECT_EQ(f.host->valueOf(Query::byId("AIPromptEditor")), "更夸张，把这个表情改得更有聊天感，加上“别急”两个字");
    // The same control answers a press held for 0.4 seconds, and after that the input mode reads
    // as voice.
    ASSERT_TRUE(f.host->longPress(Query::byId("AIHoldToTalk"), 0.4));
    EXPECT_EQ(f.panel().ai().inputMode, AIStickerInputMode::voice);
    EXPECT_TRUE(f.hasText("指导已就绪"));

    // A chip's id names its row and then its value, so a choice in the 风格 row can be checked
    // against the 开心 still set in the mood row.
    ASSERT_TRUE(f.tap("AIChip.风格.手绘"));
    EXPECT_EQ(f.panel().ai().style, "手绘");
    EXPECT_EQ(f.panel().ai().mood, "开心") << "the mood row is unaffected";

    ASSERT_TRUE(f.tap("AIGenerate"));
    // One generation asks for four ids. The counter of this fresh screen starts at 0, which gives
    // C0 to C3 behind the ai-preview- prefix.
    EXPECT_EQ(f.childIDs("AICandidateGrid"),
              (std::vector<std::string>{"ai-preview-C0", "ai-preview-C1", "ai-preview-C2", "ai-preview-C3"}));
    EXPECT_TRUE(f.hasText("可保存或直接发送"));
    EXPECT_TRUE(f.host->exists(Query::byId("AIRegenerate")));

    // Picks the third candidate, so a send that fell back to the first one would show up in the id
    // checked below.
    ASSERT_TRUE(f.tap("AICandidate.ai-preview-C2"));
    // Reads the line width of the stroke drawn over a tile's first child. A tile without an
    // overlay gives an empty string, so a missing outline fails the comparison instead of
    // dereferencing null.
    auto outline = [&](const std::string& id) {
        auto& tile = f.host->get(Query::byId("AICandidate." + id));
        const Mod* overlay = tile.children.front()->mod("overlay");
        return overlay ? overlay->view->mod("stroke")->arg("lineWidth") : std::string();
    };
    // Widths are compared as text: 2 marks the chosen tile and 1 an unchosen one.
    EXPECT_EQ(outline("ai-preview-C2"), "2");
    EXPECT_EQ(outline("ai-preview-C0"), "1");

    ASSERT_TRUE(f.tap("AISend"));
    ASSERT_EQ(f.screen->sent.size(), 1u);
    EXPECT_EQ(f.screen->sent.front().id, "ai-preview-C2");
    EXPECT_TRUE(f.screen->sent.front().isAICandidate);
    EXPECT_TRUE(f.host->presented().empty()) << "sending closes the composer";
    EXPECT_EQ(f.panel().selectedTab(), StickerPanelTab::custom) << "sending leaves the tab as it was";
    EXPECT_EQ(f.panel().ai().candidates.size(), 4u) << "the candidates stay until the next opening";
}

TEST(EmojiPanelView, TheAIComposerClosesByItsButtonOrBySwipingDown) {
    PanelFixture f;
    f.tap("StickerPanelTab.custom");
    f.tap("AddSticker");
    f.host->alertButton("AI 二次创建");
    ASSERT_TRUE(f.host->tap(Query::byLabel("关闭 AI 二次创作")));
    EXPECT_TRUE(f.host->presented().empty());
    EXPECT_FALSE(f.panel().ai().shown);

    // The custom tab is still selected after closing, so the add cell can be tapped again without
    // switching tabs.
    f.tap("AddSticker");
    f.host->alertButton("AI 二次创建");
    // The swipe closes the sheet from the host's side, yet the panel's own shown flag has to
    // follow.
    ASSERT_TRUE(f.host->dismissSheet());
    EXPECT_FALSE(f.panel().ai().shown);
}

namespace {

// Reorderable cells over a local order, each with the personal grid's drop handler; the move
// puts the dragged id in the target's place, as the store's library does.
struct ReorderBoard : Component {
    std::vector<std::string> order{"a", "b", "c", "d"};
    // The id of the cell being dragged, empty when no drag of this board is under way. The
    // delegates share it, which is how a cell learns what is coming over it.
    State<std::optional<std::string>> dragging;
    int moves = 0;
    View body() override {
        Children cells;
        // One binding is copied into each cell's closures, so the id set where a drag starts is
        // seen wherever it goes.
        auto binding = dragging.binding();
        for (const auto& id : order) {
            StickerDropDelegate delegate{id, binding, [this](const std::string& moved, const std::string& target) {
                                             ++moves;
                                             // The target's index is taken before the erase.
                                             // Dragging a over b: index 1, erasing a leaves b, c,
                                             // d, and inserting at 1 gives b, a, c, d. Dragging d
                                             // over c: index 2 gives a, b, d, c. The dragged id
                                             // thus lands after the target going forward and
                                             // before it going back.
                                             auto at = std::find(order.begin(), order.end(), target) - order.begin();
                                             std::erase(order, moved);
                                             order.insert(order.begin() + at, moved);
                                         }};
            // Starting a drag records this cell's id in the binding. The drop ignores the dropped
            // strings it is passed, since the delegate works from the binding; entering a cell is
            // what moves the order.
            cells.push_back(Text(id)
                                .draggable(id, [binding, id] { binding.set(id); })
                                .dropDestination([delegate](const std::vector<std::string>&) { return delegate.performDrop(); },
                                                 [delegate] { delegate.dropEntered(); })
                                .accessibilityIdentifier("cell-" + id));
        }
        return VStack(std::move(cells));
    }
};

} // namespace

TEST(StickerDragReordering, TheDraggedStickerTakesEachEnteredPlaceAndTheDropEndsTheDrag) {
    // The field over lists the cells entered, in order, and moves counts calls of the move
    // callback, so a step that should do nothing can be told from two that cancel out.
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> over;
        std::vector<std::string> want;
        int moves;
    };
    // Traced: a over b, c, d goes bacd, bcad, bcda. d over c, b, a goes abdc, adbc, dabc. b over c
    // gives acbd, and entering c again puts b back at index 1, abcd, after two moves. A cell
    // entered by itself makes no move.
    const Case cases[] = {
        {"forward to the end", "a", {"b", "c", "d"}, {"b", "c", "d", "a"}, 3},
        {"backward to the front", "d", {"c", "b", "a"}, {"d", "a", "b", "c"}, 3},
        {"out and back over the same neighbour", "b", {"c", "c"}, {"a", "b", "c", "d"}, 2},
        {"dropped on itself", "c", {"c"}, {"a", "b", "c", "d"}, 0},
    };
    for (const auto& c : cases) {
        auto board = std::make_shared<ReorderBoard>();
        TestHost t(board);
        std::vector<Query> over;
        // Cells are named by id rather than position, because positions change while the drag
        // runs.
        for (const auto& id : c.over) over.push_back(Query::byId("cell-" + id));
        ASSERT_TRUE(t.dragAndDrop(Query::byId("cell-" + c.source), over)) << c.name;
        EXPECT_EQ(board->order, c.want) << c.name;
        EXPECT_EQ(board->moves, c.moves) << c.name;
        EXPECT_FALSE(board->dragging->has_value()) << c.name << ": the drop ends the drag";

        // After the drop, a drag that comes over a cell without one of ours under way (from
        // outside the grid) moves nothing.
        const auto before = board->order;
        // Goes to the host directly, with no drag started first, so the binding is still empty
        // when the cell is entered.
        ASSERT_TRUE(t.host().dropEntered(&t.get(Query::byId("cell-b"))));
        t.settle();
        EXPECT_EQ(board->order, before) << c.name;
        EXPECT_EQ(board->moves, c.moves) << c.name;
    }
}

TEST(StickerDragReordering, PersonalStickersReorderInTheStoreWhileTheDragMoves) {
    PanelFixture f;
    auto& store = *f.screen->store;
    // Added to the front one after another: the personal list reads s3, s2, s1.
    for (const char* id : {"saved-s1", "saved-s2", "saved-s3"})
        composerStore::addStickerToFavorites(store, StickerAsset{.id = id, .title = id, .symbol = "star.fill"});
    f.tap("StickerPanelTab.custom");
    // The add cell comes after the saved stickers and is not one of the store's ids.
    ASSERT_EQ(f.childIDs("PersonalStickerGrid"), (std::vector<std::string>{"saved-s3", "saved-s2", "saved-s1", "add"}));

    ASSERT_TRUE(f.host->dragAndDrop(Query::byId("Sticker.saved-s3"),
                                    {Query::byId("Sticker.saved-s2"), Query::byId("Sticker.saved-s1")}));
    // s3 passes s2 and then s1: s2, s3, s1 and then s2, s1, s3. The store is checked as well as
    // the grid, so a reorder that only changed the display would fail.
    EXPECT_EQ(store.favoriteStickerIDs(), (std::vector<std::string>{"saved-s2", "saved-s1", "saved-s3"}));
    EXPECT_EQ(f.childIDs("PersonalStickerGrid"), (std::vector<std::string>{"saved-s2", "saved-s1", "saved-s3", "add"}));
    EXPECT_FALSE(f.host->dragAndDrop(Query::byId("Sticker.saved-s1"), {Query::byId("AddSticker")}))
        << "the add cell takes no drop";
    EXPECT_EQ(store.favoriteStickerIDs(), (std::vector<std::string>{"saved-s2", "saved-s1", "saved-s3"}));
}
