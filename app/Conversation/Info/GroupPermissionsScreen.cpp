/*
 * Builds two pages over the same store: one that flips a group's permissions and one that picks
 * its next owner. Both are plain values that read the store while body runs, and their buttons
 * write back through a copied store pointer. Capturing the struct itself would tie an action to a
 * value that may be gone by the time of the tap.
 */
#include "app/Conversation/Info/GroupPermissionsScreen.hpp"

#include "app/Conversation/ConversationPermissionKey.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Info/SettingsToggleRow.hpp"
#include "app/Conversation/List/ContactAvatar.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View GroupPermissionsScreen::body() const {
    auto s = store;
    const auto id = conversation.id;
    Children rows;
    for (auto key : conversationPermissionKeyAllCases()) {
        // The value is read once per build and serves both the circle and the action. If it is
        // true, the circle is filled and a tap stores false; two taps on the same build store
        // false twice rather than flipping back.
        const bool on = store->groupPermission(id, key);
        const std::string raw(conversationPermissionKeyRawValue(key));
        View row = Button(SettingsToggleRow{std::string(conversationPermissionKeyTitle(key)),
                                            key == ConversationPermissionKey::muteAll ? "speaker.slash" : "checkmark.shield", on}
                              .body(),
                          [s, id, key, on] { s->setGroupPermission(key, !on, id); })
                       .accessibilityIdentifier("GroupPermission-" + raw);
        // The permission's raw value becomes the row's key, so identity follows the permission and
        // not its place in the loop.
        row->rekey(raw);
        rows.push_back(row);
    }
    return List({Section(std::move(rows))}).navigationTitle("群权限").accessibilityIdentifier("GroupPermissionsScreen");
}

View GroupTransferOwnerScreen::body() const {
    auto s = store;
    const auto id = conversation.id;
    std::vector<ChatParticipant> candidates;
    // A group with no entry in the map gives an empty list of candidates. Using find also avoids
    // adding an entry, as operator[] would.
    if (auto it = store->groupMembers().find(id); it != store->groupMembers().end())
        for (const auto& m : it->second)
            if (!m.isOwner) candidates.push_back(m);
    auto rows = ForEach(candidates, [](const ChatParticipant& m) { return m.id; }, [s, id](const ChatParticipant& m) {
        // The action needs just the id, so it does not hold a copy of the member.
        const auto memberID = m.id;
        return Button(HStack({ContactAvatar{m.nickname, false, m.avatarURL}.body(),
                              VStack(StackOptions{.alignment = Alignment::leading},
                                     {Text(m.nickname), Text(m.zunoID).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                              Spacer(), SystemImage("crown")})
                          .foregroundColor(ZunoTheme::textPrimary()),
                      [s, memberID, id] { s->transferGroupOwner(memberID, id); })
            .accessibilityIdentifier("GroupTransferCandidate-" + std::to_string(m.id));
    });
    return List({Section({rows}, Text("选择新群主"))}).navigationTitle("转让群主").accessibilityIdentifier("GroupTransferOwnerScreen");
}

} // namespace zuno
