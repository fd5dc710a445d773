#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuno {

// What takes the message field's place in the composer's row.
enum class ComposerInputMode { text, voice };
// The panel open below the row; none open is the absent value.
enum class ComposerPanel { emoji, more };

// The row's mode and the open panel, as the row's buttons change them.
struct ComposerRowState {
    ComposerInputMode mode = ComposerInputMode::text;
    std::optional<ComposerPanel> panel{};
    bool operator==(const ComposerRowState&) const = default;
};

// The mode toggle flips the mode and closes any panel.
ComposerRowState afterModeToggle(ComposerRowState state);
// The emoji and more buttons return to text mode and open their own panel, or close it when it
// is the one open.
ComposerRowState afterPanelButton(ComposerRowState state, ComposerPanel button);

// Whether the draft has something besides white space and line breaks: the send button shows.
bool draftHasText(std::string_view draft);

// The composer's recently used emoji, newest first: 👍 ❤️ 😂 🎉 before any is chosen.
std::vector<std::string> defaultRecentEmojis();
inline constexpr std::size_t recentEmojiLimit = 8;
// Moves the chosen emoji to the front without repeats and keeps the first eight.
void rememberEmoji(std::vector<std::string>& recent, const std::string& emoji);

// The emoji panel's fixed list of 180 emoji in display order.
const std::vector<std::string>& panelEmojis();

} // namespace zuno
