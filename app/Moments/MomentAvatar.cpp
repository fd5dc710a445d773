#include "app/Moments/MomentAvatar.hpp"

#include <algorithm>

#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

double MomentAvatar::cornerRadius(double size, bool square) {
    return square ? std::max(4.0, 0.08 * size) : std::max(10.0, 0.26 * size);
}

std::string MomentAvatar::letter(const std::string& name) { return std::string(unicode::firstGrapheme(name)); }

View MomentAvatar::body() const {
    const double radius = cornerRadius();
    const auto shape = ShapeSpec::rounded(radius, true);
    // The same gradient for every name and appearance: it is the tile, not the palette.
    View placeholder = ZStack({RoundedRectangle(radius, true)
                                   .fill(LinearGradient({Color::rgb(0.22, 0.62, 0.53), Color::rgb(0.12, 0.52, 0.45)},
                                                        Alignment::topLeading, Alignment::bottomTrailing)),
                               Text(letter(name))
                                   .font(Font::system(0.34 * size, "bold"))
                                   .foregroundColor(Color::whiteColor())
                                   .accessibilityIdentifier("MomentAvatarLetter")})
                           .frame(size, size);
    Children layers{placeholder};
    if (avatarURL && !avatarURL->empty()) {
        // Pending or failed: nothing over the letter. Keyed by the address, so a new one loads afresh.
        layers.push_back(AsyncImage(*avatarURL, [](int phase, const std::string&) {
                             if (phase != 1) return EmptyView();
                             return Rectangle().resizable().scaledToFill();
                         })
                             .frame(size, size)
                             .id(*avatarURL));
    }
    return ZStack(layers).frame(size, size).clipShape(shape);
}

} // namespace zuno
