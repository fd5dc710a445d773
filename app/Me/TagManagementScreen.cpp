/*
 * Derives the tag list from the store's friends at each drawing, keeping no copy, so it follows
 * the observed store.
 */
#include "app/Me/TagManagementScreen.hpp"

#include "app/Me/MeScreenRules.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

TagManagementScreen::TagManagementScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) { observe(*store_); }

View TagManagementScreen::body() {
    const auto tags = me::tagCounts(store_->friends.get());
    Children rows;
    // With no tags this line is the whole list, as the loop below then adds no rows.
    if (tags.empty()) rows.push_back(Text("暂无真实标签数据").foregroundColor(ZunoTheme::textSecondary()));
    // The tag's name can be the row key because the counting yields each tag once.
    rows.push_back(ForEach(tags, [](const auto& t) { return t.first; }, [](const std::pair<std::string, int>& t) {
        return HStack({Text(t.first), Spacer(), Text(std::to_string(t.second)).foregroundColor(ZunoTheme::textSecondary())});
    }));
    return me::onThemeBackground(List(rows)).navigationTitle("标签").accessibilityIdentifier("TagManagementScreen");
}

} // namespace zuno
