#pragma once
#include <optional>
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// A person's tile on the moments pages: the remote picture, once loaded, over a lettered
// green tile, in a rounded square that is never a circle.
struct MomentAvatar {
    std::string name;
    double size = 40;
    bool square = false;
    std::optional<std::string> avatarURL{};

    // At least 4 (square) or 10 (rounder), growing with the size.
    static double cornerRadius(double size, bool square);
    double cornerRadius() const { return cornerRadius(size, square); }
    // The placeholder's letter: the name's first user-perceived character, as written.
    static std::string letter(const std::string& name);

    ui::View body() const;
};

} // namespace zuno
