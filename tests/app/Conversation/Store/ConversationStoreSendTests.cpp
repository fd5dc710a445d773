// Connection state, the outbox, text sends, retries, recall, edit and read marks against a
// scripted server, for the answers and faults the fake world cannot be made to give.
#include <gtest/gtest.h>

#include "core/Network/Api/ConversationRecords.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace std::chrono_literals;

class ConversationStoreSend : public ::testing::Test, public StoreFixture {
protected:
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();

    std::shared_ptr<ConversationStore> storeWithChat(std::vector<ChatMessage> messages = {}) {
        messages.push_back(ChatMessage{.id = -1001, .conversationID = -1, .kind = MessageKind::system, .text = "welcome"});
        auto store = makeStore(std::vector<ConversationSummary>{directRow(10, "Bob", 2), directRow(11, "Carol", 3)},
                               std::move(messages), server);
        return store;
    }
};

TEST_F(ConversationStoreSend, ConnectionStatesChangeTheSummaryAndWhetherTextsGoOut) {
    auto store = storeWithChat();
    store->setConnectionState(ChatConnectionState::online());
    EXPECT_EQ(store->syncSummary().lastSyncedAt, clock->now());
    EXPECT_FALSE(store->syncSummary().lastError);

    struct Case {
        ChatConnectionState state;
        std::optional<std::string> error;
        bool sends;
    };
    const std::vector<Case> cases{
        {ChatConnectionState::syncing(), std::nullopt, true},
        {ChatConnectionState::connecting(), std::nullopt, false},
        {ChatConnectionState::offline(), "网络不可用", false},
        {ChatConnectionState::serverUnavailable(), "服务器暂时无法连接", false},
        {ChatConnectionState::syncFailed("坏了"), "坏了", false},
    };
    for (const auto& c : cases) {
        store->setConnectionState(ChatConnectionState::online());
        const auto syncedAt = store->syncSummary().lastSyncedAt;
        clock->advance(5);
        store->setConnectionState(c.state);
        EXPECT_EQ(store->syncSummary().lastSyncedAt, syncedAt) << "only online moves the sync time";
        EXPECT_EQ(store->syncSummary().lastError, c.error);
        EXPECT_EQ(store->canSendImmediately(), c.sends);
        const auto calls = server->count("sendText");
        run(store->sendText("t", 10, 5));
        EXPECT_EQ(server->count("sendText") - calls, c.sends ? 1u : 0u) << c.state.title();
        // The newest row of the chat, in the order the chat shows it.
        const auto row = store->visibleMessages(10).back();
        EXPECT_EQ(row.status, c.sends ? MessageStatus::sent : MessageStatus::queued) << c.state.title();
        // A text kept for later keeps its reply; the server send carries it too.
        EXPECT_EQ(row.replyToMessageID, 5);
        if (c.sends) {
            EXPECT_EQ(server->drafts.back().parentMessageID, 5);
        }
        run(store->retryConnection()); // empties the outbox for the next case
    }
    // An error stays through syncing until online clears it.
    store->noteConnectionFailure("x");
    store->setConnectionState(ChatConnectionState::syncing());
    EXPECT_EQ(store->syncSummary().lastError, "x");
}

TEST_F(ConversationStoreSend, TheOptimisticRowIsShownAtOnceAndTakesTheServersIdAndSeq) {
    auto store = storeWithChat({textRow(3, 10, "hi", MessageOwner::other, MessageStatus::delivered, 3)});
    server->holdSends = true;
    bool done = false;
    asio::co_spawn(mainExecutor(), store->sendText("new text", 10), [&](std::exception_ptr) { done = true; });
    runUntil([&] { return server->count("sendText") == 1; }, 2s);
    const auto& optimistic = store->messages().back();
    EXPECT_EQ(optimistic.status, MessageStatus::sending);
    EXPECT_LT(optimistic.id, 0);
    EXPECT_EQ(optimistic.seq, 0);
    EXPECT_EQ(optimistic.clientRequestID, server->drafts[0].clientMsgID);
    EXPECT_EQ(findConversation(*store, 10)->preview, "你: new text");
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 1);
    const auto localID = optimistic.id;

    // The server's copy reaches the read model before the answer: the row stays sending.
    server->sendAnswers.push_back([](const SendDraft&) { return SendResult{77, 4, Date(1)}; });
    store->replaceReadModel({directRow(10, "Bob", 2)},
                            {textRow(3, 10, "hi", MessageOwner::other, MessageStatus::delivered, 3),
                             textRow(77, 10, "new text", MessageOwner::mine, MessageStatus::sent, 4)});
    EXPECT_EQ(findMessage(*store, localID)->status, MessageStatus::sending);
    server->release();
    ASSERT_TRUE(runUntil([&] { return done; }, 5s));
    // One row, the server's, and the search finds it under the server id only.
    EXPECT_EQ(texts(store->visibleMessages(10)), (std::vector<std::string>{"hi", "new text"}));
    EXPECT_EQ(findMessage(*store, localID), nullptr);
    EXPECT_EQ(findMessage(*store, 77)->status, MessageStatus::sent);
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 0);
    const auto found = store->fts().search("new text");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].objectID, 77);

    // Without a copy in the list the row itself takes the id and seq, and its place among the
    // server's messages, ahead of the rows made here (the welcome notice).
    run(store->sendText("another", 10));
    ASSERT_TRUE(findMessage(*store, 5000));
    EXPECT_EQ(findMessage(*store, 5000)->text, "another");
    EXPECT_EQ(findMessage(*store, 5000)->seq, 1);
    EXPECT_EQ(findMessage(*store, 5000)->status, MessageStatus::sent);
    EXPECT_EQ(texts(store->visibleMessages(10)), (std::vector<std::string>{"hi", "new text", "another"}));
    EXPECT_EQ(store->messages().back().id, ConversationStore::welcomeMessageID);
}

// An answer naming a message another chat shows (one a history page brought, which no note of
// the client's names) is not the send's: that row stays as it is, and the sent row fails so that
// it can go again.
TEST_F(ConversationStoreSend, AnAnswerNamingARowOfAnotherChatIsRefusedAndTheRowFails) {
    test::LogCapture log;
    auto store = storeWithChat({textRow(77, 11, "Carol 的话", MessageOwner::other, MessageStatus::delivered, 4)});
    server->sendAnswers.push_back([](const SendDraft&) { return SendResult{77, 9, Date(1)}; });
    run(store->sendText("给 Bob", 10));

    EXPECT_EQ(texts(store->visibleMessages(11)), (std::vector<std::string>{"Carol 的话"}));
    EXPECT_EQ(findMessage(*store, 77)->conversationID, 11);
    EXPECT_EQ(findMessage(*store, 77)->seq, 4);
    const auto rows = store->visibleMessages(10);
    ASSERT_EQ(texts(rows), (std::vector<std::string>{"给 Bob"}));
    EXPECT_EQ(rows[0].status, MessageStatus::failed);
    EXPECT_NE(rows[0].id, 77);
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[MessageTrust] send answer refused message=77 conversation=10 reason=conversation"), 1);

    // Sent again and answered with an id of its own, it is sent.
    ASSERT_TRUE(store->retry(rows[0].id).has_value());
    run(store->retryConnection());
    ASSERT_TRUE(findMessage(*store, 5000));
    EXPECT_EQ(findMessage(*store, 5000)->status, MessageStatus::sent);
    EXPECT_EQ(texts(store->visibleMessages(10)), (std::vector<std::string>{"给 Bob"}));
}

// The server's ids order a chat. An acknowledged text takes the place its id gives it among the
// server's messages: a message sent after it that arrives after the acknowledgement shows below
// it, as on every other device, also while the chat is on screen.
TEST_F(ConversationStoreSend, AnAcknowledgedTextTakesItsPlaceAmongTheServersMessages) {
    auto store = storeWithChat({textRow(501, 10, "before", MessageOwner::other, MessageStatus::delivered, 1)});
    server->nextMessageID = 502;
    server->nextSeq = 2;
    EXPECT_EQ(texts(store->visibleMessages(10)), (std::vector<std::string>{"before"}));
    run(store->sendText("mine", 10));
    EXPECT_EQ(texts(store->visibleMessages(10)), (std::vector<std::string>{"before", "mine"}));

    store->applyReadModelDelta(
        ReadModelDelta{.messages = {textRow(503, 10, "after", MessageOwner::other, MessageStatus::delivered, 3)}});
    std::vector<std::int64_t> ids;
    for (const auto& m : store->visibleMessages(10)) ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{501, 502, 503}));
    EXPECT_EQ(findMessage(*store, 502)->status, MessageStatus::sent);
}

TEST_F(ConversationStoreSend, FailuresEndInAFailedRowAndTheBannerText) {
    struct Case {
        ZunoError error;
        std::string text;
    };
    const std::vector<Case> cases{
        {ZunoError::network("wss send: Connection refused"), "请检查网络后重试"},
        {ZunoError::auth(AuthError::tokenInvalid()), "登录状态失效，请重新登录"},
        {ZunoError::server(409, "recall.tooLate"), "超过 2 分钟的消息不能撤回"},
        {ZunoError::server(403, "recall.notSender"), "只能撤回自己发送的消息"},
        {ZunoError::server(409, "edit.tooLate"), "超过 48 小时的消息不能编辑"},
        {ZunoError::server(403, "edit.notSender"), "只能编辑自己发送的消息"},
        {ZunoError::server(404, "message.notFound"), "消息不存在或已被清理"},
        {ZunoError::server(500, "send.internal"), "send.internal"},
        {ZunoError::payload("坏数据"), "坏数据"},
        {ZunoError::timeout(30), "请求超时，请稍后重试"},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        auto store = storeWithChat();
        server->failAll = c.error;
        run(store->sendText("约在三点", 10));
        EXPECT_EQ(store->messages().back().status, MessageStatus::failed);
        EXPECT_EQ(store->connectionState(), ChatConnectionState::syncFailed("消息发送失败：" + c.text));
        EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 0);
        // The network's own words go to the log, once, and nothing of the text.
        const auto* network = c.error.as<ZunoError::Network>();
        EXPECT_EQ(log.countStartingWith("[ConversationStore] send failed: "), network ? 1u : 0u) << c.text;
        if (network) {
            EXPECT_TRUE(log.contains("[ConversationStore] send failed: " + network->reason));
        }
        EXPECT_FALSE(log.contains("约在三点"));
    }
    EXPECT_EQ(ConversationStore::messageActionErrorText(std::runtime_error("plain")), "plain");

    // Recall and edit: the row stays as it was, the banner names the action.
    auto store = storeWithChat({textRow(8, 10, "mine", MessageOwner::mine, MessageStatus::sent, 8)});
    server->failAll = ZunoError::server(409, "recall.tooLate");
    run(store->recallMessage(8, 10));
    EXPECT_EQ(store->connectionState(), ChatConnectionState::syncFailed("撤回失败：超过 2 分钟的消息不能撤回"));
    EXPECT_EQ(findMessage(*store, 8)->text, "mine");
    server->failAll = ZunoError::timeout(30);
    run(store->editMessage(8, "changed"));
    EXPECT_EQ(store->connectionState(), ChatConnectionState::syncFailed("编辑失败：请求超时，请稍后重试"));
    EXPECT_EQ(findMessage(*store, 8)->text, "mine");

    server->failAll.reset();
    run(store->editMessage(8, "changed"));
    EXPECT_EQ(findMessage(*store, 8)->text, "changed");
    EXPECT_EQ(findMessage(*store, 8)->editedAt, clock->now());
    run(store->recallMessage(8, 10));
    EXPECT_EQ(findMessage(*store, 8)->kind, MessageKind::system);
    EXPECT_EQ(findMessage(*store, 8)->text, "消息已撤回");
    EXPECT_TRUE(store->fts().search("changed").empty());
    EXPECT_EQ((server->calls.back()), (ScriptedServer::Call{"recall", 8, 10, ""}));

    // Without a client nothing is sent and nothing changes.
    auto offline = makeStore();
    run(offline->recallMessage(8, 10));
    run(offline->editMessage(8, "x"));
    EXPECT_TRUE(offline->connectionState().is<ChatConnectionState::Online>());
}

TEST_F(ConversationStoreSend, TheOutboxSendsOnlyOwnLiveQueuedRowsInTheOrderTheyWereWritten) {
    auto othersQueued = textRow(-5, 11, "not mine", MessageOwner::other, MessageStatus::queued);
    auto store = storeWithChat({othersQueued});
    store->simulateConnectionLoss();
    const auto a = store->sendTextOnDevice("a", 10);
    const auto b = store->sendTextOnDevice("b", 11);
    const auto deleted = store->sendTextOnDevice("deleted", 10);
    store->deleteLocalMessage(deleted.id);
    const auto c = store->sendTextOnDevice("c", 10);
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 3) << "others' and deleted rows do not count";
    EXPECT_EQ(server->count("sendText"), 0u);

    run(store->retryConnection());
    std::vector<std::string> sent;
    for (const auto& d : server->drafts) sent.push_back(d.text);
    EXPECT_EQ(sent, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(server->drafts[0].clientMsgID, a.clientRequestID) << "the row's own id: a resend is recognised";
    EXPECT_EQ(findMessage(*store, -5)->status, MessageStatus::queued);
    EXPECT_EQ(findMessage(*store, deleted.id)->status, MessageStatus::queued);
    EXPECT_EQ(findConversation(*store, 10)->preview, "你: c");
    // The last visible row of the chat, whoever wrote it.
    EXPECT_EQ(findConversation(*store, 11)->preview, "你: not mine");
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 0);
    EXPECT_TRUE(store->connectionState().is<ChatConnectionState::Online>());
    (void)b;
    (void)c;

    // A failure stops the flush: what follows stays queued in order, and the failure shows.
    store->simulateConnectionLoss();
    const auto x = store->sendTextOnDevice("x", 10);
    const auto y = store->sendTextOnDevice("y", 10);
    server->failAll = ZunoError::network("down");
    run(store->retryConnection());
    EXPECT_EQ(findMessage(*store, x.id)->status, MessageStatus::failed);
    EXPECT_EQ(findMessage(*store, y.id)->status, MessageStatus::queued);
    EXPECT_EQ(store->connectionState(), ChatConnectionState::syncFailed("消息发送失败：请检查网络后重试"));

    // Without a client nothing leaves and nothing looks sent.
    server->failAll.reset();
    auto alone = makeStore();
    const auto waiting = alone->sendTextOnDevice("w", 10);
    run(alone->retryConnection());
    EXPECT_EQ(findMessage(*alone, waiting.id)->status, MessageStatus::queued);
    run(alone->sendText("also kept", 10));
    EXPECT_EQ(alone->messages().back().status, MessageStatus::queued);
    // Attaching a client sends them.
    alone->attach(server, 1, nullptr);
    ASSERT_TRUE(runUntil([&] { return findMessage(*alone, waiting.id) == nullptr; }, 5s));
    EXPECT_EQ(alone->syncSummary().pendingOutgoingCount, 0);

    const auto forced = store->sendTextOnDevice("forced", 10, true);
    EXPECT_EQ(forced.status, MessageStatus::failed);
}

TEST_F(ConversationStoreSend, RetryResendsWhatItCanAndNeverFakesASend) {
    auto failedText = textRow(-10, 10, "failed text", MessageOwner::mine, MessageStatus::failed);
    failedText.replyToMessageID = 3;
    auto contactCard = textRow(-11, 10, "Bob", MessageOwner::mine, MessageStatus::failed);
    contactCard.kind = MessageKind::contact;
    auto photo = textRow(-12, 10, "", MessageOwner::mine, MessageStatus::failed);
    photo.kind = MessageKind::photo;
    photo.localPhotoData = Bytes{1, 2, 3};
    auto photoWithoutBytes = textRow(-13, 10, "", MessageOwner::mine, MessageStatus::failed);
    photoWithoutBytes.kind = MessageKind::photo;
    auto voice = textRow(-14, 10, "0:05", MessageOwner::mine, MessageStatus::failed);
    voice.kind = MessageKind::voice;
    auto store = storeWithChat({failedText, contactCard, photo, photoWithoutBytes, voice,
                                textRow(20, 10, "sent", MessageOwner::mine, MessageStatus::sent, 2)});

    EXPECT_FALSE(store->retry(20)) << "a sent row is not retried";
    EXPECT_FALSE(store->retry(404));

    // While the connection does not allow sending, a retry queues.
    store->noteConnectionFailure("x");
    EXPECT_EQ(store->retry(-10)->status, MessageStatus::queued);
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 1);
    run(store->retryConnection());
    ASSERT_EQ(server->drafts.size(), 1u);
    EXPECT_EQ(server->drafts[0].text, "failed text");
    EXPECT_EQ(server->drafts[0].parentMessageID, 3);
    EXPECT_EQ(findMessage(*store, -10), nullptr) << "the row now has the server's id";
    EXPECT_EQ(findMessage(*store, 5000)->status, MessageStatus::sent);

    // A row only this device holds settles after the timer; it was never the server's.
    auto card = store->retry(-11);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->status, MessageStatus::sending);
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 1);
    ASSERT_TRUE(runUntil([&] { return findMessage(*store, -11)->status == MessageStatus::sent; }, 2s));
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 0);
    EXPECT_EQ(server->count("sendText"), 1u);

    // A photo with its picture at hand is uploaded again, as JPEG from the local bytes.
    auto retriedPhoto = store->retry(-12);
    ASSERT_TRUE(retriedPhoto);
    EXPECT_EQ(retriedPhoto->status, MessageStatus::sending);
    EXPECT_EQ(store->uploadProgress().at(-12), 0.0);
    ASSERT_TRUE(runUntil([&] { return server->count("sendPhoto") == 1 && store->uploadProgress().empty(); }, 2s));
    EXPECT_EQ(server->calls.back(), (ScriptedServer::Call{"sendPhoto", 10, 3, "image/jpeg"}));
    EXPECT_EQ(findMessage(*store, -12), nullptr);
    EXPECT_EQ(findMessage(*store, 5001)->status, MessageStatus::sent);

    // Rows this store cannot send again stay failed.
    EXPECT_FALSE(store->retry(-13));
    EXPECT_FALSE(store->retry(-14));
    EXPECT_EQ(findMessage(*store, -13)->status, MessageStatus::failed);
    EXPECT_EQ(findMessage(*store, -14)->status, MessageStatus::failed);

    // A failed upload leaves the row failed and retryable, with the failure showing.
    photo.id = -15;
    store->applyReplay({photo});
    server->failures.emplace("sendPhoto", ZunoError::network("upload broke"));
    store->retry(-15);
    ASSERT_TRUE(runUntil([&] { return findMessage(*store, -15)->status == MessageStatus::failed; }, 2s));
    EXPECT_EQ(store->connectionState(), ChatConnectionState::syncFailed("图片发送失败：请检查网络后重试"));
}

TEST_F(ConversationStoreSend, DeletingAnUploadingPhotoCancelsItsUpload) {
    auto photo = textRow(-20, 10, "", MessageOwner::mine, MessageStatus::failed);
    photo.kind = MessageKind::photo;
    photo.localPhotoData = Bytes{9};
    auto store = storeWithChat({photo});
    store->toggleFavorite(-20);
    store->retry(-20);
    store->deleteLocalMessage(-20);
    EXPECT_TRUE(findMessage(*store, -20)->locallyDeleted);
    EXPECT_TRUE(store->uploadProgress().empty());
    EXPECT_TRUE(store->favoriteMessages().empty());
    runUntilIdle();
    EXPECT_EQ(server->count("sendPhoto"), 0u) << "the upload was cancelled before it began";
    EXPECT_EQ(findMessage(*store, -20)->status, MessageStatus::failed);
}

TEST_F(ConversationStoreSend, ReadMarksRiseOnlyAndCarryTheLargestVisibleSeq) {
    auto deleted = textRow(50, 10, "deleted", MessageOwner::other, MessageStatus::delivered, 30);
    deleted.locallyDeleted = true;
    auto store = storeWithChat({textRow(900, 10, "a", MessageOwner::other, MessageStatus::delivered, 12),
                                textRow(40, 10, "b", MessageOwner::other, MessageStatus::delivered, 9), deleted});
    EXPECT_EQ(store->maxVisibleSeqInConversation(10), 12) << "a seq, not the id 900, and not the deleted row's 30";
    EXPECT_EQ(store->maxVisibleSeqInConversation(99), 0);

    for (std::int64_t position : {0, -3}) run(store->markRead(10, position));
    EXPECT_EQ(server->count("markRead"), 0u);
    run(store->markRead(10, 10));
    run(store->markRead(10, 10));
    run(store->markRead(10, 9));
    run(store->markRead(10, 11));
    run(store->markRead(11, 5));
    std::vector<ScriptedServer::Call> marks;
    for (const auto& c : server->calls)
        if (c.name == "markRead") marks.push_back(c);
    EXPECT_EQ(marks, (std::vector<ScriptedServer::Call>{{"markRead", 10, 10, ""}, {"markRead", 10, 11, ""}, {"markRead", 11, 5, ""}}));

    auto alone = makeStore();
    run(alone->markRead(10, 10));
    alone->attach(server, 1, nullptr);
    run(alone->markRead(10, 10));
    EXPECT_EQ(server->count("markRead"), 4u) << "a mark without a client was not recorded";
}

TEST_F(ConversationStoreSend, ForwardsGoOutLikeNewMessages) {
    auto photo = textRow(30, 11, "", MessageOwner::other);
    photo.kind = MessageKind::photo;
    photo.localPhotoData = Bytes{4, 5};
    photo.photoSizes = std::vector<ChatMessage::PhotoSizeRef>{{"m", "obj", 1, 1, 2, Bytes{7}}};
    auto document = textRow(31, 11, "a.pdf", MessageOwner::other);
    document.kind = MessageKind::document;
    document.documentFilename = "a.pdf";
    document.documentObjectRef = "ref";
    auto store = storeWithChat({textRow(29, 11, "forward me"), photo, document});

    const auto text = store->forwardMessage(*findMessage(*store, 29), 10);
    EXPECT_EQ(text.owner, MessageOwner::mine);
    EXPECT_EQ(text.replyPreview, "转发: forward me");
    EXPECT_EQ(findConversation(*store, 10)->preview, "你转发了: forward me");
    ASSERT_TRUE(runUntil([&] { return server->count("sendText") == 1; }, 2s));
    EXPECT_EQ(server->drafts[0].text, "forward me");
    EXPECT_EQ(server->drafts[0].conversationID, 10);

    const auto forwardedPhoto = store->forwardMessage(*findMessage(*store, 30), 10);
    EXPECT_EQ(forwardedPhoto.photoSizes, photo.photoSizes);
    EXPECT_EQ(forwardedPhoto.localPhotoData, photo.localPhotoData);
    ASSERT_TRUE(runUntil([&] { return server->count("sendPhoto") == 1; }, 2s));

    // A document without its content key cannot be opened again: the copy says it failed
    // instead of looking sent, and carries no reference to the sender's object.
    const auto forwardedDocument = store->forwardMessage(*findMessage(*store, 31), 10);
    EXPECT_EQ(forwardedDocument.status, MessageStatus::failed);
    EXPECT_FALSE(forwardedDocument.documentObjectRef);
}

} // namespace
} // namespace zuno
