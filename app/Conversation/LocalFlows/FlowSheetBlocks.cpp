/*
 * Builds the shared pieces of the local flow sheets as free functions that combine platform views
 * with ZunoTheme colours. Nothing here keeps state: the look is fixed from the arguments when a
 * function is called, so a changed disabled flag or binding shows once the caller builds the view
 * again. Handlers are taken by value and moved into the button they belong to. The primary,
 * secondary and chip buttons share one stretched label and differ in the colours and corner they
 * put on it.
 */
#include "app/Conversation/LocalFlows/FlowSheetBlocks.hpp"

#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno::flowBlocks {

using namespace ui;

// The trailing Spacer takes the leftover width, so the tile and the two lines stay at the leading
// edge when the row stretches.
View flowHeader(const std::string& title, const std::string& subtitle, const std::string& symbol) {
    View tile = SystemImage(symbol)
                    .font(Font::system(22, "semibold"))
                    .foregroundColor(ZunoTheme::onPrimary())
                    .frame(46, 46)
                    .background(ShapeSpec::rounded(12), ZunoTheme::primary());
    View lines = VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                        {Text(title).font(Font::headline()), Text(subtitle).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())});
    return HStack(StackOptions{.spacing = 12}, {tile, lines, Spacer()}).frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

// Edits go through the caller's binding. Capitalisation and correction are off so that the query
// stays as typed.
View searchField(const std::string& placeholder, const Binding<std::string>& text) {
    return HStack(StackOptions{.spacing = 8},
                  {SystemImage("magnifyingglass").foregroundColor(ZunoTheme::textSecondary()),
                   TextField(placeholder, text).autocapitalizationNever().autocorrectionDisabled()})
        .padding(12)
        .background(ShapeSpec::rounded(10), ZunoTheme::panelElevated());
}

namespace {
// The frame is applied here, before the callers add their background, so the fill covers the
// stretched width and minimum height and not just the text.
View wideLabel(const std::string& title, const std::string& symbol, const Color& colour, double minHeight) {
    return Label(title, symbol)
        .font(Font::callout().weighted("semibold"))
        .foregroundColor(colour)
        .frame(FrameSpec{.maxWidth = infinity, .minHeight = minHeight});
}
} // namespace

View primaryAction(const std::string& title, const std::string& symbol, bool disabled, std::function<void()> action) {
    // The disabled flag is used twice, here for the dimmed fill and below to block the button.
    // Keep the two together, or the button would look active while ignoring taps.
    const Color fill = disabled ? ZunoTheme::textSecondary().opacity(0.35) : ZunoTheme::primary();
    return Button(wideLabel(title, symbol, ZunoTheme::onPrimary(), 46).background(ShapeSpec::rounded(12), fill), std::move(action))
        .buttonStyle("plain")
        .disabled(disabled);
}

View secondaryAction(const std::string& title, const std::string& symbol, std::function<void()> action) {
    return Button(wideLabel(title, symbol, ZunoTheme::textPrimary(), 46).background(ShapeSpec::rounded(12), ZunoTheme::panelElevated()),
                  std::move(action))
        .buttonStyle("plain");
}

View toggleChip(const std::string& title, const std::string& symbol, const Binding<bool>& isOn) {
    // Read once for the colours of this build; the handler below reads the binding again at the
    // tap, so it flips the current value and not this one.
    const bool on = isOn.get();
    View label = wideLabel(title, symbol, on ? ZunoTheme::onPrimary() : ZunoTheme::textPrimary(), 42)
                     .background(ShapeSpec::rounded(10), on ? ZunoTheme::primary() : ZunoTheme::panelElevated());
    return Button(label, [isOn] { isOn.set(!isOn.get()); }).buttonStyle("plain");
}

View bottomConfirmBar(const std::string& title, const std::string& subtitle, const std::string& actionTitle, bool disabled,
                      std::function<void()> action) {
    // Shared by the fill and the outline, so the border follows the same corners.
    const auto shape = ShapeSpec::rounded(14, true);
    View lines = VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                        {Text(title).font(Font::callout().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary()).lineLimit(1),
                         Text(subtitle).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()).lineLimit(1)});
    View button = Button(Text(actionTitle)
                             .font(Font::callout().weighted("semibold"))
                             .foregroundColor(ZunoTheme::onPrimary())
                             .padding(Edges::horizontal, 16)
                             .frame(FrameSpec{.height = 42})
                             .background(ShapeSpec::capsule(), disabled ? ZunoTheme::textSecondary().opacity(0.35) : ZunoTheme::primary()),
                         std::move(action))
                      .disabled(disabled);
    return HStack(StackOptions{.spacing = 12}, {lines, Spacer(0), button})
        .padding(12)
        .background(shape, ZunoTheme::panelElevated())
        .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(0.6), 1));
}

View accentAction(const View& label, std::function<void()> action) {
    return Button(label.font(Font::callout().weighted("semibold"))
                      .foregroundColor(ZunoTheme::accent())
                      .frame(FrameSpec{.maxWidth = infinity, .minHeight = 46})
                      .background(ShapeSpec::rounded(12), ZunoTheme::accent().opacity(0.12)),
                  std::move(action))
        .buttonStyle("plain");
}

} // namespace zuno::flowBlocks
