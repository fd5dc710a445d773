// The path of one text through the app: the sender writes the request before it draws anything,
// in a sealed chat on the fake world, with the chat screen mounted as the page shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/Chat/ChatScreen.hpp"
#include "core/Network/EnvelopeCodec.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Security/MessageTrustWorldFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::convtest;

namespace {

using Events = std::vector<std::string>;

// The WebSocket transport, noting each request it is handed to write ("write <action>"), and
// running `onRead` as each frame comes off the socket, before the app sees it.
class NotingFrames final : public FrameTransport {
public:
    NotingFrames(std::shared_ptr<WSSTransport> inner, std::shared_ptr<Events> events, std::function<void()> onRead = {})
        : inner_(std::move(inner)), events_(std::move(events)), onRead_(std::move(onRead)) {}
    Task<void> open() override { co_await inner_->open(); }
    Task<void> send(Bytes frame) override {
        note(frame);
        co_await inner_->send(std::move(frame));
    }
    Task<void> sendMore(Bytes frame) override {
        note(frame);
        co_await inner_->sendMore(std::move(frame));
    }
    void flush() override { inner_->flush(); }
    Task<void> close() override { co_await inner_->close(); }
    Task<AsyncStream<Bytes>> frames() override {
        auto in = co_await inner_->frames();
        if (!onRead_) co_return in;
        AsyncStream<Bytes> out;
        spawnDetached(mainExecutor(), relay(in, out, onRead_), "[test]");
        co_return out;
    }
    Task<void> connected() override { co_await inner_->connected(); }
    void setConnectionLostHandler(std::function<void()> h) override { inner_->setConnectionLostHandler(std::move(h)); }

private:
    void note(const Bytes& frame) { events_->push_back("write " + EnvelopeCodec::decode(frame).action); }
    static Task<void> relay(AsyncStream<Bytes> in, AsyncStream<Bytes> out, std::function<void()> onRead) {
        while (auto frame = co_await in.next()) {
            onRead();
            out.yield(std::move(*frame));
        }
        out.finish();
    }
    std::shared_ptr<WSSTransport> inner_;
    std::shared_ptr<Events> events_;
    std::function<void()> onRead_;
};

class TextPath : public MessageTrustWorld {
protected:
    // Signed in as the app does, its requests noted in `events`, `onRead` run on each frame read.
    Device signInNoting(std::int64_t user, std::shared_ptr<Events> events, std::function<void()> onRead = {}) {
        ZunoSessionOptions options;
        options.clientTiming.rpcCallTimeout = 5s;
        auto session = std::make_shared<ZunoSession>(
            w.server.rpcURL(), w.server.wsURL(), nullptr,
            [events, onRead](const std::string& url, const std::string& token) -> std::shared_ptr<FrameTransport> {
                return std::make_shared<NotingFrames>(std::make_shared<WSSTransport>(url, token), events, onRead);
            },
            options);
        run(session->wire(w.issueTokens(user)));
        Device d{session, makeStore()};
        d.session->populateCachedConversations(d.store);
        run(d.session->populateConversations(d.store));
        return d;
    }
};

std::ptrdiff_t firstOf(const Events& events, const std::string& e) {
    return std::find(events.begin(), events.end(), e) - events.begin();
}

TEST_F(TextPath, ATextsRequestIsWrittenBeforeTheSendersScreenIsDrawnAgain) {
    auto events = std::make_shared<Events>();
    a = signInNoting(alice, events);
    b = signIn(bob);
    const std::int64_t chat = sealedChat(a, bob, "Bob");
    // The chat's first text fetched Bob's key from the server; the texts after it go as measured.
    run(a.store->sendText("先来一句", chat));

    const auto* summary = findConversation(*a.store, chat);
    ASSERT_TRUE(summary);
    auto screen = std::make_shared<ChatScreen>(*summary, a.store);
    TestHost host(screen);
    host.settle();
    ASSERT_TRUE(host.type(Query::byKind(Kind::textField), "第二句"));
    host.settle();
    host.host().setRenderObserver([events] { events->push_back("render"); });

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the typed text" : "the next one");
        if (round == 1) {
            ASSERT_TRUE(host.type(Query::byKind(Kind::textField), "第三句"));
            host.settle();
        }
        events->clear();
        const std::size_t before = w.world.conversation(chat)->messages.size();
        // The tap arrives as the page's does: in a turn of the main executor.
        Node* send = &host.get(Query::byLabel("发送"));
        asio::post(mainExecutor(), [&host, send] { host.host().tap(send); });
        const std::string text = round == 0 ? "第二句" : "第三句";
        waitFor([&] { return w.world.conversation(chat)->messages.size() == before + 1; }, "the text on the server");
        host.settle();
        const auto written = firstOf(*events, "write send_message");
        const auto drawn = firstOf(*events, "render");
        ASSERT_LT(written, static_cast<std::ptrdiff_t>(events->size())) << "no request written";
        ASSERT_LT(drawn, static_cast<std::ptrdiff_t>(events->size())) << "never drawn";
        EXPECT_LT(written, drawn) << "the screen was drawn before the request left";
        EXPECT_TRUE(showsText(a, chat, text));
    }
    host.host().setRenderObserver(nullptr);
}

std::int64_t ownSealCount(LocalDatabase& database) {
    auto& db = database.connection();
    return db.read([&] {
        auto& st = db.prepared("SELECT COUNT(*) FROM own_seals");
        st.step();
        const auto n = st.int64At(0);
        st.reset();
        return n;
    });
}

// The seal of a text this device sends is in its ledger before any frame that follows the request
// is read: the server's copy of it, or the answer, always finds it known as this device's own.
TEST_F(TextPath, ASentTextsSealIsKeptBeforeAnyFrameAfterItsRequestIsRead) {
    // Outlives the test's body: frames may still be read until the session ends.
    struct Watch {
        std::shared_ptr<Events> events = std::make_shared<Events>();
        std::shared_ptr<LocalDatabase> database;
        std::int64_t sealsAtStart = 0;
        std::ptrdiff_t requests = 0;
        std::vector<std::string> early;
    };
    auto watch = std::make_shared<Watch>();
    a = signInNoting(alice, watch->events, [watch] {
        if (!watch->database) return;
        watch->requests = std::count(watch->events->begin(), watch->events->end(), "write send_message");
        if (ownSealCount(*watch->database) - watch->sealsAtStart < watch->requests)
            watch->early.push_back("a frame read after request " + std::to_string(watch->requests) + " before its seal was kept");
    });
    const std::int64_t chat = sealedChat(a, bob, "Bob");
    ASSERT_TRUE(a.session->localDB());
    watch->events->clear();
    watch->sealsAtStart = ownSealCount(*a.session->localDB());
    watch->database = a.session->localDB();
    for (const char* text : {"一", "二", "三"}) {
        run(a.store->sendText(text, chat));
        EXPECT_TRUE(showsText(a, chat, text));
    }
    // The server's copies of them come back to this device too.
    runUntilIdle();
    EXPECT_EQ(watch->requests, 3);
    EXPECT_EQ(ownSealCount(*watch->database) - watch->sealsAtStart, 3);
    EXPECT_EQ(watch->early, std::vector<std::string>{});
    watch->database.reset();
}

} // namespace
