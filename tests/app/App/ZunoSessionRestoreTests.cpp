#include <fstream>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "tests/app/App/SessionFixture.hpp"
#include "tests/core/Storage/StorageTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno::test {
namespace {

using RestoreTest = SessionTest;

TEST_F(RestoreTest, NoSavedTokensStaysSignedOut) {
    LogCapture log;
    auto session = makeSession();
    EXPECT_FALSE(runTask(session->restore()));
    EXPECT_FALSE(session->tokens.get());
    EXPECT_FALSE(session->zuno.get());
    EXPECT_TRUE(log.contains("[restore] loadTokens=nil → false"));
    EXPECT_EQ(server.openConnectionCount(), 0u);
}

TEST_F(RestoreTest, ValidTokensWireWithoutRefresh) {
    const auto uid = addAccount("valid@example.org");
    const auto saved = issue(uid);
    SessionPersistence{}.save(saved);
    UserDefaults::standard().set(ZunoSession::identityInitKey, 1700000000);

    auto session = makeSession();
    ASSERT_TRUE(runTask(session->restore()));
    EXPECT_EQ(session->tokens.get(), saved);
    EXPECT_EQ(session->currentUserID.get(), uid);
    EXPECT_EQ(session->identityInitializedAt.get(), 1700000000);
    EXPECT_TRUE(session->zuno.get() && session->runtime.get() && session->mediaUploader.get() &&
                session->mediaDownloader.get());
    EXPECT_EQ(accounts->callCount("user.refresh"), 0);
    ASSERT_TRUE(runUntil([&] { return server.upgradeBearers().size() == 1; }));
    EXPECT_EQ(server.upgradeBearers().front(), saved.access);
}

// Tokens expiring within the margin (its end included) are refreshed before the wiring, and the new ones are kept.
TEST_F(RestoreTest, RefreshesAtTheMarginInclusive) {
    struct Case {
        double expiresIn;
        bool refreshes;
    };
    // The clock runs while the test does: each side of the five-minute margin keeps a slack that
    // a loaded machine cannot use up between issuing the tokens and the restore.
    for (auto c : {Case{330, false}, Case{300, true}, Case{270, true}, Case{-60, true}}) {
        SCOPED_TRACE(c.expiresIn);
        const auto uid = addAccount("margin" + std::to_string(c.expiresIn) + "@example.org");
        const auto saved = issue(uid, c.expiresIn);
        SessionPersistence{}.save(saved);
        const int before = accounts->callCount("user.refresh");

        auto session = makeSession();
        ASSERT_TRUE(runTask(session->restore()));
        EXPECT_EQ(accounts->callCount("user.refresh") - before, c.refreshes ? 1 : 0);
        auto persisted = SessionPersistence{}.loadTokens();
        ASSERT_TRUE(persisted);
        EXPECT_EQ(*persisted, *session->tokens.get());
        if (c.refreshes) {
            EXPECT_NE(persisted->access, saved.access);
            EXPECT_GT(persisted->accessExpiresAt, Date::now().addingTimeInterval(3600));
        } else {
            EXPECT_EQ(*persisted, saved);
        }
        session->logout();
        runUntilIdle();
    }
}

TEST_F(RestoreTest, RefusedRefreshSignsOut) {
    LogCapture log;
    const auto uid = addAccount("refused@example.org");
    Tokens saved{claimToken(uid), "refresh-nobody-knows", Date::now().addingTimeInterval(10)};
    SessionPersistence{}.save(saved);
    UserDefaults::standard().set(ZunoSession::identityInitKey, 5);
    // A server that cannot seed: nothing repairs the refused session.
    server.handle("test", "seed_users", [](const FakeRequest&) { return FakeReply::status(404); });

    auto session = makeSession();
    EXPECT_FALSE(runTask(session->restore()));
    EXPECT_FALSE(session->tokens.get());
    EXPECT_FALSE(session->zuno.get());
    EXPECT_EQ(session->currentUserID.get(), 0);
    EXPECT_FALSE(SessionPersistence{}.loadTokens());
    EXPECT_FALSE(UserDefaults::standard().value(ZunoSession::identityInitKey));
    EXPECT_EQ(log.countStartingWith("[restore] wire/refresh failed: "), 1u);
}

// Without network the saved session stays: the user is kept signed in and the wiring is tried
// again until the server answers.
TEST_F(RestoreTest, OfflineKeepsTheSessionAndRetries) {
    const auto uid = addAccount("offline@example.org");
    const auto saved = issue(uid, 30);
    SessionPersistence{}.save(saved);
    auto transport = std::make_shared<SwitchableTransport>(server.rpcURL());
    transport->offline = true;

    auto options = fastOptions();
    options.restoreRetryDelays = {std::chrono::milliseconds(30), std::chrono::milliseconds(30),
                                  std::chrono::milliseconds(30), std::chrono::milliseconds(30)};
    auto session = makeSession(transport, {}, options);
    ASSERT_TRUE(runTask(session->restore()));
    EXPECT_EQ(session->tokens.get(), saved);
    EXPECT_EQ(session->currentUserID.get(), uid);
    EXPECT_FALSE(session->zuno.get());
    EXPECT_EQ(SessionPersistence{}.loadTokens(), saved);

    // Still offline for the first retry, back for a later one.
    ASSERT_TRUE(runUntil([&] { return transport->sends >= 2; }, std::chrono::seconds(5)));
    transport->offline = false;
    ASSERT_TRUE(runUntil([&] { return session->zuno.get() != nullptr; }, std::chrono::seconds(5)));
    EXPECT_NE(session->tokens.get()->access, saved.access);
    EXPECT_EQ(SessionPersistence{}.loadTokens(), session->tokens.get());
}

TEST_F(RestoreTest, OfflineRetriesAreBoundedAndStopAtSignOut) {
    const auto uid = addAccount("bounded@example.org");
    SessionPersistence{}.save(issue(uid, 30));
    auto transport = std::make_shared<SwitchableTransport>(server.rpcURL());
    transport->offline = true;
    auto session = makeSession(transport);
    ASSERT_TRUE(runTask(session->restore()));
    // One refresh at restore plus one per retry delay, then no more.
    ASSERT_TRUE(runUntil([&] { return transport->sends == 4; }, std::chrono::seconds(5)));
    runUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(transport->sends, 4);
    EXPECT_TRUE(session->tokens.get());

    auto second = makeSession(transport);
    ASSERT_TRUE(runTask(second->restore()));
    const int sends = transport->sends;
    second->logout();
    runUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(transport->sends, sends);
}

TEST_F(RestoreTest, TokenWithoutUserIDStillWires) {
    Tokens saved{claimTokenWithPayload(R"({"sub":"x"})"), "r", Date::now().addingTimeInterval(3600)};
    SessionPersistence{}.save(saved);
    auto session = makeSession();
    ASSERT_TRUE(runTask(session->restore()));
    EXPECT_EQ(session->currentUserID.get(), 0);
    EXPECT_TRUE(session->zuno.get());
}

// Offline, with a token that needs a refresh the server cannot give: the user's database opens
// all the same, so the last synchronised chats, their messages and the unsent rows show at once.
TEST_F(RestoreTest, OfflineLaunchShowsTheCachedChatsAndUnsentRowsAtOnce) {
    const auto uid = addAccount("cached@example.org");
    SessionPersistence{}.save(issue(uid, 30));
    {
        LocalDatabase db(LocalDatabase::pathForUser(uid));
        DBConversation chat;
        chat.conversationId = 77;
        chat.convType = 1;
        // The peer wrote the kept message: a direct chat shows its peer's messages once it knows who that is.
        chat.peerUserId = 7;
        chat.title = "Kept chat";
        chat.lastMessagePreview = "see you";
        chat.lastMessageAtMs = 1'700'000'000'001;
        db.upsertConversation(chat);
        db.upsertMessage(testing_storage::textMessage(700, 77, 1, "see you"));
        db.insertOutboxMessage(DBOutboxMessage{.clientRequestID = "typed-offline-1", .conversationID = 77, .kind = "text",
                                               .status = "queued", .text = "typed while offline"});
    }
    auto transport = std::make_shared<SwitchableTransport>(server.rpcURL());
    transport->offline = true;
    auto options = fastOptions();
    options.restoreRetryDelays = {std::chrono::hours(1)};
    auto session = makeSession(transport, {}, options);
    ASSERT_TRUE(runTask(session->restore()));
    EXPECT_FALSE(session->zuno.get());
    ASSERT_TRUE(session->localDB()) << "the database waited for the server";

    auto store = std::make_shared<ConversationStore>();
    session->populateCachedConversations(store);
    runTask(session->localReadModelSettled());
    const auto* chat = store->conversation(77);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->title, "Kept chat");
    store->openConversation(77);
    std::vector<std::pair<std::string, MessageStatus>> rows;
    for (const auto& m : store->visibleMessages(77)) rows.emplace_back(m.text, m.status);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "see you");
    EXPECT_EQ(rows[1], (std::pair<std::string, MessageStatus>{"typed while offline", MessageStatus::queued}));
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 1);
    session->logout();
    runUntilIdle();
}

// A restart reads the list's first rows before anything else: they go into the store at once,
// in list order, and the whole list follows from the read that comes after.
TEST_F(RestoreTest, ARestartShowsTheListsFirstRowsBeforeTheRestIsRead) {
    const auto uid = addAccount("many@example.org");
    SessionPersistence{}.save(issue(uid));
    const int total = 150;
    // Ids clear of the legacy samples a first read purges.
    const std::int64_t base = 1000;
    {
        LocalDatabase db(LocalDatabase::pathForUser(uid));
        db.transaction([&] {
            for (int i = 1; i <= total; ++i) {
                DBConversation c;
                c.conversationId = base + i;
                c.convType = 1;
                c.title = "chat " + std::to_string(i);
                c.lastMessageAtMs = 1'700'000'000'000 + i * 1000;
                c.isPinned = i == 3;
                db.upsertConversation(c);
            }
        });
    }
    auto session = makeSession();
    ASSERT_TRUE(runTask(session->restore()));

    auto store = std::make_shared<ConversationStore>();
    session->populateCachedConversations(store);
    // Nothing has run yet on the main executor: what the store holds came with the restore.
    std::vector<std::int64_t> shown;
    for (const auto& c : store->conversations())
        if (c.id != ConversationStore::systemConversationID) shown.push_back(c.id);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(ZunoSession::firstConversationCount));
    EXPECT_EQ(shown[0], base + 3) << "the pinned one first";
    EXPECT_EQ(shown[1], base + total);
    EXPECT_EQ(shown.back(), base + total - ZunoSession::firstConversationCount + 2);

    runTask(session->localReadModelSettled());
    EXPECT_EQ(store->conversations().size(), static_cast<std::size_t>(total) + 1) << "every row, and the system conversation";
    session->logout();
    runUntilIdle();
}

// A database that cannot be opened is this device's fault: said once as what it is, the session
// kept, no server asked and nothing retried.
TEST_F(RestoreTest, AnUnopenableDatabaseIsReportedOnceAsALocalFault) {
    LogCapture log;
    const auto uid = addAccount("damaged@example.org");
    const auto saved = issue(uid);
    SessionPersistence{}.save(saved);
    const auto file = LocalDatabase::pathForUser(uid);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 64; ++i) out << "this file is no database at all; ";
    }
    auto transport = std::make_shared<SwitchableTransport>(server.rpcURL());
    auto session = makeSession(transport);
    ASSERT_TRUE(runTask(session->restore()));
    EXPECT_EQ(session->tokens.get(), saved);
    EXPECT_FALSE(session->zuno.get());
    EXPECT_FALSE(session->localDB());
    EXPECT_EQ(session->localDatabaseFailure.get(), std::optional<std::string>(ZunoSession::localDatabaseFailureText));

    // Longer than every retry delay of these options.
    runUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(log.countStartingWith("[restore] local database failed: "), 1u);
    EXPECT_EQ(log.countStartingWith("[restore] retry"), 0u);
    EXPECT_FALSE(log.contains("[restore] keeping the session offline, retrying"));
    EXPECT_EQ(transport->sends, 0);
    EXPECT_EQ(server.openConnectionCount(), 0u);

    // The chat list says what happened, not that the server is away.
    auto store = std::make_shared<ConversationStore>();
    runTask(session->populateConversations(store));
    EXPECT_EQ(store->syncSummary().lastError, std::optional<std::string>(ZunoSession::localDatabaseFailureText));
    EXPECT_FALSE(store->connectionState().is<ChatConnectionState::ServerUnavailable>());
}

#ifdef ZUNO_TEST_HOOKS
// Against a development server a refused session is repaired with a seeded development user.
TEST_F(RestoreTest, DevelopmentEndpointReseedsAfterRefusal) {
    Tokens saved{claimToken(999999), "refresh-unknown", Date::now().addingTimeInterval(1)};
    SessionPersistence{}.save(saved);
    auto session = makeSession();
    ASSERT_TRUE(runTask(session->restore()));
    ASSERT_TRUE(session->tokens.get());
    EXPECT_NE(session->tokens.get()->access, saved.access);
    EXPECT_EQ(SessionPersistence{}.loadTokens(), session->tokens.get());
    EXPECT_TRUE(session->zuno.get());
}
#endif

} // namespace
} // namespace zuno::test
