#pragma once
#include <memory>

#include "app/Me/MePage.hpp"
#include "platform/ui/View.hpp"

namespace zuno {

class ConversationStore;
class GlobalSearchStore;
class MeStore;
class SettingsStore;

// What the Me tab root hands its pages: its Me store, its search store and the shell's
// conversation store (absent when it gave none).
struct MeRootStores {
    std::shared_ptr<MeStore> meStore;
    std::shared_ptr<GlobalSearchStore> searchStore;
    std::shared_ptr<ConversationStore> conversationStore;
    std::shared_ptr<SettingsStore> settingsStore;
};

// The page for one level of the Me tab's stack: each of the 21 destinations opens its own
// page, and the pages that Me pages open by themselves open theirs. Adds nothing to the page.
ui::View meDestinationView(const MePage& page, const MeRootStores& stores);

} // namespace zuno
