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
    explicit GlobalSearchScreen(std::shared_ptr<GlobalSearchStore> store);
    ui::View body() override;

private:
    std::shared_ptr<GlobalSearchStore> store_;
    ui::State<std::string> query_{""};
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
