#pragma once
#include <optional>
#include <string_view>
#include <vector>

namespace zuno {

// The three tabs of the emoji and sticker panel, in tab-bar order.
enum class StickerPanelTab { emoji, packs, custom };

std::string_view stickerPanelTabRawValue(StickerPanelTab tab) noexcept;
std::optional<StickerPanelTab> stickerPanelTabFromRawValue(std::string_view raw) noexcept;
const std::vector<StickerPanelTab>& stickerPanelTabAllCases();
std::string_view stickerPanelTabTitle(StickerPanelTab tab) noexcept;
std::string_view stickerPanelTabIcon(StickerPanelTab tab) noexcept;

// The input modes of the AI sticker composer, in selector order.
enum class AIStickerInputMode { text, voice, album, sticker };

std::string_view aiStickerInputModeRawValue(AIStickerInputMode mode) noexcept;
std::optional<AIStickerInputMode> aiStickerInputModeFromRawValue(std::string_view raw) noexcept;
const std::vector<AIStickerInputMode>& aiStickerInputModeAllCases();
std::string_view aiStickerInputModeTitle(AIStickerInputMode mode) noexcept;
std::string_view aiStickerInputModeIcon(AIStickerInputMode mode) noexcept;

} // namespace zuno
