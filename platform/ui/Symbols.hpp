#pragma once
#include <span>
#include <string_view>

namespace zuno::ui {

// The symbol catalogue: a system symbol name to the glyph the HTML renderer draws for it.
// Headless dumps show the name itself.
struct SymbolEntry {
    std::string_view name;
    std::string_view glyph;
};

std::span<const SymbolEntry> symbolCatalogue();
const SymbolEntry* findSymbol(std::string_view name);
// The glyph, or a neutral square for an unknown name.
std::string_view symbolGlyph(std::string_view name);

} // namespace zuno::ui
