/*
 * Exercises how a session builds, replaces and drops its connected state, against a fake account
 * service and a fake server. A typical test adds an account, mints tokens with issue() and runs
 * wire() to completion with runTask(), then reads the session's published values. Tests that need
 * two operations to overlap launch wire() detached through start() and hold the transport behind a
 * shared gate promise; the result is read from Outcome once the gate opens. Saved tokens live
 * outside the session, in SessionPersistence, so they are checked separately from the tokens in
 * memory.
 */
#include <filesystem>
#include <fstream>

#include "core/Media/MediaDownloadQueue.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Runtime/ZunoRuntime.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "tests/app/App/SessionFixture.hpp"

namespace zuno::test {
namespace {

using WiringTest = SessionTest;

// Runs a task detached on the main executor and records how it ended.
struct Outcome {
    // Needed beside error because a null error is ambiguous: it means success once done is true,
    // and nothing at all before that.
    bool done = false;
    std::exception_ptr error;
};
// Returns without waiting, so a caller can interleave other work and then poll done. The
// completion handler holds its own reference to the outcome, which keeps the record valid even if
// the caller drops its copy. A failure is stored here instead of being thrown.
std::shared_ptr<Outcome> start(Task<void> task) {
    auto outcome = std::make_shared<Outcome>();
    asio::co_spawn(mainExecutor(), std::move(task), [outcome](std::exception_ptr e) {
        outcome->error = e;
        outcome->done = true;
    });
    return outcome;
}

// An exception_ptr can only be examined by rethrowing it, so e must not be null. Errors of another
// type, or a ZunoError without a payload, give an empty string, which makes the caller's
// comparison fail instead of letting the exception escape.
std::string payloadReason(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ZunoError& z) {
        if (auto p = z.as<ZunoError::Payload>()) return p->reason;
    } catch (...) {
    }
    return "";
}

TEST_F(WiringTest, PublishesOneConsistentSet) {
    const auto uid = addAccount("wire@example.org");
    auto session = makeSession();
    std::vector<std::string> order;
    // The subscriber is told the current value first, so the log starts with "zuno-nil". Wiring
    // must then add exactly one entry; a client published twice or withdrawn in between would show
    // up as an extra string.
    auto s1 = session->zuno.subscribe([&](const auto& v) { order.push_back(v ? "zuno" : "zuno-nil"); });
    const auto tokens = issue(uid);
    runTask(session->wire(tokens));

    ASSERT_TRUE(session->zuno.get());
    EXPECT_EQ(session->tokens.get(), tokens);
    EXPECT_EQ(session->currentUserID.get(), uid); // taken from the token
    ASSERT_TRUE(session->localDB());
    EXPECT_TRUE(session->runtime.get() && session->mediaUploader.get() && session->mediaDownloader.get());
    runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"zuno-nil", "zuno"}));
    // The wiring does not save the tokens: its callers do.
    EXPECT_FALSE(SessionPersistence{}.loadTokens());

    // The account client now carries the bearer.
    runTask(session->auth()->setUsername("wired_name"));
    EXPECT_EQ(accounts->user(uid)->username, "wired_name");

    // A re-wiring replaces the whole set and closes the old client's connection.
    auto firstClient = session->zuno.get();
    runTask(session->wire(issue(uid)));
    EXPECT_NE(session->zuno.get(), firstClient);
    // The old connection closes asynchronously, so for a while both may be open. Polling for a
    // count of one waits for that instead of sampling too early.
    EXPECT_TRUE(runUntil([&] { return server.openConnectionCount() == 1; }));
}

TEST_F(WiringTest, SecondWiringCancelsTheFirst) {
    const auto uid = addAccount("race@example.org");
    auto gate = std::make_shared<Promise<bool>>();
    // Keeps the transports in the order they were made, so index 0 belongs to the first wiring and
    // index 1 to the second when their closed flags are compared.
    std::vector<std::shared_ptr<GatedFrameTransport>> made;
    auto session = makeSession(nullptr, [&](const std::string& url, const std::string& token) {
        made.push_back(std::make_shared<GatedFrameTransport>(url, token, gate, nullptr));
        return made.back();
    });
    const auto first = issue(uid), second = issue(uid);
    auto a = start(session->wire(first));
    auto b = start(session->wire(second));
    // Lets both wirings advance as far as the gate. Opening it earlier would let one finish before
    // the other had begun, and nothing would overlap.
    runUntilIdle();
    EXPECT_FALSE(a->done || b->done);
    // One promise releases both transports successfully, so the first wiring's error comes from
    // being superseded and not from a failed connection.
    gate->fulfil(true);
    ASSERT_TRUE(runUntil([&] { return a->done && b->done; }));

    EXPECT_EQ(payloadReason(a->error), "session.wireCancelled");
    EXPECT_FALSE(b->error);
    EXPECT_EQ(session->tokens.get(), second);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(made[0]->closed);
    EXPECT_FALSE(made[1]->closed);
    EXPECT_TRUE(session->zuno.get());
}

TEST_F(WiringTest, SignOutDuringWiringPublishesNothing) {
    const auto uid = addAccount("overtaken@example.org");
    auto gate = std::make_shared<Promise<bool>>();
    auto session = makeSession(nullptr, [&](const std::string& url, const std::string& token) {
        return std::make_shared<GatedFrameTransport>(url, token, gate, nullptr);
    });
    auto wiring = start(session->wire(issue(uid)));
    runUntilIdle();
    // Signing out while the wiring is suspended is the point of the test. The gate is then
    // fulfilled with success, so the wiring resumes with a usable connection and still has to give
    // up.
    session->logout();
    gate->fulfil(true);
    ASSERT_TRUE(runUntil([&] { return wiring->done; }));
    EXPECT_EQ(payloadReason(wiring->error), "session.wireCancelled");
    EXPECT_FALSE(session->tokens.get());
    EXPECT_FALSE(session->zuno.get());
    EXPECT_EQ(session->currentUserID.get(), 0);
}

// A connection refused for its credentials ends the session; one that could not be made keeps it.
TEST_F(WiringTest, FailedOpenRollsBack) {
    struct Case {
        const char* name;
        ZunoError error;
        bool keepsTokens;
    };
    for (const auto& c : {Case{"refused", ZunoError::auth(AuthError::tokenInvalid()), false},
                          Case{"unreachable", ZunoError::network("connection refused"), true}}) {
        SCOPED_TRACE(c.name);
        const auto uid = addAccount(std::string(c.name) + "@example.org");
        const auto error = std::make_exception_ptr(c.error);
        // Declared outside the factory so that the transport can still be inspected after wire()
        // has thrown.
        std::shared_ptr<GatedFrameTransport> transport;
        auto session = makeSession(nullptr, [&](const std::string& url, const std::string& token) {
            transport = std::make_shared<GatedFrameTransport>(url, token, nullptr, error);
            return transport;
        });
        const auto saved = issue(uid);
        // Tokens are put both in memory and in storage beforehand, because wire() does not save
        // them itself. Without this, storage would be empty in both cases and could not show
        // whether tokens were kept or cleared.
        session->tokens = saved;
        SessionPersistence{}.save(saved);

        EXPECT_THROW(runTask(session->wire(saved)), ZunoError);
        EXPECT_FALSE(session->zuno.get() || session->runtime.get() || session->mediaUploader.get() ||
                     session->mediaDownloader.get());
        EXPECT_EQ(session->currentUserID.get(), 0); // as before the wiring
        ASSERT_TRUE(transport);
        EXPECT_TRUE(transport->closed);
        EXPECT_EQ(session->tokens.get().has_value(), c.keepsTokens);
        EXPECT_EQ(SessionPersistence{}.loadTokens().has_value(), c.keepsTokens);
        // The account client is unauthenticated again.
        EXPECT_THROW(runTask(session->auth()->setUsername("x")), ZunoError);
        // The "unreachable" case leaves its tokens in storage, so they are removed before anything
        // else can load them.
        SessionPersistence{}.clearTokens();
    }
}

TEST_F(WiringTest, SignOutClearsTokensAndTearsDownTheGraph) {
    const auto uid = addAccount("bye@example.org");
    auto session = makeSession();
    // The lambda runs while login's arguments are being evaluated, so the code is requested and
    // read back before the login starts.
    runTask(session->login("bye@example.org", [&] {
        runTask(session->requestEmailOTP("bye@example.org"));
        return *accounts->lastCode("bye@example.org");
    }(), ZunoSession::currentDeviceContext()));
    ASSERT_TRUE(session->zuno.get());
    ASSERT_TRUE(SessionPersistence{}.loadTokens());
    // Waits for a real connection first; otherwise the later wait for zero connections could
    // succeed without anything having been closed.
    ASSERT_TRUE(runUntil([&] { return server.openConnectionCount() == 1; }));
    // Sign-out must raise this counter, so that a value taken earlier no longer matches the
    // current one.
    const auto generation = session->sessionGeneration();

    session->logout();
    EXPECT_GT(session->sessionGeneration(), generation);
    EXPECT_FALSE(session->tokens.get() || session->zuno.get() || session->runtime.get() ||
                 session->mediaUploader.get() || session->mediaDownloader.get());
    EXPECT_EQ(session->currentUserID.get(), 0);
    EXPECT_EQ(session->identityInitializedAt.get(), 0);
    EXPECT_TRUE(session->serverSeedCheck.get().empty());
    EXPECT_FALSE(session->localDB());
    EXPECT_FALSE(SessionPersistence{}.loadTokens());
    // The old client's connection is closed in the background.
    EXPECT_TRUE(runUntil([&] { return server.openConnectionCount() == 0; }));
    EXPECT_THROW(runTask(session->auth()->setUsername("after")), ZunoError);
    EXPECT_EQ(uid, accounts->user(uid)->userID);
}

// Each account has a read model and media cache of its own: B never sees what A left behind.
TEST_F(WiringTest, SecondAccountSeesNoneOfTheFirst) {
    const auto a = addAccount("a@example.org"), b = addAccount("b@example.org");
    auto session = makeSession();
    runTask(session->wire(issue(a)));
    ASSERT_TRUE(session->localDB());
    DBConversation conv{};
    conv.conversationId = 4242;
    conv.title = "A's secret chat";
    // Rows are written straight into the local database, so what the second account sees depends
    // on storage alone and not on server data.
    session->localDB()->upsertConversation(conv);
    DBMessage msg{};
    msg.messageId = 1;
    msg.conversationId = 4242;
    msg.seq = 1;
    msg.decodedText = "A's message";
    session->localDB()->upsertMessage(msg);
    const auto cacheA = ZunoSession::mediaCacheDirectory(a);
    std::filesystem::create_directories(cacheA);
    std::ofstream(cacheA / "7.jpg") << "A's photo";
    ASSERT_EQ(session->localDB()->conversations().size(), 1u);

    session->logout();
    runTask(session->wire(issue(b)));
    ASSERT_TRUE(session->localDB());
    EXPECT_TRUE(session->localDB()->conversations().empty());
    // Asks for the first account's conversation by its id, which would expose leftover messages
    // even when the conversation list is empty.
    EXPECT_TRUE(session->localDB()->messages(4242).empty());
    const auto cacheB = ZunoSession::mediaCacheDirectory(b);
    EXPECT_NE(cacheB, cacheA);
    EXPECT_FALSE(std::filesystem::exists(cacheB / "7.jpg"));

    // A comes back to their own data.
    session->logout();
    runTask(session->wire(issue(a)));
    // The row survives two sign-outs: logout() detaches the database from the session but leaves
    // its contents on disk.
    EXPECT_EQ(session->localDB()->conversations().size(), 1u);
}

TEST_F(WiringTest, RefreshedTokensReachTheSession) {
    const auto uid = addAccount("refresh@example.org");
    auto session = makeSession();
    const auto first = issue(uid);
    runTask(session->wire(first));
    // The server forgets the access token: the next call is refused, refreshed and repeated.
    {
        // The inner scope releases the lock before the call below, since the server handler takes
        // the same mutex.
        std::lock_guard lock(accounts->mutex);
        accounts->accessTokens.erase(first.access);
    }
    // Traced through: the first request carries the erased token, count() is 0 and the reply is
    // 401. After the refresh the new bearer is found, and the repeated request succeeds.
    server.handle("friend", "list", [this](const FakeRequest& r) {
        std::lock_guard lock(accounts->mutex);
        return accounts->accessTokens.count(r.bearer) ? FakeReply::ok(Bytes{0}) : FakeReply::status(401);
    });
    runTask(session->zuno.get()->listFriends());
    ASSERT_TRUE(session->tokens.get());
    EXPECT_NE(session->tokens.get()->access, first.access);
    // Unlike the tokens handed to wire(), refreshed ones are saved without the caller's help, and
    // storage must agree with memory.
    EXPECT_EQ(SessionPersistence{}.loadTokens(), session->tokens.get());
    // The account client uses the new bearer too.
    runTask(session->auth()->setUsername("after_refresh"));
    EXPECT_EQ(accounts->user(uid)->username, "after_refresh");
}

} // namespace
} // namespace zuno::test
