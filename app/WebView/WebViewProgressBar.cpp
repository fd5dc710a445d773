/*
 * Draws the loaded fraction as a coloured strip inside a holder whose height stays the same when
 * there is no strip.
 */
#include "app/WebView/WebViewProgressBar.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View WebViewProgressBar::body() const {
    Children strip;
    // At progress 0.5 and the default width of 390 the strip is 195 wide.
    if (showsStrip(progress))
        strip.push_back(Rectangle()
                            .fill(ZunoTheme::primary())
                            .frame(regionWidth * progress, height)
                            .animation(Animation::linear(0.2))
                            .accessibilityIdentifier("WebViewProgressStrip"));
    // The lambda refers to the local strip, so it is valid only while body() runs.
    return GeometryReader(regionWidth, height,
                          [&](double, double) {
                              return HStack({0, Alignment::leading}, strip)
                                  .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
                          })
        .frame(FrameSpec{.height = height, .maxWidth = infinity});
}

} // namespace zuno
