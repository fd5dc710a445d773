#pragma once
#include <span>
#include <string_view>

namespace zuno::ui {

// The symbol catalogue: a system symbol's name to the picture the HTML renderer draws for it,
// a glyph of the icon font the web host serves (Debian's Material Design icons). Headless
// dumps show the name itself.
struct SymbolEntry {
    std::string_view name;
    std::string_view glyph;  // UTF-8 of the icon's code point in the font
    std::string_view icon;   // the icon set's own name for it
};

std::span<const SymbolEntry> symbolCatalogue();
const SymbolEntry* findSymbol(std::string_view name);
// The glyph, or a neutral square for an unknown name (logged the first time it is asked for).
std::string_view symbolGlyph(std::string_view name);

} // namespace zuno::ui
