/*
 * Lays the bar out as one row built from the struct's fields, leaving optional parts out of the
 * child lists instead of hiding them.
 */
#include "app/WebView/WebViewNavigationBar.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View WebViewNavigationBar::body() const {
    Children column;
    column.push_back(Text(title).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()).lineLimit(1));
    if (!subtitle.empty())
        column.push_back(Text(subtitle).font(Font::caption2()).foregroundColor(ZunoTheme::textSecondary()).lineLimit(1));

    Children row;
    if (showLock) row.push_back(SystemImage("lock.fill").font(Font::caption()).foregroundColor(ZunoTheme::primary()));
    row.push_back(VStack({1, Alignment::leading}, column));
    row.push_back(Spacer(0));
    // Copied so that the handler does not capture this: the view may outlive the bar value it was
    // built from.
    auto close = onClose;
    row.push_back(Button(SystemImage("xmark.circle.fill").font(Font::title3()).foregroundColor(ZunoTheme::textSecondary()),
                         [close] {
                             // Calling an empty std::function throws, so without a handler the
                             // press is ignored.
                             if (close) close();
                         })
                      .accessibilityLabel("关闭")
                      .accessibilityIdentifier(closeIdentifier));
    return HStack({8, Alignment::center}, row)
        .padding(Edges::horizontal)
        .padding(Edges::vertical, 8)
        .background(ColorView(ZunoTheme::panel()).ignoresSafeArea());
}

} // namespace zuno
