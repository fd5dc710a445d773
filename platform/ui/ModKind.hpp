#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace zuno::ui {

// The modifiers the view layer records and reads, known by a number so nothing compares their
// names while a tree is built, resolved or written. Names outside the list (a screen's own
// markers) are `other` and keep their name.
#define ZUNO_MOD_KINDS(X)                                                                                          \
    X(padding) X(frame) X(background) X(fill) X(listRowBackground) X(overlay) X(foregroundColor) X(tint) X(font)  \
    X(bold) X(italic) X(monospacedDigit) X(lineLimit) X(lineSpacing) X(multilineTextAlignment) X(textSelection)   \
    X(offset) X(scaleEffect) X(rotationEffect) X(opacity) X(blur) X(shadow) X(clipShape) X(cornerRadius)          \
    X(clipped) X(stroke) X(zIndex) X(aspectRatio) X(animation) X(transition) X(listRowInsets)                      \
    X(listRowSeparatorHidden) X(navigationBarHidden) X(tabBarHidden) X(navigationBarBackButtonHidden) X(fixedSize) \
    X(minimumScaleFactor) X(truncationMode) X(stack) X(minLength) X(grid) X(header) X(footer) X(geometry)          \
    X(snippet) X(axis) X(qr) X(shape) X(gradient) X(contentShape) X(ignoresSafeArea) X(resizable)                  \
    X(buttonStyle) X(listStyle) X(scrollContentBackgroundHidden) X(textFieldStyle) X(submitLabel)                 \
    X(autocapitalization) X(autocorrectionDisabled) X(keyboardType) X(pickerStyle) X(progressViewStyle)           \
    X(navigationTitle) X(toolbarItem) X(tabItem) X(badge) X(interactiveDismissDisabled)

enum class ModKind : std::uint8_t {
    other,
#define ZUNO_MOD_KIND_ENUM(name) name,
    ZUNO_MOD_KINDS(ZUNO_MOD_KIND_ENUM)
#undef ZUNO_MOD_KIND_ENUM
};

// The kinds' names, by number ("" for `other`).
inline constexpr std::string_view kModKindNames[] = {
    "",
#define ZUNO_MOD_KIND_NAME(name) #name,
    ZUNO_MOD_KINDS(ZUNO_MOD_KIND_NAME)
#undef ZUNO_MOD_KIND_NAME
};

// The kind of a modifier name (`other` when the list has none).
ModKind modKindOf(std::string_view name) noexcept;
// The name of a kind; empty for `other`. Read on every modifier recorded, so inline.
inline std::string_view modKindName(ModKind k) noexcept {
    auto i = static_cast<std::size_t>(k);
    return i < std::size(kModKindNames) ? kModKindNames[i] : std::string_view();
}
// A name outside the list, kept for the life of the program (such names come from code, so
// there are few), and known by a small number a modifier keeps; 0 is the empty name. Throws
// std::length_error once the numbers run out.
std::uint16_t internModName(std::string_view name);
// The name a number stands for ("" for one never given out).
std::string_view internedModName(std::uint16_t index) noexcept;

} // namespace zuno::ui
