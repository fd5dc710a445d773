/*
 * Draws a round avatar in layers: a coloured circle with a symbol, and the remote picture over it
 * when there is a usable address.
 */
#include "app/Conversation/List/ContactAvatar.hpp"

#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

std::optional<std::string> ContactAvatar::remoteAvatarURL() const {
    // An address of spaces alone trims to nothing and counts as no picture.
    std::string trimmed(unicode::trimmed(avatarURL));
    if (trimmed.empty() || !URL::parse(trimmed)) return std::nullopt;
    return trimmed;
}

View ContactAvatar::body() const {
    Children layers{ZStack({Circle().fill(isGroup ? ZunoTheme::primary() : ZunoTheme::accent()),
                            SystemImage(isGroup ? "person.2.fill" : "person.fill")
                                .foregroundColor(ZunoTheme::onPrimary())
                                .font(Font::caption().weighted("bold"))})};
    if (auto url = remoteAvatarURL())
        layers.push_back(AsyncImage(*url, [](int phase, const std::string&) {
                             // In phases other than 1 this layer is empty, so the symbol beneath
                             // stays visible.
                             if (phase != 1) return EmptyView();
                             return Rectangle().resizable().scaledToFill();
                         }).id(*url));
    // The fixed frame comes before the clip, so a picture scaled to fill is cut to the 36 by 36
    // circle.
    return ZStack(std::move(layers)).frame(36, 36).clipShape(ShapeSpec::circle()).accessibilityLabel(name);
}

} // namespace zuno
