/*
 * Covers the contacts screen in two layers. The first tests call plain functions that filter
 * friends, build avatar addresses and turn a server summary into a profile. The others draw single
 * views in a TestHost, then read their texts, tap them and look up nodes by kind or id. Image
 * loading phases are shared by all hosts, so the avatar test has to clear them itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/App/ContactsRules.hpp"
#include "app/App/ContactsViews.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// Keeps the order of the list, so comparing ids also checks that filtering does not reorder
// friends.
std::vector<std::int64_t> ids(const std::vector<FriendProfile>& list) {
    std::vector<std::int64_t> out;
    for (auto& f : list) out.push_back(f.id);
    return out;
}

TEST(ContactsRules, FilterMatchesNicknameOrHandleIgnoringCase) {
    // The third friend's remark contains "alice", yet the query "ALICE" must find only friend 12,
    // which shows that remarks are left out.
    const std::vector<FriendProfile> friends = {FriendProfile(12, "alice", "user_12", "", "同事"),
                                                FriendProfile(34, "Bob", "user_34", "", ""),
                                                FriendProfile(123, "张伟", "user_123", "", "alice's friend")};
    struct Case {
        std::string query;
        std::vector<std::int64_t> expected;
    };
    // A query of nothing but white space counts as empty and returns everyone. "12" finds both
    // user_12 and user_123, since any part of the handle may match.
    const std::vector<Case> table = {
        {" \n ", {12, 34, 123}}, {"ALICE", {12}}, {"bob", {34}}, {"12", {12, 123}},  // digits find ids in the handle
        {"张", {123}},           {"同事", {}},    // remarks are not searched
        {"user_", {12, 34, 123}},
    };
    for (const auto& c : table) EXPECT_EQ(ids(contacts::filteredContacts(friends, c.query)), c.expected) << c.query;
    EXPECT_EQ(contacts::status(friends[0]), "同事");
    // A friend without a remark gets a fixed text as status.
    EXPECT_EQ(contacts::status(friends[1]), "已添加");
}

TEST(ContactsRules, AvatarAddressesLiveUnderTheApiBase) {
    // This is the RPC address, not the base. The expected results show "/v1/rpc" cut off and the
    // "/zuno" before it kept.
    const std::string account = "https://api.example.test/zuno/v1/rpc";
    struct Case {
        std::string text, expected;
    };
    // Full web addresses are only trimmed. Anything else is a path under the base: slashes at both
    // ends go, a space becomes %20, and "//other.test/a.png" does not switch to another host.
    const std::vector<Case> table = {
        {"", ""},
        {"  ", ""},
        {" https://cdn.example.test/x.png ", "https://cdn.example.test/x.png"},
        {"/avatars/1.png", "https://api.example.test/zuno/avatars/1.png"},
        {"avatars/1.png/", "https://api.example.test/zuno/avatars/1.png"},
        {"//other.test/a.png", "https://api.example.test/zuno/other.test/a.png"},
        {"a b.png", "https://api.example.test/zuno/a%20b.png"},
    };
    for (const auto& c : table) EXPECT_EQ(contacts::normalizedRemoteURL(c.text, account), c.expected) << c.text;

    // No nickname is set, so both the nickname and the handle are made from the user ID 42.
    FriendSummary s;
    s.userID = 42;
    s.avatarURL = "/a.png";
    auto f = contacts::contact(s, account);
    EXPECT_EQ(f.nickname, "用户 42");
    EXPECT_EQ(f.zunoID, "user_42");
    EXPECT_EQ(f.avatarURL, "https://api.example.test/zuno/a.png");
}

// Wraps a function as a component, because TestHost takes a component and not a bare view. The
// function runs for each body() call, so it must be set before the host is built.
struct Pieces : Component {
    std::function<View()> make;
    View body() override { return make(); }
};

// The host may call the function again on a later redraw, so whatever a lambda captures by
// reference has to outlive the returned host.
std::unique_ptr<TestHost> show(std::function<View()> f) {
    auto p = std::make_shared<Pieces>();
    p->make = std::move(f);
    return std::make_unique<TestHost>(p);
}

TEST(ContactsViews, QuickActionBadgeShowsOnlyAPositiveCountInFull) {
    // Zero and negative counts draw no badge text. 120 is written out and not shortened.
    for (auto [badge, text] : std::vector<std::pair<int, std::string>>{{0, ""}, {-1, ""}, {5, "5"}, {120, "120"}}) {
        auto t = show([badge = badge] { return ContactsQuickActionRow{"person.badge.plus", "新的朋友", "副标题", badge}.body(); });
        std::vector<std::string> expected = {"新的朋友", "副标题"};
        if (!text.empty()) expected.push_back(text);
        EXPECT_EQ(t->texts(), expected) << badge;
    }
}

TEST(ContactsViews, RowShowsItsBadgeAndStartStates) {
    int starts = 0;
    FriendProfile f(7, "alice", "user_7", "", "");
    auto idle = show([&] { return ContactRow{f, "", "已添加", false, [&] { ++starts; }}.body(); });
    // The texts come in drawing order: avatar initial, name, badge, status.
    EXPECT_EQ(idle->texts(), (std::vector<std::string>{"a", "alice", "", "已添加"})) << "the empty badge capsule still draws";
    EXPECT_TRUE(idle->exists(Query::byText("开始聊天")));
    ASSERT_TRUE(idle->tap(Query::byId("ContactStartChat-7")));
    EXPECT_EQ(starts, 1);

    auto busy = show([&] { return ContactRow{f, "星标", "最近聊过", true, [&] { ++starts; }}.body(); });
    EXPECT_FALSE(busy->exists(Query::byText("开始聊天")));
    EXPECT_TRUE(busy->exists(Query::byKind(Kind::progress)));
    EXPECT_FALSE(busy->tap(Query::byId("ContactStartChat-7"))) << "ignores taps while starting";
    // The busy row has its own callback on the same counter, so a count still at 1 proves that its
    // tap did not get through.
    EXPECT_EQ(starts, 1);
}

TEST(ContactsViews, AvatarShowsTheFirstCharacterAndLoadsOnlyWebAddresses) {
    struct Case {
        std::string name, url;
        std::string initial;
        bool loads;
    };
    // The initial is one visible character, which may be several code points: the emoji with its
    // joiner stays whole, and "e" keeps its combining accent. A URL of spaces counts as none, and
    // only the https address leads to a picture.
    const std::vector<Case> table = {
        {"alice", "", "a", false},
        {"", "   ", "", false},
        {"👩‍💻 dev", "", "👩‍💻", false},
        {"e\xCC\x81t\xC3\xA9", "", "e\xCC\x81", false},
        {"Bo", "  https://img.test/b.png ", "B", true},
        {"Bo", "file:///etc/passwd", "B", false},
        {"Bo", "javascript:alert(1)", "B", false},
    };
    for (const auto& c : table) {
        // Phases are kept outside the host by URL, and "Bo" appears several times, so each case
        // starts from a clean state.
        clearAsyncImagePhases();
        auto t = show([c] { return contacts::ContactAvatar{c.name, c.url}.body(); });
        EXPECT_EQ(t->texts(), std::vector<std::string>{c.initial}) << c.name;
        auto images = t->findAll(Query::byKind(Kind::asyncImage));
        // Having no image node at all is a valid result, but only for a case that is not meant to
        // load.
        if (images.empty()) {
            EXPECT_FALSE(c.loads) << c.url;
            continue;
        }
        // The address is trimmed before it reaches the image, and the phase below must be set
        // under that same trimmed URL to have an effect.
        EXPECT_EQ(images[0]->more().url, std::string(unicode::trimmed(c.url)));
        // What the loader reports decides whether a picture covers the tile.
        setAsyncImagePhase(images[0]->more().url, 1);
        // The new phase shows up only after the view has been drawn again.
        t->settle();
        // The tile counts as covered when a shape is drawn and the image's first child is
        // something other than an empty view.
        const bool covered = t->findAll(Query::byKind(Kind::shape)).size() > 0 &&
                             t->get(Query::byKind(Kind::asyncImage)).children.at(0)->kind != Kind::empty;
        EXPECT_EQ(covered, c.loads) << c.url;
    }
    // Leaves no phases behind for tests that run later in the same process.
    clearAsyncImagePhases();
}

TEST(ContactsViews, PopEnablerTakesNoSpaceAndPushedScreensStillGoBack) {
    struct Stack : Component {
        // The single source for what is on the stack: the test pushes by writing to it, and going
        // back removes the entry through the binding.
        State<std::vector<std::int64_t>> path;
        View body() override {
            return NavigationStack(path.binding(), Text("root"), [](std::int64_t id) {
                return VStack({Text("chat " + std::to_string(id))})
                    .background(NativeInteractivePopEnabler())
                    .navigationBarBackButtonHidden()
                    .navigationBarHidden();
            });
        }
    };
    auto stack = std::make_shared<Stack>();
    TestHost t(stack);
    EXPECT_FALSE(t.goBack()) << "nothing to go back to from the root";
    stack->path = std::vector<std::int64_t>{5};
    // The push takes effect when the stack is redrawn, so the host has to settle before it is
    // queried.
    t.settle();
    EXPECT_TRUE(t.exists(Query::byText("chat 5")));
    EXPECT_TRUE(t.goBack()) << "a hidden back button keeps the edge swipe";
    // goBack() must also change the path itself. Otherwise the next redraw would bring the chat
    // back.
    EXPECT_TRUE(stack->path->empty());
    auto marker = show([] { return NativeInteractivePopEnabler(); });
    auto* frame = marker->get(Query::byKind(Kind::shape)).mod("frame");
    ASSERT_TRUE(frame);
    // Arguments of a modifier are kept as text, so the zero size is compared with "0".
    EXPECT_EQ(frame->arg("width"), "0");
    EXPECT_EQ(frame->arg("height"), "0");
}

} // namespace
