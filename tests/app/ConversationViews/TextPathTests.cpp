// The path of one text through the app: the sender writes the request before it draws anything,
// in a sealed chat on the fake world, with the chat screen mounted as the page shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/Chat/ChatScreen.hpp"
#include "core/Network/EnvelopeCodec.hpp"
#include "core/Network/WSSTransport.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Security/MessageTrustWorldFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::convtest;

namespace {

using Events = std::vector<std::string>;

// The WebSocket transport, noting each request it is handed to write ("write <action>").
class NotingFrames final : public FrameTransport {
public:
    NotingFrames(std::shared_ptr<WSSTransport> inner, std::shared_ptr<Events> events)
        : inner_(std::move(inner)), events_(std::move(events)) {}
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
    Task<AsyncStream<Bytes>> frames() override { co_return co_await inner_->frames(); }
    Task<void> connected() override { co_await inner_->connected(); }
    void setConnectionLostHandler(std::function<void()> h) override { inner_->setConnectionLostHandler(std::move(h)); }

private:
    void note(const Bytes& frame) { events_->push_back("write " + EnvelopeCodec::decode(frame).action); }
    std::shared_ptr<WSSTransport> inner_;
    std::shared_ptr<Events> events_;
};

class TextPath : public MessageTrustWorld {
protected:
    // Signed in as the app does, its requests noted in `events`.
    Device signInNoting(std::int64_t user, std::shared_ptr<Events> events) {
        ZunoSessionOptions options;
        options.clientTiming.rpcCallTimeout = 5s;
        auto session = std::make_shared<ZunoSession>(
            w.server.rpcURL(), w.server.wsURL(), nullptr,
            [events](const std::string& url, const std::string& token) -> std::shared_ptr<FrameTransport> {
                return std::make_shared<NotingFrames>(std::make_shared<WSSTransport>(url, token), events);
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

} // namespace
