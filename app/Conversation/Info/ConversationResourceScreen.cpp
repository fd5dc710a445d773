/*
 * Draws a list of resource rows straight from the title and items it was given, asking no store,
 * so the list changes only when the caller supplies other items.
 */
#include "app/Conversation/Info/ConversationResourceScreen.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// Takes plain strings instead of a resource item, so other pages can draw the same row from their
// own data.
View resourceRow(const std::string& icon, const std::string& title, const std::string& subtitle) {
    return HStack(StackOptions{.spacing = 12},
                  {SystemImage(icon)
                       .font(Font::system(18, "semibold"))
                       .foregroundColor(ZunoTheme::accent())
                       .frame(38, 38)
                       .background(RoundedRectangle(9, true).fill(ZunoTheme::accent().opacity(0.14))),
                   VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text(title).foregroundColor(ZunoTheme::textPrimary()),
                           Text(subtitle).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())})});
}

View ConversationResourceScreen::body() const {
    // Rows are told apart by item id, so ids must be unique within the list.
    return List({ForEach(items, [](const ConversationResourceItem& i) { return i.id; },
                         [](const ConversationResourceItem& i) { return resourceRow(i.icon, i.title, i.subtitle); })})
        .navigationTitle(title)
        .accessibilityIdentifier("ConversationResourceScreen-" + title);
}

} // namespace zuno
