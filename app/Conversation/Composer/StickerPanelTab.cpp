/*
 * Keeps one constant table for the panel's tabs and one for the AI composer's input modes, and
 * serves names, titles, symbols and ordered lists from them. Each enumerator needs a row in its
 * table, as a value without one is answered with the first row's data.
 */
#include "app/Conversation/Composer/StickerPanelTab.hpp"

#include "app/Conversation/Composer/LabelledCases.hpp"

namespace zuno {

namespace {

// Row order here is the order stickerPanelTabAllCases() returns.
constexpr LabelledCases<StickerPanelTab, 3> kTabs{{{
    {StickerPanelTab::emoji, "emoji", "Emoji", "face.smiling"},
    {StickerPanelTab::packs, "packs", "表情包", "square.grid.2x2"},
    {StickerPanelTab::custom, "custom", "自定义表情包", "star.square"},
}}};

constexpr LabelledCases<AIStickerInputMode, 4> kModes{{{
    {AIStickerInputMode::text, "text", "文字", "text.bubble"},
    {AIStickerInputMode::voice, "voice", "语音", "mic"},
    {AIStickerInputMode::album, "album", "相册", "photo"},
    {AIStickerInputMode::sticker, "sticker", "已有表情", "face.smiling"},
}}};

} // namespace

std::string_view stickerPanelTabRawValue(StickerPanelTab tab) noexcept { return kTabs.of(tab).raw; }
// Matches the raw column and not the title: "packs" gives the tab, while "Packs" or "表情包" gives
// none.
std::optional<StickerPanelTab> stickerPanelTabFromRawValue(std::string_view raw) noexcept { return kTabs.fromRaw(raw); }
const std::vector<StickerPanelTab>& stickerPanelTabAllCases() {
    static const std::vector<StickerPanelTab> all = kTabs.all();
    return all;
}
std::string_view stickerPanelTabTitle(StickerPanelTab tab) noexcept { return kTabs.of(tab).title; }
std::string_view stickerPanelTabIcon(StickerPanelTab tab) noexcept { return kTabs.of(tab).icon; }

std::string_view aiStickerInputModeRawValue(AIStickerInputMode mode) noexcept { return kModes.of(mode).raw; }
std::optional<AIStickerInputMode> aiStickerInputModeFromRawValue(std::string_view raw) noexcept {
    return kModes.fromRaw(raw);
}
const std::vector<AIStickerInputMode>& aiStickerInputModeAllCases() {
    // The list is built once, on the first call, and later calls return the same vector.
    static const std::vector<AIStickerInputMode> all = kModes.all();
    return all;
}
std::string_view aiStickerInputModeTitle(AIStickerInputMode mode) noexcept { return kModes.of(mode).title; }
std::string_view aiStickerInputModeIcon(AIStickerInputMode mode) noexcept { return kModes.of(mode).icon; }

} // namespace zuno
