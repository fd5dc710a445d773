/*
 * Builds two small views from plain values: the row for a document message and the card for media
 * that cannot be shown. Neither keeps state, so the same fields give the same layout.
 */
#include "app/Conversation/Bubbles/DocumentBubble.hpp"

#include "app/Conversation/Bubbles/MediaFormats.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View DocumentBubble::body() const {
    // The name is cut to one line, and a message without one shows a fixed label, so the row has a
    // first line either way.
    std::vector<View> lines{Text(message.documentFilename.value_or("(文件)")).font(Font::body()).lineLimit(1)};
    if (message.documentByteSize)
        lines.push_back(Text(formatBytes(*message.documentByteSize)).font(Font::caption()).foregroundColor(Color::secondaryLabel()));
    return HStack(StackOptions{.spacing = 8},
                  {SystemImage("doc.fill").font(Font::title2()), VStack(StackOptions{.spacing = 2, .alignment = Alignment::leading}, lines)})
        .padding(8)
        .background(Color::gray().opacity(0.1))
        .cornerRadius(8);
}

View UnavailableMediaThumbnail::body() const {
    const auto shape = ShapeSpec::rounded(12, true);
    // The layers go from back to front: filled shape, icon with texts, then the outline. Fill and
    // outline share one shape and size so that their edges meet.
    return ZStack({Shape(shape).fill(ZunoTheme::panelElevated()).frame(width, height),
                   VStack(StackOptions{.spacing = 8},
                          {SystemImage(icon).font(Font::system(28, "semibold")).foregroundColor(ZunoTheme::textSecondary()),
                           Text(title).font(Font::caption().weighted("bold")).foregroundColor(ZunoTheme::textPrimary()),
                           Text(subtitle).font(Font::caption2()).foregroundColor(ZunoTheme::textSecondary())})
                       .foregroundColor(ZunoTheme::textPrimary())
                       .padding(12),
                   Shape(shape).stroke(ZunoTheme::separator().opacity(0.55), 1).frame(width, height)})
        .frame(width, height);
}

} // namespace zuno
