#pragma once
// Messages of every kind, small real pictures, a screen that hosts bubbles and records what
// they report, and a media fetcher whose answers a test scripts.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Conversation/Bubbles/ChatMediaFetcher.hpp"
#include "app/Conversation/Bubbles/MessageBubbleView.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/media/Image.hpp"
#include "platform/media/PngEncoder.hpp"
#include "platform/ui/TestHost.hpp"
#include "platform/ui/Views.hpp"

namespace zuno::bubbletest {

// A PNG of one colour.
inline Bytes png(int width, int height, std::uint8_t r = 200, std::uint8_t g = 80, std::uint8_t b = 40) {
    media::Image img;
    img.width = width;
    img.height = height;
    for (int i = 0; i < width * height; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, 255});
    return *media::encodePng(img);
}

inline const Bytes& notAPicture() {
    static const Bytes b{'n', 'o', 'p', 'e'};
    return b;
}

inline ChatMessage message(std::int64_t id, MessageKind kind, std::string text = {}, MessageOwner owner = MessageOwner::other,
                           MessageStatus status = MessageStatus::delivered) {
    return ChatMessage{.id = id, .conversationID = 7, .kind = kind, .owner = owner, .status = status, .text = std::move(text)};
}

// Hosts bubbles in a column and writes down every action they report.
class BubbleScreen : public ui::Component {
public:
    // The rows shown; when `conversation` is set, the store's rows of that conversation instead.
    std::vector<ChatMessage> messages;
    std::optional<std::int64_t> conversation;
    std::shared_ptr<ConversationStore> store;
    std::optional<std::int64_t> highlighted;
    std::set<std::int64_t> favorites;
    std::vector<std::string> log;

    ui::View body() override {
        std::vector<ui::View> rows;
        if (conversation && !observing_) {
            observe(*store);
            observing_ = true;
        }
        for (const auto& m : conversation ? store->visibleMessages(*conversation) : messages) {
            auto note = [this, id = m.id](std::string what) {
                return [this, id, what] { log.push_back(what + " " + std::to_string(id)); };
            };
            MessageBubbleActions a{note("retry"), note("deleteLocal"), note("recall"), note("edit"),       note("reply"),
                                   note("forward"), note("favorite"),   note("addSticker"), note("openMedia")};
            rows.push_back(MessageBubbleView::make({m, highlighted == m.id, a, favorites.count(m.id) > 0, store}));
        }
        return ui::VStack(rows);
    }
    void update() { ui::invalidate(); }

private:
    bool observing_ = false;
};

// A media fetcher with scripted answers per object reference; a fetch can be held back until
// released, and every fetch is counted.
class ScriptedFetches {
public:
    std::map<std::string, Bytes> bodies;
    std::map<std::string, std::string> failures;
    std::map<std::string, int> fetches;
    bool hold = false;

    void release() { hold = false; }

    void install() {
        setChatMediaFetcherFactory([this](const std::shared_ptr<ConversationServing>&) -> std::shared_ptr<ChatMediaFetcher> {
            return std::make_shared<Fetcher>(this);
        });
    }
    static void uninstall() { setChatMediaFetcherFactory(nullptr); }

private:
    struct Fetcher : ChatMediaFetcher {
        explicit Fetcher(ScriptedFetches* s) : owner(s) {}
        ScriptedFetches* owner;
        Task<Bytes> fetch(std::string objectRef, Bytes) override {
            ++owner->fetches[objectRef];
            while (owner->hold) {
                asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
                co_await t.async_wait(asio::use_awaitable);
            }
            if (auto it = owner->failures.find(objectRef); it != owner->failures.end()) throw ZunoError::network(it->second);
            auto it = owner->bodies.find(objectRef);
            if (it == owner->bodies.end()) throw ZunoError::server(404, "media.notFound");
            co_return it->second;
        }
    };
};

} // namespace zuno::bubbletest
