/*
 * Draws the two strips that sit above the composer while a reply or an edit is under way. Both
 * bodies put two lines of text, a gap and a round cancel button through the same row helper, so a
 * change to its padding or background reaches both. They keep no state: the cancel button runs the
 * callback its owner passed in, and the owner decides what to reset.
 */
#include "app/Conversation/Chat/ChatPreviewBars.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

namespace {

View bar(Children row, const std::string& identifier) {
    return HStack(std::move(row))
        .padding(EdgeInsets{6, 12, 6, 12})
        .background(ZunoTheme::panel())
        .accessibilityElement("contain")
        .accessibilityIdentifier(identifier);
}

View cancelButton(const std::function<void()>& cancel, const std::string& label, const std::string& identifier) {
    return Button(SystemImage("xmark.circle.fill").foregroundColor(ZunoTheme::textSecondary()), cancel)
        .accessibilityLabel(label)
        .accessibilityIdentifier(identifier);
}

// Only the preview is held to one line, so a long message cannot make the strip taller.
View lines(const std::string& first, const std::string& preview) {
    return VStack(StackOptions{.spacing = 2, .alignment = Alignment::leading},
                  {Text(first).font(Font::caption()).foregroundColor(ZunoTheme::accent()),
                   Text(preview).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()).lineLimit(1)});
}

} // namespace

View ReplyPreviewBar::body() const {
    return bar({lines(reply.owner == MessageOwner::mine ? "回复你自己" : "回复对方", reply.previewText()), Spacer(0),
                cancelButton(cancel, "取消回复", "ReplyPreviewCancel")},
               "ReplyPreview");
}

View EditPreviewBar::body() const {
    return bar({SystemImage("pencil").font(Font::caption().weighted("bold")).foregroundColor(ZunoTheme::accent()).frame(24, 24),
                lines("编辑消息", message.previewText()), Spacer(0), cancelButton(cancel, "取消编辑", "EditPreviewCancel")},
               "EditPreview");
}

} // namespace zuno
