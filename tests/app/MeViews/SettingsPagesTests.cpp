/*
 * Mounts the settings root, the developer options and the account security page in a navigation
 * stack and walks through them by tapping, typing and answering alerts. SettingsHolder supplies
 * the stack and the stores, and the SettingsPages fixture keeps one settings store and one search
 * store per test, so the root, the pages pushed from it and the assertions look at the same state.
 * Endpoint choices are kept in the standard user defaults, which the tests share, so they are
 * removed before each test. Most checks compare the visible texts of a node, joined with " | ",
 * which fixes their order as well as their wording.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Me/MeDestinationView.hpp"
#include "app/Search/GlobalSearchStore.hpp"
#include "app/Settings/AccountSecurityStore.hpp"
#include "app/Settings/AccountSecurityView.hpp"
#include "app/Settings/ServerEndpointStore.hpp"
#include "app/Settings/SettingsViews.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/MeViews/MeViewsFixture.hpp"
#include "tests/support/fake/EndpointConfigRoutes.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// A Me stack around a settings screen, with the stores the Me tab hands its pages.
struct SettingsHolder : Component {
    // A builder and not a finished view: body() calls it anew each time it runs.
    std::function<View()> root;
    MeRootStores stores;
    // Open to the tests, which read the depth of the stack from it: empty means the root shows,
    // one entry means a single pushed page.
    State<std::vector<MePage>> path;
    SettingsHolder(std::function<View()> r, MeRootStores s) : root(std::move(r)), stores(std::move(s)) {}
    View body() override {
        // The stores are copied into the closure, so it holds its own shared pointers and does not
        // reach back into the holder.
        return NavigationStack(path.binding(), root(), [stores = stores](const MePage& p) { return meDestinationView(p, stores); });
    }
};

class SettingsPages : public me_test::SignedInMeFixture {
protected:
    void SetUp() override {
        SignedInMeFixture::SetUp();
        // A selection or endpoint list left by an earlier test would change which endpoint is
        // current, so all three keys go before a test opens a screen.
        for (auto key : {ServerEndpointStore::selectedKey, ServerEndpointStore::cachedEndpointsKey, ServerEndpointStore::lastSyncKey})
            UserDefaults::standard().remove(key);
    }
    // Handed to the root and, through the holder, to the pushed pages. This sharing is what lets a
    // clear on the storage page show its state on the root as well.
    std::shared_ptr<SettingsStore> settings = std::make_shared<SettingsStore>();
    std::shared_ptr<GlobalSearchStore> search = std::make_shared<GlobalSearchStore>();

    // Without a conversation store the pages get a null one, which is enough for tests that clear
    // no chat.
    std::shared_ptr<SettingsHolder> holder(std::function<View()> root, std::shared_ptr<ConversationStore> conversations = nullptr) {
        return std::make_shared<SettingsHolder>(std::move(root), MeRootStores{store, search, conversations, settings});
    }
    std::shared_ptr<SettingsHolder> rootHolder(std::shared_ptr<ConversationStore> conversations = nullptr) {
        // Members cannot be captured by value directly, so local copies are made. The closures
        // then hold the stores themselves and not the fixture.
        auto s = settings;
        auto q = search;
        return holder([s, q, conversations] {
            return child<SettingsRootScreen>([s, q, conversations] { return std::make_shared<SettingsRootScreen>(s, q, conversations); });
        }, conversations);
    }
    // The navigation title of the topmost list.
    static std::string topTitle(TestHost& t) {
        // Searches from the last list to the first, because a pushed page's list comes after the
        // ones beneath it. Lists without a title are skipped, and an empty string means that none
        // has one.
        auto lists = t.findAll(Query::byKind(Kind::list));
        for (auto it = lists.rbegin(); it != lists.rend(); ++it)
            if (auto* m = (*it)->mod(ModKind::navigationTitle)) return m->arg("title");
        return {};
    }
    // The developer options screen, on a store of its own as the Me tab opens it.
    std::unique_ptr<TestHost> openDeveloperOptions() {
        return mountTall(holder([] { return child<DeveloperOptionsScreen>([] { return std::make_shared<DeveloperOptionsScreen>(); }); }),
                         session);
    }
    static bool anyIdStartingWith(const Node& n, const std::string& prefix) {
        // Tests the node itself before its children, depth first, and stops at the first match.
        if (n.accessibilityId.starts_with(prefix)) return true;
        for (auto& c : n.children)
            if (anyIdStartingWith(*c, prefix)) return true;
        return false;
    }
};

// Each page is entered from the root and left again with goBack, because the next title can only
// be tapped while the root shows.
TEST_F(SettingsPages, TheRootListsNinePagesAndEachOpensItsOwn) {
    auto h = rootHolder();
    auto t = mountTall(h, session);
    // The whole text is compared, so an added, missing or moved row fails here. The closing "idle"
    // is the state of the clear action.
    EXPECT_EQ(textOf(*t, "SettingsRootScreen"),
              "账号安全 | 设备 | 加密身份 | 隐私 | 通知 | 存储 | 语言 | 开发者选项 | 关于 | 清空当前会话历史 | idle");
    EXPECT_EQ(t->get(Query::byId("SettingsRootScreen")).mod(ModKind::navigationTitle)->arg("title"), "设置");

    struct Page {
        const char* title;
        const char* raw;
        std::string texts;
    };
    // The host name is asked for at run time, so the expected text holds on whatever machine runs
    // the test.
    const Page pages[] = {
        {"设备", "devices", "本机 | " + processInfo::hostName() + " | 最近登录 | 刚刚"},
        {"加密身份", "encryption", "本机尚未设置加密身份"},
        {"隐私", "privacy", "在线状态仅好友可见 | 手机号搜索已关闭"},
        {"通知", "notifications", "新消息通知 | @我提醒 | 勿扰时段 23:00-08:00"},
        {"语言", "language", "简体中文 | English"},
        {"关于", "about", "Zunora | Zunora | 版本 | 1.0 local"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.raw);
        ASSERT_TRUE(t->tap(Query::byText(p.title)));
        const std::string id = std::string("SettingsDetail-") + p.raw;
        ASSERT_TRUE(t->exists(Query::byId(id))) << t->dump();
        EXPECT_EQ(textOf(*t, id), p.texts);
        EXPECT_EQ(t->get(Query::byId(id)).mod(ModKind::navigationTitle)->arg("title"), p.title);
        ASSERT_TRUE(t->goBack());
    }

    // The storage page measures this device's caches, and shares the clear state with the root.
    ASSERT_TRUE(t->tap(Query::byText("存储")));
    // The size is not there when the page opens; until it has been measured the placeholder "统计中"
    // stands in its place.
    ASSERT_TRUE(waitFor(*t, [&] { return textOf(*t, "SettingsDetail-storage").find("统计中") == std::string::npos; }));
    const auto storage = textOf(*t, "SettingsDetail-storage");
    // The measured size differs between machines, so only the fixed text before and after it is
    // compared.
    EXPECT_TRUE(storage.starts_with("图片视频缓存 | ")) << storage;
    EXPECT_EQ(storage.find("142 MB"), std::string::npos) << storage;
    EXPECT_TRUE(storage.ends_with("清空当前会话历史 | idle")) << storage;
    ASSERT_TRUE(t->goBack());

    ASSERT_TRUE(t->tap(Query::byText("开发者选项")));
    EXPECT_TRUE(t->exists(Query::byId("SettingsDetail-developer")));
    EXPECT_TRUE(t->exists(Query::byText("测试当前节点")));
    ASSERT_TRUE(t->goBack());

    ASSERT_TRUE(t->tap(Query::byText("账号安全")));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("退出登录")); }));
    EXPECT_TRUE(t->exists(Query::byId("AccountSecurityView")));
    // Account security brings a view of its own and must not sit inside the generic detail page
    // the other rows open, whose ids start with this prefix.
    EXPECT_FALSE(anyIdStartingWith(t->get(Query::byId("AccountSecurityView")), "SettingsDetail-"));
}

TEST(SettingsRules, TheClearQuestionNamesTheChat) {
    struct Case {
        std::string title, question;
    };
    // A title is put between the quotation marks as it is. An empty one switches to a question
    // without a name, so that no empty pair of marks is shown.
    for (const Case& c : {Case{"Bob", "清空与「Bob」的聊天记录？"}, Case{"周末徒步群", "清空与「周末徒步群」的聊天记录？"},
                          Case{"", "清空这个聊天的记录？"}})
        EXPECT_EQ(clearHistoryQuestion(c.title), c.question) << c.title;
}

// Follows the clear action from a disabled row through a cancelled and a confirmed question,
// checking messages and search results at each stage.
TEST_F(SettingsPages, ClearingAsksFirstNamingTheChatLastOpened) {
    // No chat opened yet: nothing to clear.
    auto conversations = std::make_shared<ConversationStore>();
    auto t = mountTall(rootHolder(conversations), session);
    // A tap that finds nothing it can press gives false, so this shows the row is disabled while
    // no chat has been opened.
    EXPECT_FALSE(t->tap(Query::byText("清空当前会话历史")));
    EXPECT_TRUE(textOf(*t, "SettingsRootScreen").ends_with("| idle"));

    auto result = [](std::string id, std::optional<std::int64_t> conversation) {
        GlobalSearchResult r;
        r.id = std::move(id);
        r.section = SearchSection::chatHistory;
        r.conversationID = conversation;
        return r;
    };
    // A contact with the same conversation id 7 as the chat to be cleared. It has to survive,
    // which shows that only the chat history section is filtered.
    GlobalSearchResult contact;
    contact.id = "c";
    contact.conversationID = 7;
    // Two results belong to chat 7, one to chat 101 and one to no chat. Clearing chat 7 takes "a"
    // and "d" and leaves "b" and "c" in their order.
    const auto chatHistory = std::vector<GlobalSearchResult>{result("a", 7), result("b", 101), result("c", std::nullopt), result("d", 7)};
    search->results = std::map<SearchSection, std::vector<GlobalSearchResult>>{{SearchSection::contacts, {contact}},
                                                                               {SearchSection::chatHistory, chatHistory}};
    auto text = [](std::int64_t id, std::int64_t conversation) {
        return ChatMessage{.id = id, .conversationID = conversation, .kind = MessageKind::text, .text = "m" + std::to_string(id)};
    };
    // The order of these two calls decides which chat is meant: 7 is opened last, so the question
    // names "Bob" although 101 was opened as well.
    conversations->openConversation(101);
    conversations->openConversation(7);
    conversations->replaceReadModel({{.id = 7, .title = "Bob", .avatarKey = "direct:default"},
                                     {.id = 101, .title = "徒步群", .avatarKey = "group:work"}},
                                    {text(1, 7), text(2, 7), text(3, 101)});
    // Lets the screen take in the opened chat and its title before the row is tapped.
    t->settle();

    // A tap only asks, naming the chat it would clear; "取消" leaves everything as it was.
    ASSERT_TRUE(t->tap(Query::byText("清空当前会话历史")));
    EXPECT_EQ(t->alertTitle(), "清空与「Bob」的聊天记录？");
    EXPECT_EQ(t->alertButtons(), (std::vector<std::string>{"取消", "清空"}));
    ASSERT_TRUE(t->alertButton("取消"));
    // The alert title is optional: no value means that no alert is showing.
    EXPECT_FALSE(t->alertTitle());
    EXPECT_EQ(conversations->visibleMessages(7).size(), 2u);
    EXPECT_EQ(search->results.get().at(SearchSection::chatHistory), chatHistory);
    EXPECT_TRUE(textOf(*t, "SettingsRootScreen").ends_with("| idle"));

    // "清空" clears that chat alone.
    ASSERT_TRUE(t->tap(Query::byText("清空当前会话历史")));
    ASSERT_TRUE(t->alertButton("清空"));
    EXPECT_TRUE(textOf(*t, "SettingsRootScreen").ends_with("| completed"));
    EXPECT_TRUE(conversations->visibleMessages(7).empty());
    // Chat 101 had one message and keeps it, so the clear is bound to the chat and not to
    // everything in the store.
    EXPECT_EQ(conversations->visibleMessages(101).size(), 1u);
    EXPECT_EQ(search->results.get().at(SearchSection::chatHistory),
              (std::vector<GlobalSearchResult>{result("b", 101), result("c", std::nullopt)}));
    EXPECT_EQ(search->results.get().at(SearchSection::contacts), std::vector<GlobalSearchResult>{contact});

    // The storage page asks the same question before the same action.
    ASSERT_TRUE(t->tap(Query::byText("存储")));
    ASSERT_TRUE(t->tap(Query::byText("清空当前会话历史")));
    EXPECT_EQ(t->alertTitle(), "清空与「Bob」的聊天记录？");
    ASSERT_TRUE(t->alertButton("清空"));
    EXPECT_EQ(settings->storageClearState.get(), "completed");
}

// A server whose gateway readiness check fails, and its address.
struct HalfReadyServer {
    test::FakeServer server;
    // Declared after the server because members are initialised in that order and the routes need
    // the server to exist.
    fake::EndpointConfigRoutes routes{server};
    std::string base;
    HalfReadyServer() {
        // Answering 204 is enough to fail the readiness check; the other three checks still pass.
        routes.setReadyStatus(204);
        base = server.baseURL();
        // Drops the last character of the server's address, so that base has the form in which the
        // page prints it and can be compared directly.
        base.pop_back();
    }
};

// Starts from a stored endpoint list and selection, runs the checks against the half ready server
// and then selects another endpoint.
TEST_F(SettingsPages, DeveloperOptionsSelectAndShowAFailedCheck) {
    HalfReadyServer lab;
    const std::string& base = lab.base;
    // List and selection are written before the screen opens, because the screen gets a store of
    // its own at that point and starts from what is kept.
    UserDefaults::standard().set(ServerEndpointStore::cachedEndpointsKey,
                                 encodeCachedEndpoints({{"lab", "实验室", base, ServerEndpointKind::lan, 50}}));
    UserDefaults::standard().set(ServerEndpointStore::selectedKey, "lab");

    auto t = openDeveloperOptions();
    ASSERT_TRUE(t->exists(Query::byId("DeveloperOptionsScreen")));
    const auto texts = textOf(*t, "DeveloperOptionsScreen");
    EXPECT_NE(texts.find("当前节点 | 实验室 | " + base), std::string::npos) << texts;
    EXPECT_NE(texts.find("本机模拟器 | DEBUG | http://127.0.0.1:18090"), std::string::npos) << "the debug entry is marked";
    EXPECT_NE(texts.find("实验室 | " + base + " | 生产环境"), std::string::npos) << "no badge on the others";
    // The mark is used both for the selected row and for a passed check. No check has run yet, so
    // the single one is the selection.
    EXPECT_EQ(t->findAll(Query::bySymbol("checkmark.circle.fill")).size(), 1u);

    ASSERT_TRUE(t->tap(Query::byText("测试当前节点")));
    // The summary of the run appears once a check has failed, so the marks are counted only after
    // it shows.
    ASSERT_TRUE(waitFor(*t, [&] { return textOf(*t, "DeveloperOptionsScreen").find("存在失败项") != std::string::npos; }));
    EXPECT_EQ(t->findAll(Query::bySymbol("xmark.circle.fill")).size(), 1u);
    EXPECT_NE(textOf(*t, "DeveloperOptionsScreen").find("网关就绪 | /readyz"), std::string::npos);
    EXPECT_EQ(t->findAll(Query::bySymbol("checkmark.circle.fill")).size(), 4u) << "three passed checks and the selection";

    // Selecting moves the check mark and the endpoint in use; the choice is remembered.
    ASSERT_TRUE(t->tap(Query::byText("生产环境")));
    EXPECT_NE(textOf(*t, "DeveloperOptionsScreen").find("当前节点 | 生产环境"), std::string::npos);
    // What is kept is the id of the endpoint, not the title that was tapped.
    EXPECT_EQ(UserDefaults::standard().string(ServerEndpointStore::selectedKey), "production-main");
}

// The environment variable outranks the stored selection: it decides which endpoint is current,
// while the list goes on showing what was selected.
TEST_F(SettingsPages, DeveloperOptionsShowTheServerTheAppTalksTo) {
    HalfReadyServer named;
    const std::string& base = named.base;
    // The row of an endpoint in the list, and whether the check mark stands on it.
    auto marked = [](TestHost& t, const std::string& name) {
        // Held in a std::function so that the lambda can call itself for the children.
        std::function<bool(const Node&)> has = [&](const Node& x) {
            if (x.symbol == "checkmark.circle.fill") return true;
            return std::any_of(x.children.begin(), x.children.end(), [&](const NodePtr& c) { return has(*c); });
        };
        // Climbs from each matching text to the nearest button around it. A text outside any
        // button ends at null and the next match is tried; if no row has the name, the answer is
        // false.
        for (Node* n : t.findAll(Query::byText(name))) {
            while (n && n->kind != Kind::button) n = n->parent;
            if (n) return has(*n);  // the list's row, not the current endpoint's name above it
        }
        return false;
    };
    struct Unset {
        // Runs even when an ASSERT leaves the test early, so the variable does not reach later
        // tests. It is declared before the host t below, which is therefore destroyed while the
        // variable is still set.
        ~Unset() { ::unsetenv("ZUNO_API_BASE_URL"); }
    } unset;

    // The development server's own address: the list knows it, so it is current and marked.
    ::setenv("ZUNO_API_BASE_URL", "http://127.0.0.1:18090/", 1);
    {
        // The braces end this host before the variable changes. Each address is looked at through
        // a freshly opened screen.
        auto t = openDeveloperOptions();
        const auto texts = textOf(*t, "DeveloperOptionsScreen");
        // The variable was set with a closing slash, yet the address shows none and still matches
        // the list entry, so the slash does not count in the comparison.
        EXPECT_NE(texts.find("当前节点 | 本机模拟器 | http://127.0.0.1:18090 | "), std::string::npos) << texts;
        EXPECT_TRUE(marked(*t, "本机模拟器"));
        EXPECT_FALSE(marked(*t, "生产环境"));
    }

    // An address the list does not know is current as what it is, and it is what gets tested.
    ::setenv("ZUNO_API_BASE_URL", base.c_str(), 1);
    auto t = openDeveloperOptions();
    const auto texts = textOf(*t, "DeveloperOptionsScreen");
    // An address without a list entry has no title of its own, so the variable's name stands in
    // for it.
    EXPECT_NE(texts.find("当前节点 | 环境变量 ZUNO_API_BASE_URL | " + base + " | "), std::string::npos) << texts;
    ASSERT_TRUE(t->tap(Query::byText("测试当前节点")));
    ASSERT_TRUE(waitFor(*t, [&] { return textOf(*t, "DeveloperOptionsScreen").find("存在失败项") != std::string::npos; }));
    EXPECT_NE(textOf(*t, "DeveloperOptionsScreen").find("网关就绪 | /readyz"), std::string::npos) << "its gateway answered";
    // A selection is kept for a launch the environment does not name; this one stays on the named server.
    ASSERT_TRUE(t->tap(Query::byText("本机模拟器")));
    // Here the check mark and the current endpoint part ways: the mark moves to the tapped row,
    // while the next line still finds the named server as current.
    EXPECT_TRUE(marked(*t, "本机模拟器"));
    EXPECT_NE(textOf(*t, "DeveloperOptionsScreen").find("当前节点 | 环境变量 ZUNO_API_BASE_URL | " + base), std::string::npos);
}

TEST_F(SettingsPages, AccountSecurityShowsLoadingThenTheRecordOrOnlyTheError) {
    // The test decides when the server answers, so the loading row can be observed without racing
    // the reply.
    std::promise<void> go;
    // Shared because the handler has to be copyable, which a lambda holding a plain future is not.
    auto released = go.get_future().share();
    w.server.handle("user", "account_info", [released](const test::FakeRequest&) {
        // Bounded, so that a test that fails before it releases the promise cannot leave the
        // handler waiting for good.
        released.wait_for(std::chrono::seconds(5));
        return test::FakeReply::status(500);
    });
    auto t = mountTall(holder([] { return child<AccountSecurityView>([] { return std::make_shared<AccountSecurityView>(); }); }),
                       session);
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("加载中…")); }));
    EXPECT_FALSE(t->exists(Query::byText("退出登录")));
    go.set_value();
    ASSERT_TRUE(waitFor(*t, [&] { return !t->exists(Query::byText("加载中…")); }));
    // Equality and not a search: a failed first load may leave no account rows beside the error.
    EXPECT_EQ(textOf(*t, "AccountSecurityView"), AccountSecurityStore::loadFailedText) << "no record: only the error row";
    EXPECT_TRUE(t->exists(Query::bySymbol("exclamationmark.triangle")));
}

TEST_F(SettingsPages, TheCodeFieldOffersAResend) {
    auto t = mountTall(holder([] { return child<AccountSecurityView>([] { return std::make_shared<AccountSecurityView>(); }); }),
                       session);
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("验证邮箱")); }));
    ASSERT_TRUE(t->tap(Query::byText("验证邮箱")));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("输入验证码")); }));
    // Opening the code field has already sent one request; the resend below has to bring the count
    // to 2.
    EXPECT_EQ(calls("user", "request_email_otp"), 1);
    EXPECT_FALSE(t->tap(Query::byText("确认"))) << "no code typed yet";
    // Five digits are still too few, so the confirm button stays disabled as it was for the empty
    // field.
    ASSERT_TRUE(t->type(Query::byText("输入验证码"), "12345"));
    EXPECT_FALSE(t->tap(Query::byText("确认")));
    // A code that went astray can be asked for again while the field shows.
    ASSERT_TRUE(t->tap(Query::byText("重新发送验证码")));
    ASSERT_TRUE(waitFor(*t, [&] { return calls("user", "request_email_otp") == 2; }));
    EXPECT_TRUE(t->exists(Query::byText("输入验证码")));
}

// Walks through the user name page and the password page, each of which closes itself after a
// successful save.
TEST_F(SettingsPages, SubScreensSaveAndClose) {
    // Made outside the builder, which then returns this same object, so the test can look into the
    // store of the view that is on screen.
    auto view = std::make_shared<AccountSecurityView>();
    auto h = holder([view] { return child<AccountSecurityView>([view] { return view; }); });
    auto t = mountTall(h, session);
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("退出登录")); }));
    EXPECT_NE(textOf(*t, "AccountSecurityView").find("@用户名 | @alice"), std::string::npos);
    EXPECT_NE(textOf(*t, "AccountSecurityView").find("Apple ID | 未绑定 | Google | 未绑定"), std::string::npos);

    ASSERT_TRUE(t->tap(Query::byText("@用户名")));
    EXPECT_EQ(topTitle(*t), "修改用户名");
    EXPECT_EQ(t->valueOf(Query::byText("小写字母开头，3-30 位")), "alice") << "the field starts with the current name";
    // Starts with a digit, which the pattern refuses. The error text shows and the path keeps its
    // one entry.
    ASSERT_TRUE(t->type(Query::byText("小写字母开头，3-30 位"), "1abc"));
    ASSERT_TRUE(t->tap(Query::byText("保存")));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText(AccountSecurityStore::usernamePatternText)); }));
    EXPECT_EQ(h->path.get().size(), 1u) << "a refused name keeps the screen";
    // The blanks at both ends are dropped and the capitals lowered: "  New_Alice " is saved as
    // "new_alice", the name the root row shows afterwards.
    ASSERT_TRUE(t->type(Query::byText("小写字母开头，3-30 位"), "  New_Alice "));
    ASSERT_TRUE(t->tap(Query::byText("保存")));
    ASSERT_TRUE(waitFor(*t, [&] { return h->path.get().empty(); }));
    // The flag that reports a finished save is down again once the page has closed.
    EXPECT_FALSE(view->store()->usernameSaved.get());
    ASSERT_TRUE(waitFor(*t, [&] { return textOf(*t, "AccountSecurityView").find("@new_alice") != std::string::npos; }));

    ASSERT_TRUE(t->tap(Query::byText("设置登录密码")));
    EXPECT_EQ(topTitle(*t), "设置密码");
    // No password is set yet, so there is no current one to ask for. After the save the same row
    // reads "修改密码" and its page does ask.
    EXPECT_FALSE(t->exists(Query::byText("当前密码")));
    EXPECT_FALSE(t->tap(Query::byText("保存"))) << "nothing typed yet";
    // "short" has 5 characters and brings up the hint; "long-enough" has 11 and removes it.
    ASSERT_TRUE(t->type(Query::byText("新密码（8-72 位）"), "short"));
    EXPECT_TRUE(t->exists(Query::byText("至少需要 8 个字符")));
    ASSERT_TRUE(t->type(Query::byText("新密码（8-72 位）"), "long-enough"));
    EXPECT_FALSE(t->exists(Query::byText("至少需要 8 个字符")));
    ASSERT_TRUE(t->type(Query::byText("确认新密码"), "long-enough"));
    ASSERT_TRUE(t->tap(Query::byText("保存")));
    ASSERT_TRUE(waitFor(*t, [&] { return h->path.get().empty(); }));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("修改密码")); }));
    ASSERT_TRUE(t->tap(Query::byText("修改密码")));
    EXPECT_EQ(topTitle(*t), "修改密码");
    EXPECT_TRUE(t->exists(Query::byText("当前密码")));
}

} // namespace
