#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/Search/GlobalSearchStore.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class AppRouter;

// The search screen: one field over a store's three result sections. Every change of the field
// searches; a tap on a conversation or message hit opens its chat through the app's router
// (taken from the environment).
class GlobalSearchScreen : public ui::Component {
public:
    // Where a search bar of its host already drives the store (the messages tab's), the screen
    // shows the results alone: a second field under the first would search apart from it.
    enum class Field { own, host };
    explicit GlobalSearchScreen(std::shared_ptr<GlobalSearchStore> store, Field field = Field::own);
    ui::View body() override;

private:
    std::shared_ptr<GlobalSearchStore> store_;
    Field field_;
    ui::State<std::string> query_{""};
    ui::FocusState<bool> queryFocused_;
};

// One result section of the search screen.
struct SearchSectionView {
    SearchSection section;
    std::vector<GlobalSearchResult> results;
    std::shared_ptr<GlobalSearchStore> store;
    std::shared_ptr<AppRouter> router;

    static std::string title(SearchSection section);
    ui::View body() const;
    void handleTap(const GlobalSearchResult& result) const;
};

} // namespace zuno
