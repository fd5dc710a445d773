// Serves the chat screen of one conversation of the development server's test user A, with
// clips and videos played and pictures shared in the page, as the app does. Prints, for every
// photo message, the SHA-256 of the picture its full-screen preview shows, so a test can tell
// what a share of it must hand over.
// Usage: zuno_seeded_chat_host <server base address> <conversation id>
// Prints the page's address like the app; keeps its files under ZUNO_DATA_ROOT.
#include <boost/asio/steady_timer.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/App/AppEndpoints.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "app/Conversation/Bubbles/MediaPreviewItems.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/web/BrowserAudioPlayback.hpp"
#include "platform/web/BrowserShare.hpp"
#include "platform/web/BrowserVideoPlayback.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/Views.hpp"
#include "tests/browser/ChatHost.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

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
        return test::dressedAsApp(NavigationStack(ChatScreen::make(*it, store_).navigationBarHidden()));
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
    const auto messages = store->visibleMessages(conversation);
    for (const auto& m : messages) {
        if (m.kind != MessageKind::photo) continue;
        const auto digest = crypto::sha256(*previewItem(m).image.bytes);
        std::printf("preview %lld %s\n", static_cast<long long>(m.id), toHex(ByteView(digest.data(), digest.size())).c_str());
    }
    std::printf("opened %zu messages\n", messages.size());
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
    playback::installBrowserAudioPlayback();
    playback::installBrowserVideoPlayback();
    share::installBrowserShare();

    auto session = std::make_shared<ZunoSession>(AppEndpoints::authEndpoint(base), AppEndpoints::wssEndpoint(base));
    auto store = std::make_shared<ConversationStore>();
    auto root = std::make_shared<SeededChat>(store, conversation);
    return test::serveUntilStopped(root, session, open(session, store, base, conversation), "[seeded chat]");
}
