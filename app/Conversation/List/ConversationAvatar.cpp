/*
 * Draws a conversation's round picture in layers: a gradient disc with a white glyph below, and
 * the remote picture above it when the conversation has a usable address. body() stacks the
 * layers, cuts them to a circle and adds a thin rim. The conversation's kind picks both the
 * colours and the glyph.
 */
#include "app/Conversation/List/ConversationAvatar.hpp"

#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

std::optional<std::string> ConversationAvatar::avatarURL() const {
    std::string trimmed(unicode::trimmed(conversation.avatarURL));
    // The parse is only a test: the trimmed text itself is returned, so body() loads and
    // identifies the picture by the same string.
    if (trimmed.empty() || !URL::parse(trimmed)) return std::nullopt;
    return trimmed;
}

std::vector<Color> ConversationAvatar::fallbackColors() const {
    switch (conversation.kind) {
    case ConversationKind::direct: return {ZunoTheme::accent(), ZunoTheme::primary()};
    case ConversationKind::discussion: return {ZunoTheme::warning(), ZunoTheme::primary()};
    case ConversationKind::group: return {ZunoTheme::sentBubble(), ZunoTheme::primary()};
    case ConversationKind::system: return {ZunoTheme::primary(), ZunoTheme::accent()};
    }
    // A kind without a case above gets the direct chat's colours.
    return {ZunoTheme::accent(), ZunoTheme::primary()};
}

// The glyph scales with the circle: at the default size of 44 a direct chat's character is set at
// 44 * 0.42 = 18.48 points and a symbol at 44 * 0.34 = 14.96. Taking a grapheme rather than a byte
// keeps a Chinese character or a joined emoji whole.
View ConversationAvatar::fallback() const {
    View glyph;
    switch (conversation.kind) {
    case ConversationKind::direct:
        glyph = Text(std::string(unicode::firstGrapheme(conversation.title))).font(Font::system(size * 0.42, "bold"));
        break;
    case ConversationKind::discussion: glyph = SystemImage("person.2.wave.2.fill").font(Font::system(size * 0.34, "semibold")); break;
    case ConversationKind::group: glyph = SystemImage("person.3.fill").font(Font::system(size * 0.34, "semibold")); break;
    case ConversationKind::system: glyph = SystemImage("bell.badge.fill").font(Font::system(size * 0.34, "semibold")); break;
    }
    return ZStack({Circle().fill(LinearGradient(fallbackColors(), Alignment::topLeading, Alignment::bottomTrailing)),
                   glyph.foregroundColor(Color::whiteColor())});
}

View ConversationAvatar::body() const {
    Children layers{fallback()};
    if (auto url = avatarURL()) {
        // Nothing is drawn while loading or after a failure, so the fallback shows through; a
        // new address is a new identity and starts a new load.
        layers.push_back(AsyncImage(*url, [](int phase, const std::string&) {
                             if (phase != 1) return EmptyView();
                             return Rectangle().resizable().scaledToFill();
                         }).id(*url));
    }
    return ZStack(std::move(layers))
        .frame(size, size)
        .clipShape(ShapeSpec::circle())
        .overlay(Circle().stroke(Color::whiteColor().opacity(0.22), 1))
        .accessibilityLabel(conversation.title + "头像");
}

} // namespace zuno
