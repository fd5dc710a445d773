/*
 * Builds the page for managing one group from a copy of its conversation and the shared store. The
 * constructor fills the editable fields once, so typing changes a local draft, and the nickname
 * reaches the store when its save button is tapped. The group's id keys the store calls, and the
 * button actions hold the id and the store pointer by value. Leaving and dissolving produce tasks
 * that are handed to convinfo::startDetached, and the button actions do not await them.
 */
#include "app/Conversation/Info/GroupManagementScreen.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Info/ConversationInfoPage.hpp"
#include "app/Conversation/Info/ConversationInfoRules.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

// titleDraft_ reads the member conversation_, not the parameter, which has been moved from by
// then. This relies on conversation_ being declared before titleDraft_ in the class, since members
// are initialised in declaration order. A group with no saved nickname leaves nickname_ as the
// empty string, which starts the save button disabled.
GroupManagementScreen::GroupManagementScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store)
    : conversation_(std::move(conversation)), store_(std::move(store)), titleDraft_(conversation_.title) {
    // The field starts from the nickname saved before.
    if (auto it = store_->groupNicknames().find(conversation_.id); it != store_->groupNicknames().end()) nickname_.set(it->second);
    // The store is dereferenced here and in the lookup above, so the caller must pass a non-null
    // pointer.
    observe(*store_);
}

View GroupManagementScreen::body() {
    auto store = store_;
    // The save action needs the screen itself because it reads nickname_ at the moment of the tap.
    // shared_from_this requires that a shared_ptr already owns the screen when body runs.
    auto self = std::static_pointer_cast<GroupManagementScreen>(shared_from_this());
    const auto id = conversation_.id;
    auto deviceOnly = [](const char* identifier) {
        return Text(convinfo::deviceOnlyChangeNote)
            .font(Font::caption())
            .foregroundColor(ZunoTheme::textSecondary())
            .accessibilityIdentifier(identifier);
    };
    // A nickname of spaces alone disables saving, but the text is otherwise passed on as typed,
    // without trimming.
    return List({Section({TextField("群名称", titleDraft_.binding()).accessibilityIdentifier("GroupManagementTitle"),
                          TextField("我在本群的昵称", nickname_.binding()).accessibilityIdentifier("GroupManagementNickname"),
                          Button("保存群昵称", [self, store, id] { store->updateGroupNickname(*self->nickname_, id); })
                              .disabled(unicode::isBlank(*nickname_))
                              .accessibilityIdentifier("GroupManagementSaveNickname")},
                         Text("基础资料"), deviceOnly("GroupManagementNicknameNote")),
                 Section({NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::permissions}, Label("群权限", "lock.shield"))
                              .accessibilityIdentifier("GroupManagementPermissions"),
                          NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::transferOwner},
                                         Label("转让群主", "arrow.left.arrow.right"))
                              .accessibilityIdentifier("GroupManagementTransfer")},
                         Text("权限"), deviceOnly("GroupManagementPermissionsNote")),
                 Section({Text(store_->groupInviteLink(id)).font(Font::body()).textSelection().accessibilityIdentifier("GroupManagementInviteLink"),
                          Text(ConversationStore::groupQRCodePayload(id))
                              .font(Font::caption())
                              .foregroundColor(ZunoTheme::textSecondary())
                              .textSelection()
                              .accessibilityIdentifier("GroupManagementQRPayload")},
                         Text("邀请")),
                 Section({Button("退出群聊", "rectangle.portrait.and.arrow.right",
                                 [store, id] { convinfo::startDetached(store->leaveGroup(id), "[GroupManagement]"); }, ButtonRole::destructive)
                              .accessibilityIdentifier("GroupManagementLeave"),
                          Button("解散群聊", "xmark.bin",
                                 [store, id] { convinfo::startDetached(store->dissolveGroup(id), "[GroupManagement]"); },
                                 ButtonRole::destructive)
                              .accessibilityIdentifier("GroupManagementDissolve")})})
        .navigationTitle("群管理")
        .accessibilityIdentifier("GroupManagementScreen");
}

} // namespace zuno
