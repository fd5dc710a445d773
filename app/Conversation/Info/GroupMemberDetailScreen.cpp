/*
 * Shows one member and the actions the user may take on them. The screen keeps the member it was
 * opened with, and each build of the body looks the same id up in the store's list for the group,
 * so that labels and actions follow the current role. Role changes and removal are direct store
 * calls, while starting a chat is a coroutine run detached from the tap. The order matters: the
 * lookup comes first, because the later steps use its result.
 */
#include "app/Conversation/Info/GroupMemberDetailScreen.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Info/ConversationInfoRules.hpp"
#include "app/Conversation/List/ContactAvatar.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

GroupMemberDetailScreen::GroupMemberDetailScreen(ConversationSummary conversation, ChatParticipant member,
                                                 std::shared_ptr<ConversationStore> store)
    : conversation_(std::move(conversation)), member_(std::move(member)), store_(std::move(store)) {
    // Both the lookup in body and the actions go through this store, so it must not be null.
    observe(*store_);
}

View GroupMemberDetailScreen::body() {
    auto store = store_;
    const auto id = conversation_.id;
    // The member as the group has them now: a role given on this page shows at once, and the
    // next tap takes it back rather than giving it again.
    auto member = member_;
    // When the id is no longer in the group, nothing matches and the copy given to the constructor
    // stays in use. The loop runs to the end, so with duplicate ids the last entry would win.
    for (const auto& m : convinfo::groupMembers(*store_, id))
        if (m.id == member_.id) member = m;
    Children actions;
    // The owner gets neither the administrator button nor the remove button, which leaves the chat
    // button as their one action.
    if (!member.isOwner) {
        // The new role is fixed when the button is built, as the opposite of the current one. With
        // isAdmin false the label is \"设为管理员\" and a tap sends true; once the store holds true,
        // the next build shows \"取消管理员\" and a tap sends false.
        actions.push_back(Button(member.isAdmin ? "取消管理员" : "设为管理员", "person.badge.key",
                                 [store, member, id] { store->setMemberAdmin(member.id, id, !member.isAdmin); })
                              .accessibilityIdentifier("GroupMemberAdmin"));
        // The user leaves a group by leaving it, not by removing themselves.
        if (convinfo::showsRemoveControl(member, convinfo::ownMemberID(*store_)))
            actions.push_back(Button("移出群聊", "person.crop.circle.badge.minus", [store, member, id] { store->removeMember(member.id, id); },
                                     ButtonRole::destructive)
                                  .accessibilityIdentifier("GroupMemberRemove"));
    }
    actions.push_back(Button("发起私聊", "message",
                             [store, member] {
                                 // The coroutine lambda captures nothing and takes the store and
                                 // the member as parameters, since parameters are copied into the
                                 // coroutine frame. Captures would live in the temporary lambda
                                 // object, which is gone at the end of this statement, and a task
                                 // still running would then read freed memory.
                                 convinfo::startDetached(
                                     [](std::shared_ptr<ConversationStore> store, ChatParticipant member) -> Task<void> {
                                         // The move empties the frame's own copy, so the member
                                         // captured by the button stays intact for another tap.
                                         co_await store->createDirectChatOnServer(std::move(member));
                                     }(store, member),
                                     "[GroupMember]");
                             })
                          .accessibilityIdentifier("GroupMemberMessage"));
    // The device-only note goes with the administrator and remove actions, so it is left out for
    // an owner, who has neither.
    return List({Section({VStack(StackOptions{.spacing = 8},
                                 {ContactAvatar{member.nickname, false, member.avatarURL}.body().scaleEffect(1.35).padding(Edges::top, 10),
                                  Text(member.nickname).font(Font::title3().weighted("bold")),
                                  Text(member.zunoID).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()),
                                  Text(convinfo::roleText(member))
                                      .font(Font::caption().weighted("semibold"))
                                      .foregroundColor(ZunoTheme::accent())
                                      .accessibilityIdentifier("GroupMemberRole")})
                              .frame(FrameSpec{.maxWidth = infinity})}),
                 Section(std::move(actions), Text("操作"),
                         member.isOwner ? std::nullopt
                                        : std::optional(Text(convinfo::deviceOnlyChangeNote)
                                                            .font(Font::caption())
                                                            .foregroundColor(ZunoTheme::textSecondary())
                                                            .accessibilityIdentifier("GroupMemberDeviceOnlyNote")))})
        .navigationTitle("成员资料")
        .accessibilityIdentifier("GroupMemberDetailScreen");
}

} // namespace zuno
