/*
 * Checks how the app reacts to pushes, deep links and boot, with the system push service and the
 * server replaced by scripted ones. Notification text and links are tested as plain functions with
 * no session. The delegate tests follow a device token from the push service into the server's
 * device/register handler. The shell tests host a real root view and watch where the router ends
 * up, given the tokens, identity marker and private key stored beforehand. Defaults, key storage
 * and process arguments outlive a single boot, so these tests set up or clear what they depend on.
 */
#include <atomic>
#include <functional>

#include "app/App/AppDelegate.hpp"
#include "app/App/RootShellView.hpp"
#include "app/Push/NotificationServiceStub.hpp"
#include "app/Push/PushDeepLinkFactory.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/App/SessionFixture.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace zuno::test {
namespace {

// The body changes between five and six seconds of age: 5 still gives the encrypted-message text,
// 6 the general one. A negative age, from a sender whose clock runs ahead, counts as fresh. An
// empty token decides before age does, so 1 and 100 give the same text.
TEST(NotificationServiceStub, BodyByAgeAndPreviewToken) {
    const Date now(1'700'000'000);
    struct Case {
        std::string token;
        double age;
        std::string body;
    };
    for (const auto& c : {Case{"t", 5, "收到一条加密消息"}, Case{"t", 6, "收到一条新消息"}, Case{"t", -3, "收到一条加密消息"},
                          Case{"", 1, "打开应用查看"}, Case{"", 100, "打开应用查看"}}) {
        // The send time is worked back from a fixed now, so an age of -3 puts it three seconds in
        // the future.
        auto content = NotificationServiceStub::render({c.token, "sealed", now.addingTimeInterval(-c.age)}, now);
        EXPECT_EQ(content.title, "Zunora");
        EXPECT_EQ(content.body, c.body) << c.age;
        EXPECT_GE(content.generatedInMilliseconds, 0);
    }
}

TEST(PushDeepLinkFactory, RouterReadsTheLinksBack) {
    // The router takes negative and zero ids as well, and INT64_MAX shows that no digit is lost
    // between writing the link and parsing it.
    for (std::int64_t id : std::vector<std::int64_t>{42, -1, 0, INT64_MAX}) {
        AppRouter router;
        ASSERT_TRUE(router.handleDeepLink(PushDeepLinkFactory::chatURL(id)));
        EXPECT_EQ(router.route.get(), AppRouter::Route(AppRouter::ChatRoute{id}));
    }
    EXPECT_EQ(PushDeepLinkFactory::chatURL(42), "zunora://chat/42");
    EXPECT_EQ(PushDeepLinkFactory::miniURL("demo"), "zunora://mini/demo");
    EXPECT_EQ(PushDeepLinkFactory::miniURL("a/b"), "zunora://mini/a/b");
    EXPECT_EQ(PushDeepLinkFactory::miniURL("my app"), "zunora://mini/my%20app");
    AppRouter router;
    // The slash is left unescaped while a space becomes %20, so the router sees two path parts and
    // keeps just the first: "a/b" opens "a".
    ASSERT_TRUE(router.handleDeepLink(PushDeepLinkFactory::miniURL("a/b")));
    EXPECT_EQ(router.route.get(), AppRouter::Route(AppRouter::MiniRoute{"a"}));
}

// Answers both requests inside the call itself, so a test needs no wait for the system. The token
// begins with a zero byte, which makes a dropped leading zero visible in the hex form "00ab10".
class ScriptedPush : public PushService {
public:
    bool grant = true;
    Bytes token{0x00, 0xab, 0x10};
    int registrations = 0;
    void requestAuthorization(std::function<void(bool)> answer) override { answer(grant); }
    void registerForRemoteNotifications(std::function<void(const Bytes&)> deliver) override {
        ++registrations;
        deliver(token);
    }
};

using DelegateTest = SessionTest;

// The token is kept and registered with every client handed over, also one that comes later.
TEST_F(DelegateTest, RegistersTheKeptTokenWithEachClient) {
    std::vector<std::string> registered;
    server.handle("device", "register", [&](const FakeRequest& r) {
        // Fields are read by position: a number, two strings that must be consumed to get past
        // them, then the token.
        BinlogReader reader(r.envelope.data);
        EXPECT_EQ(reader.readVarint(), 1);
        reader.readString();
        reader.readString();
        registered.push_back(reader.readString());
        return FakeReply::ok();
    });
    auto push = std::make_shared<ScriptedPush>();
    auto delegate = std::make_shared<AppDelegate>(push);
    EXPECT_TRUE(delegate->didFinishLaunching());
    runUntilIdle();
    EXPECT_EQ(delegate->pushToken(), "00ab10");
    EXPECT_TRUE(registered.empty()); // no client yet

    auto session = makeSession();
    runTask(session->wire(issue(addAccount("push@example.org"))));
    delegate->setZunoClient(session->zuno.get());
    ASSERT_TRUE(runUntil([&] { return registered.size() == 1; }));
    EXPECT_EQ(registered[0], "00ab10");
    // Same user and same token, yet a second registration is expected: having sent the token once
    // does not let the delegate skip a client handed over later.
    runTask(session->wire(issue(session->currentUserID.get())));
    delegate->setZunoClient(session->zuno.get());
    ASSERT_TRUE(runUntil([&] { return registered.size() == 2; }));

    // Without permission the delegate must not ask for a token at all, so none is kept.
    auto denied = std::make_shared<ScriptedPush>();
    denied->grant = false;
    auto other = std::make_shared<AppDelegate>(denied);
    other->didFinishLaunching();
    runUntilIdle();
    EXPECT_EQ(denied->registrations, 0);
    EXPECT_FALSE(other->pushToken());
}

using ShellTest = SessionTest;

TEST_F(ShellTest, BootRoutesToSignInAndTokenLossReturnsThere) {
    auto router = std::make_shared<AppRouter>();
    auto session = makeSession();
    ui::TestHost host(std::make_shared<RootShellView>(router, session));
    ASSERT_TRUE(host.runUntil([&] { return router->entry.get() == AppRouter::Entry::auth; }));
    host.settle();
    EXPECT_TRUE(host.exists(ui::Query::byId("OnboardingFlow")));
    EXPECT_TRUE(host.exists(ui::Query::byText("有人在身边，话就不会冷掉")));

    // Signed in elsewhere (onboarding), then the tokens go away: back to sign-in, route cleared.
    runTask(session->wire(issue(addAccount("shell@example.org"))));
    router->enterMain();
    // Route and tab are moved off their signed-out values first, otherwise the checks after logout
    // would pass without any reset.
    router->navigate(AppRouter::ChatRoute{7});
    router->selectedTab = AppRouter::Tab::me;
    host.settle();
    EXPECT_TRUE(host.exists(ui::Query::byId("MainTabShell")));
    session->logout();
    host.settle();
    EXPECT_EQ(router->entry.get(), AppRouter::Entry::auth);
    EXPECT_FALSE(router->route.get());
    EXPECT_EQ(router->selectedTab.get(), AppRouter::Tab::messages);
}

TEST_F(ShellTest, BootRestoresIntoMainOrUnlock) {
    struct Case {
        bool identityAt, localKey;
        AppRouter::Entry entry;
    };
    // A marked identity with no private key on this device leads to unlock; with no marker, or
    // with the key present, boot goes straight to main.
    for (auto c : {Case{false, false, AppRouter::Entry::main}, Case{true, false, AppRouter::Entry::unlock},
                   Case{true, true, AppRouter::Entry::main}}) {
        const auto uid = addAccount("boot" + std::to_string(c.identityAt) + std::to_string(c.localKey) + "@example.org");
        SessionPersistence{}.save(issue(uid));
        // The marker lives in defaults shared by all rounds, so a case without it has to remove it
        // explicitly.
        if (c.identityAt) UserDefaults::standard().set(ZunoSession::identityInitKey, 1000);
        else UserDefaults::standard().remove(ZunoSession::identityInitKey);
        if (c.localKey) IdentityKeychain::savePrivateKey(Bytes(32, 7), uid);
        auto router = std::make_shared<AppRouter>();
        auto session = makeSession();
        ui::TestHost host(std::make_shared<RootShellView>(router, session));
        // Waits for any decision rather than the expected one, so a wrong entry shows up in the
        // comparison below instead of as a timeout.
        ASSERT_TRUE(host.runUntil([&] { return router->entry.get() != AppRouter::Entry::checking; }));
        EXPECT_EQ(router->entry.get(), c.entry);
        session->logout();
        runUntilIdle();
    }
}

#ifdef ZUNO_TEST_HOOKS
TEST_F(ShellTest, TestLoginIdentityIsStoredOnlyOnceTheServerHasIt) {
    const std::string email = "boot-identity@zunora.app";
    const auto uid = addAccount(email);
    processInfo::setArguments({"zunora", "-UITestSkipAuth"});
    ScopedEnvironment login("ZUNO_TEST_LOGIN_EMAIL", email);
    ScopedEnvironment passphrase("ZUNO_TEST_IDENTITY_PASSPHRASE", "5678");
    // Boots the app with the test login until `done`.
    const auto boot = [&](const std::function<bool()>& done) {
        // The code must exist before the app boots, so a separate session requests it and the
        // environment holds it until this boot returns.
        auto anonymous = makeSession();
        runTask(anonymous->requestEmailOTP(email));
        ScopedEnvironment code("ZUNO_TEST_LOGIN_CODE", accounts->lastCode(email).value_or(""));
        auto router = std::make_shared<AppRouter>();
        auto session = makeSession();
        ui::TestHost host(std::make_shared<RootShellView>(router, session));
        // A sign-up with a passphrase derivation takes its time on a loaded machine.
        const bool reached = host.runUntil(done, std::chrono::seconds(30));
        host.settle();
        session->logout();
        runUntilIdle();
        return reached;
    };

    // Shared ownership keeps the counter valid for as long as the server holds the handler.
    auto refusals = std::make_shared<std::atomic<int>>(0);
    server.handle("identity", "init", [refusals](const FakeRequest&) {
        ++*refusals;
        return FakeReply::status(500);
    });
    ASSERT_TRUE(boot([&] { return *refusals > 0; }));
    EXPECT_FALSE(IdentityKeychain::hasPrivateKey(uid)) << "a key the server refused is not kept";
    EXPECT_FALSE(IdentityKeychain::loadSeedCheck(uid));

    // Puts the regular account routes back over the refusing handler, so the second boot can
    // register its identity.
    installAccountRoutes(server, accounts);
    ASSERT_TRUE(boot([&] { return IdentityKeychain::hasPrivateKey(uid); }));
    // Deriving again from the same passphrase and user id must give the same pair: the private
    // half is compared with this device, the public half with the server.
    const auto seed = runTask(E2ECrypto::deriveSeed("5678", uid), kDerivationLimit);
    EXPECT_EQ(IdentityKeychain::loadPrivateKey(uid), E2ECrypto::deriveIdentityKeyPair(seed).priv);
    EXPECT_EQ(accounts->user(uid)->publicKey, E2ECrypto::deriveIdentityKeyPair(seed).pub);
    // Arguments belong to the whole process; left set, they would carry the test login into later
    // tests.
    processInfo::setArguments({});
}
#endif

} // namespace
} // namespace zuno::test
