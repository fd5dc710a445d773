/*
 * Builds what sits inside a message bubble. The member messageContent() has the free function of
 * the same name describe the message, then turns that description's view kind into a media,
 * sticker, document, card or text view. Content that opens media is wrapped once more, so that a
 * tap drops the focus and runs the openMedia action; a location card handles its own tap through
 * openLocation().
 */
#include "app/Conversation/Bubbles/DocumentBubble.hpp"
#include "app/Conversation/Bubbles/FormattedMessageText.hpp"
#include "app/Conversation/Bubbles/LocalAlbumBubble.hpp"
#include "app/Conversation/Bubbles/MessageBubbleView.hpp"
#include "app/Conversation/Bubbles/MessageContent.hpp"
#include "app/Conversation/Bubbles/PhotoBubble.hpp"
#include "app/Conversation/Bubbles/ReceivedAlbumBubble.hpp"
#include "app/Conversation/Bubbles/VideoBubbleView.hpp"
#include "app/Conversation/Bubbles/VoiceBubbleView.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/maps/MapsApplication.hpp"
#include "platform/ui/PlatformServices.hpp"

namespace zuno {

using namespace ui;

namespace {

// The card is 220 wide whatever its text, so a long title is cut at titleLines and a long subtitle
// after one line.
View richCard(const std::string& icon, const std::string& title, const std::string& subtitle, int titleLines = 1) {
    return HStack(StackOptions{.spacing = 10},
                  {SystemImage(icon)
                       .font(Font::system(20, "semibold"))
                       .foregroundColor(ZunoTheme::primary())
                       .frame(38, 38)
                       .background(RoundedRectangle(9, true).fill(ZunoTheme::primary().opacity(0.14))),
                   VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text(title).font(Font::callout().weighted("semibold")).lineLimit(titleLines),
                           Text(subtitle).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()).lineLimit(1)})})
        .frame(FrameSpec{.width = 220, .alignment = Alignment::leading});
}

View stickerTile(const std::string& caption) {
    return VStack(StackOptions{.spacing = 8},
                  {SystemImage("face.smiling.inverse").font(Font::system(42, "semibold")),
                   Text(caption).font(Font::callout().weighted("semibold"))})
        .foregroundColor(ZunoTheme::primary())
        .frame(116, 92)
        .background(RoundedRectangle(16, true).fill(ZunoTheme::primary().opacity(0.14)));
}

// The maps address is only a middle step: what gets opened is the web address made from it. If the
// message has no address, or it does not parse or convert, the tap does nothing.
void openLocation(const ChatMessage& m) {
    auto address = locationMapsAddress(m);
    if (!address || !URL::parse(*address)) return;
    if (auto web = maps::webMapAddress(*address)) openURL(*web);
}

} // namespace

View MessageBubbleView::messageContent() {
    const auto& m = in_.message;
    // The zuno:: prefix is needed: without it the name would find this member function, which
    // takes no arguments. The second argument says whether a store is at hand.
    const MessageContent c = zuno::messageContent(m, in_.store != nullptr);
    // Without a store the client is null and the user is empty, and the voice and video bubbles
    // receive them like that.
    auto client = in_.store ? in_.store->zunoClient() : nullptr;
    auto user = in_.store ? in_.store->currentUserID() : std::nullopt;
    // The switch has no default, so a view kind without a case would show this empty view.
    View content = EmptyView();
    using V = MessageContent::View;
    switch (c.view) {
    case V::photo: content = PhotoBubble::make(m, in_.store); break;
    case V::unavailableMedia: content = UnavailableMediaThumbnail{c.title, c.subtitle, c.icon}.body(); break;
    // Only the received album gets the store; the local one draws from the message alone.
    case V::album: content = hasAlbumData(m) ? LocalAlbumBubble{m}.body() : ReceivedAlbumBubble::make(m, in_.store); break;
    case V::voice: content = VoiceBubbleView::make({m, client, user}); break;
    case V::video: content = VideoBubbleView::make({m, client, user}); break;
    case V::sticker: content = stickerTile(c.text); break;
    case V::document: content = DocumentBubble{m}.body(); break;
    case V::richCard: content = richCard(c.icon, c.title, c.subtitle); break;
    // The button's closure captures its own copy of the message, because m is a reference into the
    // view's input, which may have been replaced by the time of the tap.
    case V::location:
        // Without a place name the title is the coordinates ("31.23040, 121.47370"), wider than
        // one line of the card: a second line keeps them whole.
        content = Button(richCard(c.icon, c.title, c.subtitle, 2), [m] { openLocation(m); })
                      .buttonStyle("plain")
                      .accessibilityIdentifier("LocationCard-" + std::to_string(m.id));
        break;
    case V::text: content = FormattedMessageText{c.text}.body(); break;
    }
    // Content that opens nothing is returned bare, with neither the tap gesture nor the
    // accessibility label added below.
    if (!c.opensMedia) return content;
    // The action is copied so that the closure does not hold this view. If it is unset, a tap
    // still drops the focus but opens nothing.
    auto open = in_.actions.openMedia;
    // The tap sits on a wrapper: a stateful child's own node carries no gestures of its parent.
    return ZStack({content})
        .onTapGesture([open] {
            resignAllFocus();
            if (open) open();
        })
        .accessibilityLabel(c.accessibilityLabel);
}

} // namespace zuno
