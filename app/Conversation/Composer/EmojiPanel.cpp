/*
 * Builds the panel's frame: a row of tabs over a scrolling area, with the AI sticker composer
 * attached as a sheet. Tapping a tab writes the selected tab, and the next build of the content
 * reads it to choose between emoji, official packs and personal stickers. Stickers come from the
 * store that the panel observes, while a tapped emoji leaves through a callback. Whether the sheet
 * is up is a flag inside the AI draft, so code that changes the draft can open or close it.
 */
#include "app/Conversation/Composer/EmojiPanel.hpp"

#include "app/Conversation/Composer/ComposerInputRules.hpp"
#include "app/Conversation/Composer/ComposerStoreOperations.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View EmojiPanel::make(Inputs inputs) {
    return child<EmojiPanel>([inputs] { return std::make_shared<EmojiPanel>(inputs); },
                             [inputs](EmojiPanel& p) { p.configure(inputs); });
}

// The store must not be null, because it is dereferenced here to pick the starting tab and pack
// and to observe it.
EmojiPanel::EmojiPanel(Inputs inputs) : inputs_(std::move(inputs)) {
    const auto& store = *inputs_.store;
    // With at least one personal sticker the panel starts on the custom tab, with none on the
    // emoji tab. This is decided once, so stickers added or deleted later do not switch the tab.
    selectedTab_ = composerStore::personalStickers(store).empty() ? StickerPanelTab::emoji : StickerPanelTab::custom;
    // Calling front() on an empty list is undefined, so the emptiness check has to come first.
    selectedPackID_ = store.stickerPacks().empty() ? std::string() : store.stickerPacks().front().id;
    observe(*inputs_.store);
}

void EmojiPanel::configure(Inputs inputs) {
    // This must run before inputs_ is overwritten: an id maker given earlier is carried over when
    // the new inputs have none. The tab, pack and draft are State members and are left alone.
    if (!inputs.newCandidateID) inputs.newCandidateID = inputs_.newCandidateID;
    inputs_ = std::move(inputs);
}

View EmojiPanel::panelTitle(const std::string& text) {
    return Text(text).font(Font::caption().weighted("semibold")).foregroundColor(ZunoTheme::textSecondary());
}

View EmojiPanel::tabBar() {
    Children buttons;
    for (StickerPanelTab tab : stickerPanelTabAllCases()) {
        const bool selected = tab == *selectedTab_;
        View label = VStack(StackOptions{.spacing = 3},
                            {SystemImage(std::string(stickerPanelTabIcon(tab))).font(Font::system(15, "semibold")),
                             Text(std::string(stickerPanelTabTitle(tab))).font(Font::caption2().weighted("medium"))})
                         .foregroundColor(selected ? ZunoTheme::primary() : ZunoTheme::textSecondary())
                         .frame(FrameSpec{.maxWidth = infinity, .minHeight = 46});
        View b = Button(label, [this, tab] { selectedTab_ = tab; }).frame(FrameSpec{.maxWidth = infinity});
        // The raw value identifies the button, so its identity does not depend on the displayed
        // title or on which tab is selected.
        b->id = std::string(stickerPanelTabRawValue(tab));
        buttons.push_back(b.accessibilityIdentifier("StickerPanelTab." + std::string(stickerPanelTabRawValue(tab))));
    }
    return HStack(StackOptions{.spacing = 0}, std::move(buttons))
        .frame(FrameSpec{.maxWidth = infinity})
        .background(ZunoTheme::panel())
        .overlay(Rectangle().fill(ZunoTheme::separator().opacity(0.65)).frame(FrameSpec{.height = 1}), Alignment::bottom);
}

View EmojiPanel::emojiGrid(const std::vector<std::string>& emojis) {
    Children cells;
    for (const auto& emoji : emojis) {
        View label = Text(emoji)
                         .font(Font::title2())
                         .frame(FrameSpec{.maxWidth = infinity, .minHeight = 42})
                         .background(ShapeSpec::rounded(10), ZunoTheme::panelElevated());
        // The callback and the emoji are captured by value, so the button does not refer back to
        // the loop variable or the panel. Calling an empty std::function would throw, hence the
        // check.
        View cell = Button(label, [select = inputs_.selectEmoji, emoji] {
            if (select) select(emoji);
        });
        cell->id = emoji;
        cells.push_back(cell);
    }
    // Six equal columns: eight emoji, for example, fill one row and put two in the next.
    return LazyVGrid(std::vector<GridColumn>(6, GridColumn::flexible()), 8, std::move(cells))
        .frame(FrameSpec{.maxWidth = infinity});
}

View EmojiPanel::content() {
    Children parts;
    switch (*selectedTab_) {
    case StickerPanelTab::emoji:
        // With no recent emoji the title is left out together with the grid, so no heading stands
        // over an empty section.
        if (!inputs_.recentEmojis.empty()) {
            parts.push_back(panelTitle("最近使用"));
            parts.push_back(emojiGrid(inputs_.recentEmojis).accessibilityIdentifier("RecentEmojiGrid"));
        }
        parts.push_back(panelTitle("全部 Emoji"));
        parts.push_back(emojiGrid(panelEmojis()).accessibilityIdentifier("AllEmojiGrid"));
        break;
    case StickerPanelTab::packs:
        parts.push_back(panelTitle("官方表情包"));
        parts.push_back(packSelector());
        // The stickers are looked up from the selected pack id on each build, which is how a tap
        // in the pack selector changes this grid.
        parts.push_back(stickerGrid(composerStore::stickers(*inputs_.store, *selectedPackID_)));
        break;
    case StickerPanelTab::custom:
        parts.push_back(panelTitle("自定义表情包"));
        parts.push_back(personalStickerGrid());
        break;
    }
    return VStack(StackOptions{.spacing = 12, .alignment = Alignment::leading}, std::move(parts))
        .frame(FrameSpec{.maxWidth = infinity});
}

View EmojiPanel::body() {
    // Exposes the draft's shown flag as a plain bool for the sheet. The setter copies the draft,
    // changes that one field and writes it all back, so dismissing the sheet leaves the prompt and
    // candidates in place.
    auto shown = Binding<bool>([ai = ai_.binding()] { return ai.get().shown; },
                               [ai = ai_.binding()](bool v) {
                                   auto d = ai.get();
                                   d.shown = v;
                                   ai.set(std::move(d));
                               });
    // The tab bar sits outside the ScrollView and stays put while the content scrolls within its
    // height limit.
    return VStack(StackOptions{.spacing = 0},
                  {tabBar(), ScrollView({content().padding(EdgeInsets{.top = 12, .leading = 14, .bottom = 12, .trailing = 14})})
                                 .frame(FrameSpec{.maxWidth = infinity, .maxHeight = 310})})
        .frame(FrameSpec{.maxWidth = infinity})
        .sheet(shown, [this] { return aiStickerComposer(); }, {"650", "large"}, /*dragIndicator=*/true)
        .accessibilityIdentifier("EmojiPanel");
}

} // namespace zuno
