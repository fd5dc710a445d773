/*
 * Shows the store's results as a list of sections and turns taps into router calls. In its
 * own-field mode, each change of the text runs a search in the store, whose published results the
 * screen observes and reads again when its body is built. Each section gets a copy of its hits
 * along with the store and the router, so its rows can handle taps without the screen.
 */
#include "app/Search/GlobalSearchViews.hpp"

#include "app/App/AppRouter.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

GlobalSearchScreen::GlobalSearchScreen(std::shared_ptr<GlobalSearchStore> store, Field field) : store_(std::move(store)), field_(field) {
    observe(*store_);
    // A search page of its own opens with the keyboard in its field.
    if (field_ == Field::own) queryFocused_.set(true);
}

View GlobalSearchScreen::body() {
    auto router = environmentObject<AppRouter>();
    Children sections;
    if (field_ == Field::own)
        sections.push_back(Section(
            {TextField("搜索", query_.binding()).focused(queryFocused_.binding(), true).accessibilityIdentifier("GlobalSearchField")}));
    for (auto section : allSearchSections) {
        // A section without a key looks the same as one with no hits: both show the "无结果" row.
        auto it = store_->results->find(section);
        SearchSectionView view{section, it == store_->results->end() ? std::vector<GlobalSearchResult>{} : it->second, store_, router};
        sections.push_back(view.body());
    }
    // Captured in place of the component, so the change handler keeps the store alive by itself.
    // When the host has the search field, nothing here writes `query_`, and the host's searches
    // are the only ones.
    auto store = store_;
    return List(std::move(sections))
        .scrollContentBackgroundHidden()
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .navigationTitle("搜索")
        .onChange(*query_, [store](const std::string&, const std::string& text) { store->search(text); })
        .accessibilityIdentifier("GlobalSearchScreen");
}

std::string SearchSectionView::title(SearchSection section) {
    switch (section) {
    case SearchSection::contacts: return "联系人";
    case SearchSection::conversations: return "会话";
    case SearchSection::chatHistory: return "聊天记录";
    }
    return {};
}

View SearchSectionView::body() const {
    Children rows;
    if (results.empty()) {
        rows.push_back(Text("无结果").foregroundColor(ZunoTheme::textSecondary()));
    } else {
        // The section view is a temporary in the screen's body, while the row and tap closures run
        // later. They capture this copy, which holds the results and shares ownership of the store
        // and the router.
        const auto self = *this;
        rows.push_back(ForEach(results, [](const GlobalSearchResult& r) { return r.id; }, [self](const GlobalSearchResult& r) {
            // Message snippets mark their hit with "<b>"/"</b>": shown as styled runs of plain text.
            View second = r.snippet.empty() ? Text(r.subtitle)
                          : r.section == SearchSection::chatHistory ? SnippetText(r.snippet)
                                                                    : Text(r.snippet);
            return Button(VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                                 {Text(r.title), second.font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                          [self, r] { self.handleTap(r); })
                .accessibilityIdentifier("GlobalSearchResult-" + r.id);
        }));
    }
    return Section(std::move(rows), Text(title(section))).accessibilityIdentifier("GlobalSearchSection-" + std::string(rawValue(section)));
}

// A message hit goes through the store's jump first, which sets the highlight, and then opens the
// chat at that message. The empty set says that no messages are loaded yet, so the target is
// marked as not loaded. Contact hits carry no conversation id, so a tap on one navigates nowhere.
void SearchSectionView::handleTap(const GlobalSearchResult& result) const {
    if (!router) return;
    if (result.section == SearchSection::chatHistory) {
        if (auto target = store->jump(result, {}))
            router->navigate(AppRouter::ChatAtMessageRoute{target->conversationID, target->messageID});
        return;
    }
    if (result.conversationID) router->navigate(AppRouter::ChatRoute{*result.conversationID});
}

} // namespace zuno
