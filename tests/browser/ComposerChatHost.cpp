// Serves a direct chat between the development server's test users A and B from A's side, on the
// chat screen with its composer and panels. A opens the chat with B itself.
// Usage: zuno_composer_chat_host <server base address>
// Prints the page's address like the app, then "opened <conversation id>" once the chat is there,
// and "clip ..." for each voice clip recorded (see InspectedMicrophone.hpp); keeps its files
// under ZUNO_DATA_ROOT.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/App/AppEndpoints.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/Views.hpp"
#include "tests/browser/ChatHost.hpp"
#include "tests/browser/InspectedMicrophone.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// The chat screen of one conversation once A has it, on a navigation stack as the tabs show it.
class ComposerChat : public Component {
public:
    explicit ComposerChat(std::shared_ptr<ConversationStore> store) : store_(std::move(store)) {}

    void open(ConversationSummary conversation) { conversation_ = std::move(conversation); }

    View body() override {
        if (!*conversation_) return ProgressView().accessibilityIdentifier("ComposerChatLoading");
        return test::dressedAsApp(NavigationStack({ChatScreen::make(**conversation_, store_)}));
    }

private:
    std::shared_ptr<ConversationStore> store_;
    State<std::optional<ConversationSummary>> conversation_{std::nullopt};
};

Task<void> open(std::shared_ptr<ZunoSession> session, std::shared_ptr<ConversationStore> store,
                std::shared_ptr<ComposerChat> chat, std::string base) {
    const auto authBase = AppEndpoints::authEndpoint(base);
    std::vector<std::string> users{std::string("zuno_test_A"), std::string("zuno_test_B")};
    auto tokens = co_await ZunoSession::fetchSeedTokens(authBase, std::move(users));
    const auto peer = ZunoSession::userID(tokens.at("zuno_test_B").access);
    if (!peer) throw std::runtime_error("no user id in B's token");
    co_await session->wire(tokens.at("zuno_test_A"));
    const auto conversation = co_await session->zuno.get()->createDirectConversation(*peer);
    co_await session->populateConversations(store);
    co_await store->fetchHistory(conversation);
    const auto& list = store->conversations();
    auto it = std::find_if(list.begin(), list.end(), [&](const ConversationSummary& c) { return c.id == conversation; });
    if (it == list.end()) throw std::runtime_error("the direct chat is not among A's conversations");
    chat->open(*it);
    std::printf("opened %lld\n", static_cast<long long>(conversation));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuno_composer_chat_host <server base address>\n");
        return 2;
    }
    const std::string base = argv[1];
    ZunoTheme::configureAppAppearance();
    // Hold-to-talk records with the page's microphone; each clip is described as it goes out.
    test::installInspectedBrowserMicrophone();

    auto session = std::make_shared<ZunoSession>(AppEndpoints::authEndpoint(base), AppEndpoints::wssEndpoint(base));
    auto store = std::make_shared<ConversationStore>();
    auto root = std::make_shared<ComposerChat>(store);
    return test::serveUntilStopped(root, session, open(session, store, root, base), "[composer chat]");
}
