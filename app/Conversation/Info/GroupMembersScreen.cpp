/*
 * Lists a group's members with a search field and links each row to that member's page. Typing
 * changes query_, and body asks members() for the matching entries afresh, so no filtered copy is
 * kept that could fall out of step with the store. A task attached to the list asks the store to
 * refresh the same group's members.
 */
#include "app/Conversation/Info/GroupMembersScreen.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Info/ConversationInfoPage.hpp"
#include "app/Conversation/Info/ConversationInfoRules.hpp"
#include "app/Conversation/List/ContactAvatar.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

GroupMembersScreen::GroupMembersScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store)
    : conversation_(std::move(conversation)), store_(std::move(store)) {
    observe(*store_);
}

// Filtering works on the result of convinfo::groupMembers and leaves the store's own list alone.
std::vector<ChatParticipant> GroupMembersScreen::members() const {
    return convinfo::filteredMembers(convinfo::groupMembers(*store_, conversation_.id), *query_, false);
}

View GroupMembersScreen::body() {
    // Rows are identified by member id rather than position, so a row keeps its identity when a
    // search shortens the list or a refresh reorders it.
    auto rows = ForEach(members(), [](const ChatParticipant& m) { return m.id; }, [](const ChatParticipant& m) {
        Children row{ContactAvatar{m.nickname, false, m.avatarURL}.body(),
                     VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                            {Text(m.nickname), Text(m.zunoID).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                     Spacer()};
        // A member for whom roleBadge returns nothing gets no badge element at all, not an empty
        // one.
        if (auto badge = convinfo::roleBadge(m))
            row.push_back(Text(*badge)
                              .font(Font::caption())
                              .foregroundColor(m.isOwner ? ZunoTheme::accent() : ZunoTheme::textSecondary())
                              .accessibilityIdentifier("GroupMemberBadge-" + std::to_string(m.id)));
        // The link carries a copy of the whole member, so the destination has something to show
        // even if the member leaves the group afterwards.
        return NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::memberDetail, .member = m},
                              HStack(StackOptions{.spacing = 12}, std::move(row)))
            .accessibilityIdentifier("GroupMember-" + std::to_string(m.id));
    });
    // The task holds the store pointer and the group id by value, so it does not reach back into
    // the screen.
    return List({Section({TextField("搜索成员", query_.binding()).lineLimit(1).accessibilityIdentifier("GroupMembersSearch")}),
                 Section({rows}, Text("成员"))})
        .navigationTitle("群成员")
        .accessibilityIdentifier("GroupMembersScreen")
        .task([store = store_, id = conversation_.id]() -> Task<void> { co_await store->refreshGroupMembers(id); });
}

} // namespace zuno
