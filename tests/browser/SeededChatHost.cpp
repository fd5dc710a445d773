// Serves one conversation of the development server's test user A as the chat draws it: every
// message as its bubble, a photo's tap opening the full-screen preview, voice clips fetched,
// decrypted and handed to an audio output. The output here has no speaker: it checks that the
// clip is audio this machine can decode and "plays" it for the clip's length.
// Usage: zuno_seeded_chat_host <server base address> <conversation id>
// Prints the page's address like the app; keeps its files under ZUNO_DATA_ROOT.
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/App/AppEndpoints.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Bubbles/FullscreenMediaPreview.hpp"
#include "app/Conversation/Bubbles/MessageBubbleView.hpp"
#include "app/Conversation/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/playback/AudioClipProbe.hpp"
#include "platform/playback/AudioPlayback.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/Host.hpp"
#include "platform/ui/Views.hpp"
#include "platform/ui/WebHost.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

class SilentPlayer final : public playback::AudioPlayer, public std::enable_shared_from_this<SilentPlayer> {
public:
    explicit SilentPlayer(double seconds) : seconds_(seconds) {}
    bool play() override {
        playing_ = true;
        const int run = ++run_;
        auto timer = std::make_shared<asio::steady_timer>(mainExecutor(), std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                                std::chrono::duration<double>(seconds_)));
        std::weak_ptr<SilentPlayer> weak = shared_from_this();
        timer->async_wait([weak, run, timer](const boost::system::error_code& ec) {
            auto self = weak.lock();
            if (ec || !self || !self->playing_ || self->run_ != run) return;
            self->playing_ = false;
            self->reportFinished(true);
        });
        return true;
    }
    void stop() override { playing_ = false; }
    bool isPlaying() const override { return playing_; }

private:
    double seconds_;
    bool playing_ = false;
    int run_ = 0;
};

class SilentOutput final : public playback::AudioOutput {
public:
    void setPlaybackCategory() override {}
    void setActive(bool) override {}
    std::shared_ptr<playback::AudioPlayer> makePlayer(const std::filesystem::path& clip) override {
        auto info = playback::probeAudioClip(clip);
        if (!info) throw playback::AudioPlaybackError("not audio");
        std::printf("playing a clip of %.2f s\n", info->durationSeconds);
        std::fflush(stdout);
        return std::make_shared<SilentPlayer>(info->durationSeconds > 0 ? info->durationSeconds : 1.0);
    }
};

// The conversation's rows as bubbles in a scrolling column, with the full-screen preview the
// chat opens for photos and albums.
class SeededChat : public Component {
public:
    SeededChat(std::shared_ptr<ConversationStore> store, std::int64_t conversation)
        : store_(std::move(store)), conversation_(conversation) {
        observe(*store_);
    }

    View body() override {
        const auto messages = store_->visibleMessages(conversation_);
        std::vector<ChatMessage> media;
        for (const auto& m : messages)
            if (m.kind == MessageKind::photo || m.kind == MessageKind::photoAlbum) media.push_back(m);
        std::vector<View> rows;
        for (const auto& m : messages) {
            MessageBubbleActions actions;
            actions.openMedia = [this, id = m.id] { preview_ = id; };
            rows.push_back(MessageBubbleView::make({m, false, actions, false, store_}));
        }
        auto store = store_;
        return ScrollView(ScrollOptions{}, {LazyVStack(StackOptions{.spacing = 6}, rows).padding(EdgeInsets{8, 0, 8, 0})})
            .background(ZunoTheme::background())
            .accessibilityIdentifier("SeededChat")
            .fullScreenCover(preview_.binding(), [](std::int64_t id) { return std::to_string(id); },
                             [this, messages, media, store](std::int64_t id) {
                                 ChatMessage tapped;
                                 for (const auto& m : messages)
                                     if (m.id == id) tapped = m;
                                 return FullscreenMediaPreview::make({tapped, media, store, [this] { preview_ = std::nullopt; }});
                             });
    }

private:
    std::shared_ptr<ConversationStore> store_;
    std::int64_t conversation_;
    State<std::optional<std::int64_t>> preview_;
};

Task<void> open(std::shared_ptr<ZunoSession> session, std::shared_ptr<ConversationStore> store, std::string base,
                std::int64_t conversation) {
    std::vector<std::string> users{std::string("zuno_test_A")};
    auto tokens = co_await ZunoSession::fetchSeedTokens(AppEndpoints::authEndpoint(base), std::move(users));
    co_await session->wire(tokens.at("zuno_test_A"));
    co_await session->populateConversations(store);
    co_await store->fetchHistory(conversation);
    std::printf("opened %zu messages\n", store->visibleMessages(conversation).size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zuno_seeded_chat_host <server base address> <conversation id>\n");
        return 2;
    }
    const std::string base = argv[1];
    const std::int64_t conversation = std::atoll(argv[2]);
    ZunoTheme::configureAppAppearance();
    playback::setDefaultAudioOutput(std::make_shared<SilentOutput>());

    auto session = std::make_shared<ZunoSession>(AppEndpoints::authEndpoint(base), AppEndpoints::wssEndpoint(base));
    auto store = std::make_shared<ConversationStore>();
    auto root = std::make_shared<SeededChat>(store, conversation);
    HostConfig config;
    config.colorScheme = ColorScheme::dark;
    Host host(root, config);
    WebHost web(host, WebHost::Options{});
    web.start();
    std::printf("Open this address:\n  %s\n", web.url().c_str());
    std::fflush(stdout);
    spawnDetached(mainExecutor(), open(session, store, base, conversation), "[seeded chat]");

    asio::signal_set signals(mainContext(), SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (ec) return;
        web.stop();
        session->logout();
        stopMain();
    });
    runMain();
    return 0;
}
