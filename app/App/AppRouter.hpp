#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/foundation/Published.hpp"

namespace zuno {

// The navigation state of the whole app: which top-level screen the root shows, which main tab
// is selected, and the navigation target waiting to be opened. Main thread only.
class AppRouter : public ObservableObject {
public:
    enum class Entry { checking, auth, unlock, main };

    enum class Tab { messages, video, moments, contacts, me };
    static constexpr std::array<Tab, 5> allTabs = {Tab::messages, Tab::video, Tab::moments, Tab::contacts, Tab::me};
    static std::string_view rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(std::string_view raw);
    static std::string_view titleKey(Tab tab);
    static std::string_view title(Tab tab);

    struct ChatRoute {
        std::int64_t conversationID = 0;
        bool operator==(const ChatRoute&) const = default;
    };
    struct ChatAtMessageRoute {
        std::int64_t conversationID = 0;
        std::int64_t messageID = 0;
        bool operator==(const ChatAtMessageRoute&) const = default;
    };
    struct MiniRoute {
        std::string appID;
        bool operator==(const MiniRoute&) const = default;
    };
    using Route = std::variant<ChatRoute, ChatAtMessageRoute, MiniRoute>;

    // Starts in `checking`, or in `main` when the launch arguments hold "-UITestSkipAuth".
    AppRouter();

    Published<Entry> entry{this, Entry::checking};
    Published<Tab> selectedTab{this, Tab::messages};
    Published<std::optional<Route>> route{this};

    void routeAfterSessionCheck(bool authenticated, bool hasLocalSeed, bool identityInitialized);
    void enterMain();
    void navigate(Route to);
    void clearRoute();
    // Reads "zunora://chat/<id>" and "zunora://mini/<app id>". An accepted link selects the
    // messages tab and sets the pending route; it never changes the entry state itself, so no
    // link skips sign-in, unlock or the restore: the chat opens once the user is in.
    bool handleDeepLink(std::string_view url);
};

} // namespace zuno
