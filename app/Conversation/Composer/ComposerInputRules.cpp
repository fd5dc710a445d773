/*
 * Plain rules for the composer's buttons, draft and emoji lists, free of any view code. The two
 * row functions take a state by value and return the next one, leaving it to the caller to store
 * it. Neither returns voice mode with a panel open: one closes the panel, the other goes back to
 * text.
 */
#include "app/Conversation/Composer/ComposerInputRules.hpp"

#include <algorithm>

#include "platform/foundation/Unicode.hpp"

namespace zuno {

ComposerRowState afterModeToggle(ComposerRowState state) {
    state.mode = state.mode == ComposerInputMode::text ? ComposerInputMode::voice : ComposerInputMode::text;
    state.panel.reset();
    return state;
}

ComposerRowState afterPanelButton(ComposerRowState state, ComposerPanel button) {
    state.mode = ComposerInputMode::text;
    // An absent panel never equals a button, so with nothing open the button's panel opens. With
    // the emoji panel open, the more button switches straight to its own panel.
    if (state.panel == button)
        state.panel.reset();
    else
        state.panel = button;
    return state;
}

bool draftHasText(std::string_view draft) { return !unicode::isBlank(draft); }

// The heart is escaped to keep its presentation selector, so it matches the panel's entry byte for
// byte.
std::vector<std::string> defaultRecentEmojis() { return {"👍", "\u2764\uFE0F", "😂", "🎉"}; }

// `emoji` must not refer to an element of `recent`, because the erase shifts or destroys elements
// before the insert reads it. Choosing 😂 from the default list gives 😂 👍 ❤️ 🎉.
void rememberEmoji(std::vector<std::string>& recent, const std::string& emoji) {
    std::erase(recent, emoji);
    recent.insert(recent.begin(), emoji);
    // Trimming comes after the insert, so a ninth distinct emoji pushes out the oldest one.
    if (recent.size() > recentEmojiLimit) recent.resize(recentEmojiLimit);
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& panelEmojis() {
    // Entries written with escapes carry a presentation selector (U+FE0F) or a joiner (U+200D)
    // that must stay byte for byte.
    static const std::vector<std::string> emojis{
        "😀", "😃", "😄", "😁", "😆", "😂", "🤣", "🙂", "🙃", "😉", "😊", "😇", "🥰", "😍", "😘", "😗", "😙", "😚",
        "😋", "😛", "😜", "🤪", "😝", "🤑", "🤗", "🤭", "🫢", "🫣", "🤫", "🤔", "🫡", "🤐", "🤨", "😐", "😑", "😶",
        "😏", "😒", "🙄", "😬", "\U0001F62E\u200D\U0001F4A8", "🤥", "😌", "😔", "😪", "🤤", "😴", "😷", "🤒", "🤕",
        "🤢", "🤮", "🤧", "🥵", "🥶", "🥴", "😵", "🤯", "🤠", "🥳", "🥸", "😎", "🤓", "🧐", "😕", "🫤", "😟", "🙁",
        "\u2639\uFE0F", "😮", "😯", "😲", "😳", "🥺", "🥹", "😦", "😧", "😨", "😰", "😥", "😢", "😭", "😱", "😖",
        "😣", "😞", "😓", "😩", "😫", "🥱", "😤", "😡", "😠", "🤬", "😈", "👿", "💀", "\u2620\uFE0F", "💩", "🤡",
        "👻", "👽", "🤖", "🎃", "😺", "😸", "😹", "😻", "😼", "😽", "🙀", "😿", "😾", "👍", "👎", "👌", "🤌", "🤏",
        "\u270C\uFE0F", "🤞", "🫰", "🤟", "🤘", "🤙", "👈", "👉", "👆", "👇", "\u261D\uFE0F", "\u270B", "🤚",
        "\U0001F590\uFE0F", "🖖", "👋", "🤝", "👏", "🙌", "🫶", "👐", "🤲", "🙏", "\u270D\uFE0F", "💪", "🦾",
        "\u2764\uFE0F", "🧡", "💛", "💚", "💙", "💜", "🖤", "🤍", "🤎", "💔", "\u2763\uFE0F", "💕", "💞", "💓", "💗",
        "💖", "💘", "💝", "💟", "💤", "💢", "💬", "💭", "💯", "🔥", "\u2728", "🌟", "\u2B50\uFE0F", "\u26A1\uFE0F",
        "💥", "🎉", "🎊", "🎁", "🏆", "🥇", "\u2615\uFE0F",
    };
    return emojis;
}

} // namespace zuno
