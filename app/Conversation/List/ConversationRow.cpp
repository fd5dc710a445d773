/*
 * Draws one conversation as a card, turning the row's summary and its `now` into a tree of views.
 * The status column, with the time label above the indicators, is built on every call, while the
 * avatar and the title lines go through the caller's `ConversationRowParts` when one is passed and
 * may come back as drawn before. The row itself holds no state between drawings.
 */
#include "app/Conversation/List/ConversationRow.hpp"

#include "app/Conversation/List/ConversationAvatar.hpp"
#include "app/Conversation/List/ConversationListRules.hpp"
#include "app/Conversation/List/ConversationRowParts.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// Measured against the row's own `now`, not the running clock: the label moves on only when a row
// is made with a later `now`.
std::string ConversationRow::formattedTime() const {
    return conversationTimeLabel(conversation.lastMessageAt, now, calendar);
}

View ConversationRow::body(ConversationRowParts* kept) const {
    const auto& c = conversation;
    Children indicators;
    // Other kinds show no count; a group of 5 shows "5人".
    if (c.kind == ConversationKind::discussion || c.kind == ConversationKind::group)
        indicators.push_back(Text(std::to_string(c.memberCount) + "人")
                                 .font(Font::caption2().weighted("semibold"))
                                 .foregroundColor(ZunoTheme::textSecondary()));
    if (c.isMuted)
        indicators.push_back(SystemImage("bell.slash")
                                 .font(Font::caption2())
                                 .foregroundColor(ZunoTheme::textSecondary())
                                 .accessibilityIdentifier("ConversationMuted-" + std::to_string(c.id)));
    // Zero draws no badge, and the number is not capped: 120 shows as "120".
    if (c.unreadCount > 0)
        indicators.push_back(Text(std::to_string(c.unreadCount))
                                 .font(Font::caption().weighted("bold"))
                                 .foregroundColor(ZunoTheme::onPrimary())
                                 .padding(EdgeInsets{3, 7, 3, 7})
                                 .background(Capsule().fill(ZunoTheme::primary()))
                                 .accessibilityIdentifier("ConversationUnread-" + std::to_string(c.id)));

    // `titleLines` runs this only when the kind, title or preview differs from the last drawing.
    // Reading another field of `c` here needs that field added to the comparison, or the kept
    // lines would go stale.
    auto lines = [&c] {
        return VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                      {HStack({Text(c.title).font(Font::system(17, "semibold")).foregroundColor(ZunoTheme::textPrimary()),
                               Text(conversationList::kindTag(c.kind)).font(Font::caption2()).foregroundColor(ZunoTheme::accent())}),
                       Text(c.preview).font(Font::system(14)).lineLimit(1).foregroundColor(ZunoTheme::textSecondary())});
    };
    // Reused in the same way while the kind, title and `avatarURL` stay equal.
    auto avatar = [&c] { return ConversationAvatar{c, 44}.body(); };
    Children statusLines;
    // A conversation with no message yet has no time to show.
    if (auto time = formattedTime(); !time.empty())
        statusLines.push_back(Text(std::move(time))
                                  .font(Font::caption2().weighted("medium"))
                                  .foregroundColor(ZunoTheme::textSecondary())
                                  .accessibilityIdentifier("ConversationTime-" + std::to_string(c.id)));
    // Added even with no indicators, so the column keeps a line at least 18 high below the time.
    statusLines.push_back(HStack(StackOptions{.spacing = 6}, std::move(indicators)).frame(FrameSpec{.minHeight = 18}));
    View status = VStack(StackOptions{.spacing = 8, .alignment = Alignment::trailing}, std::move(statusLines));
    // The stroke in the overlay repeats this radius of 18; change both together, or the border
    // leaves the card's edge.
    const auto card = ShapeSpec::rounded(18, true);
    return HStack(StackOptions{.spacing = 12}, {kept ? kept->avatar(c, avatar) : avatar(), kept ? kept->titleLines(c, lines) : lines(),
                                                Spacer(), status})
        .padding(EdgeInsets{10, 12, 10, 12})
        .frame(FrameSpec{.minHeight = 72})
        .background(card, ZunoTheme::panel().opacity(0.9))
        .overlay(RoundedRectangle(18, true).stroke(ZunoTheme::separator().opacity(0.55), 1))
        .shadow(Color::black().opacity(0.18), 14, 0, 8);
}

} // namespace zuno
