// Serves the chat screen of one conversation of the development server's test user A, with
// voice clips fetched, decrypted and handed to an audio output. The output here has no speaker: it checks that the
// clip is audio this machine can decode and "plays" it for the clip's length.
// Usage: zuno_seeded_chat_host <server base address> <conversation id>
// Prints the page's address like the app; keeps its files under ZUNO_DATA_ROOT.
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/App/AppEndpoints.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Chat/ChatScreen.hpp"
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

// The conversation's chat screen once the store knows the conversation.
class SeededChat : public Component {
public:
    SeededChat(std::shared_ptr<ConversationStore> store, std::int64_t conversation)
        : store_(std::move(store)), conversation_(conversation) {
        observe(*store_);
    }

    View body() override {
        const auto& list = store_->conversations();
        auto it = std::find_if(list.begin(), list.end(), [&](const ConversationSummary& c) { return c.id == conversation_; });
        if (it == list.end()) return ProgressView().accessibilityIdentifier("SeededChatLoading");
        // Dressed as the app's root dresses its screens.
        return ZStack({NavigationStack(ChatScreen::make(*it, store_).navigationBarHidden())})
            .tint(ZunoTheme::primary())
            .foregroundColor(ZunoTheme::textPrimary())
            .background(ZunoTheme::background())
            .ignoresSafeArea()
            .colorScheme(ColorScheme::dark);
    }

private:
    std::shared_ptr<ConversationStore> store_;
    std::int64_t conversation_;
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
