// Links come from outside (other apps, notifications, the command line): the router takes only
// its own two kinds, never changes the entry state, and reads a chat id back as it was written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/App/AppRouter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view link(reinterpret_cast<const char*>(data), size);
    zuno::AppRouter router;
    const bool accepted = router.handleDeepLink(link);
    if (router.entry.get() != zuno::AppRouter::Entry::checking) __builtin_trap();
    if (accepted != router.route.get().has_value()) __builtin_trap();
    if (!accepted) return 0;
    if (!link.starts_with("zunora://") || router.selectedTab.get() != zuno::AppRouter::Tab::messages) __builtin_trap();
    if (const auto* chat = std::get_if<zuno::AppRouter::ChatRoute>(&*router.route.get())) {
        zuno::AppRouter again;
        if (!again.handleDeepLink("zunora://chat/" + std::to_string(chat->conversationID)) ||
            again.route.get() != router.route.get())
            __builtin_trap();
    }
    return 0;
}
