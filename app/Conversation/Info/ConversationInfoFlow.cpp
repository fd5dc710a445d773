/*
 * Builds the information pages of one chat and moves between them. ConversationInfoFlow owns the
 * path; body puts ConversationInfoDestination at the root and has destination turn each page value
 * on the path into its screen. The flow observes the store, but the conversation stays the copy
 * handed to its constructor.
 */
#include "app/Conversation/Info/ConversationInfoFlow.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Info/ChatPrivacyScreen.hpp"
#include "app/Conversation/Info/ChatSearchScreen.hpp"
#include "app/Conversation/Info/ConversationResourceScreen.hpp"
#include "app/Conversation/Info/DirectChatInfoScreen.hpp"
#include "app/Conversation/Info/GroupAnnouncementScreen.hpp"
#include "app/Conversation/Info/GroupInfoScreen.hpp"
#include "app/Conversation/Info/GroupManagementScreen.hpp"
#include "app/Conversation/Info/GroupMemberDetailScreen.hpp"
#include "app/Conversation/Info/GroupMembersScreen.hpp"
#include "app/Conversation/Info/GroupPermissionsScreen.hpp"
#include "app/Conversation/Info/ReportConversationScreen.hpp"

namespace zuno {

using namespace ui;

View ConversationInfoDestination::body() const {
    auto c = conversation;
    auto s = store;
    View screen = c.isGroup ? child<GroupInfoScreen>([c, s] { return std::make_shared<GroupInfoScreen>(c, s); })
                            : child<DirectChatInfoScreen>([c, s] { return std::make_shared<DirectChatInfoScreen>(c, s); });
    // On a plain group: the page draws a level's bar from what its components show, not from
    // modifiers on the component itself.
    return Group({screen}).navigationBarHidden(false).tabBarHidden();
}

ConversationInfoFlow::ConversationInfoFlow(ConversationSummary conversation, std::shared_ptr<ConversationStore> store,
                                           std::function<void()> close)
    : conversation_(std::move(conversation)), store_(std::move(store)), close_(std::move(close)) {
    observe(*store_);
}

// Component pages go through child with a factory whose captures are copies, so it does not depend
// on page or the locals outliving this call. The plain structs are asked for their body at once.
View ConversationInfoFlow::destination(const ConversationInfoPage& page) {
    auto c = conversation_;
    auto s = store_;
    using K = ConversationInfoPage::Kind;
    switch (page.kind) {
    case K::search: return child<ChatSearchScreen>([c, s] { return std::make_shared<ChatSearchScreen>(c, s); });
    case K::privacy: {
        // Looked up from the store whenever this case runs, then fixed in the factory's capture.
        auto contact = s->contact(c);
        return child<ChatPrivacyScreen>([c, contact, s] { return std::make_shared<ChatPrivacyScreen>(c, contact, s); });
    }
    case K::report: {
        auto contact = s->contact(c);
        return child<ReportConversationScreen>([c, contact] { return std::make_shared<ReportConversationScreen>(c, contact); });
    }
    case K::resources: return ConversationResourceScreen{page.title, page.items}.body();
    case K::members: return child<GroupMembersScreen>([c, s] { return std::make_shared<GroupMembersScreen>(c, s); });
    case K::memberDetail: {
        // Copied out, since page is only a reference and the factory must not rely on it.
        auto m = page.member;
        return child<GroupMemberDetailScreen>([c, m, s] { return std::make_shared<GroupMemberDetailScreen>(c, m, s); });
    }
    case K::announcement: return child<GroupAnnouncementScreen>([c, s] { return std::make_shared<GroupAnnouncementScreen>(c, s); });
    case K::management: return child<GroupManagementScreen>([c, s] { return std::make_shared<GroupManagementScreen>(c, s); });
    case K::permissions: return GroupPermissionsScreen{c, s}.body();
    case K::transferOwner: return GroupTransferOwnerScreen{c, s}.body();
    }
    // Reached only by a Kind without a case. Leaving out a default lets the compiler warn when a
    // new Kind is not handled above.
    return EmptyView();
}

View ConversationInfoFlow::body() {
    // Gives the closure below shared ownership, so destination has a live object to run on after
    // body has returned.
    auto self = std::static_pointer_cast<ConversationInfoFlow>(shared_from_this());
    auto close = close_;
    // The close item is attached to the root view alone; destination adds none to the pushed
    // pages.
    View root = Group({ConversationInfoDestination{conversation_, store_}.body()}).toolbarItem(
        "cancellationAction", Button("关闭", [close] { close(); }).accessibilityIdentifier("ChatInfoClose"));
    return NavigationStack(path_.binding(), root, [self](const ConversationInfoPage& p) { return self->destination(p); })
        .accessibilityIdentifier("ConversationInfoSheet");
}

} // namespace zuno
