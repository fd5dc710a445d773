/*
 * Lays out one user as a row: avatar, name over subtitle, then a spacer that pushes the action
 * button to the far edge. The caller supplies the texts, the disabled flag and the callback; the
 * card decides nothing itself.
 */
#include "app/Conversation/List/FriendCandidateCard.hpp"

#include "app/Conversation/List/ContactAvatar.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View FriendCandidateCard::body() const {
    return HStack(StackOptions{.spacing = 12},
                  {ContactAvatar{name}.body(),
                   VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text(name).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                           Text(subtitle).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                   Spacer(),
                   Button(actionTitle, action).disabled(disabled).buttonStyle("borderedProminent")})
        .padding(Edges::vertical, 4);
}

} // namespace zuno
