/*
 * Draws the privacy page of one chat and passes its switches on to the store, which holds the
 * marks shown. body attaches loadBlockList as the page's task, and the ids it fetches replace the
 * store's set, which the page observes. canBlock guards the block switch both when it is drawn and
 * when it is tapped, while blocking_ keeps a second tap out until the first change is done.
 */
#include "app/Conversation/Info/ChatPrivacyScreen.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Info/ConversationInfoPage.hpp"
#include "app/Conversation/Info/ConversationInfoRules.hpp"
#include "app/Conversation/Info/SettingsToggleRow.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

using namespace ui;

ChatPrivacyScreen::ChatPrivacyScreen(ConversationSummary conversation, ChatParticipant contact, std::shared_ptr<ConversationStore> store)
    : conversation_(std::move(conversation)), contact_(std::move(contact)), store_(std::move(store)) {
    observe(*store_);
}

bool ChatPrivacyScreen::canBlock() const {
    // Without a peer the contact's id is the conversation's, which must never go out as a user.
    const auto peer = ConversationStore::directPeerUserID(conversation_);
    // Both tests count: a peer of 0 is refused even when the contact's id is 0 as well, and peer
    // 42 with contact 900 fails the comparison.
    return peer > 0 && peer == contact_.id;
}

Task<void> ChatPrivacyScreen::loadBlockList() {
    // Keeps the screen, and with it store_, alive while the answer is awaited.
    auto self = shared_from_this();
    auto session = environmentObject<ZunoSession>();
    auto client = session ? session->zuno.get() : nullptr;
    if (!client) co_return;
    try {
        // Filled completely before the store is touched, so a call that fails leaves no partly
        // replaced list.
        std::set<std::int64_t> ids;
        for (const auto& f : co_await client->listBlockedFriends()) ids.insert(f.userID);
        store_->replaceBlockedContactIDs(std::move(ids));
    } catch (const std::exception&) {
        // The marks stay as the store last knew them.
    }
}

View ChatPrivacyScreen::body() {
    auto me = std::static_pointer_cast<ChatPrivacyScreen>(shared_from_this());
    auto store = store_;
    const auto contactID = contact_.id;
    // Also holds the mark off: a contact id borrowed from the conversation could match a blocked
    // user's number by chance.
    const bool blockable = canBlock();
    return List({Section({Button(SettingsToggleRow{"加入黑名单", "nosign", blockable && store_->blockedContactIDs().contains(contactID)}.body(),
                                 [me, store, contactID] {
                                     // Checked again on tapping because the disabled state belongs
                                     // to the last drawing; a second toggle let through would undo
                                     // the first.
                                     if (!me->canBlock() || *me->blocking_) return;
                                     me->blocking_ = true;
                                     // The coroutine takes everything as parameters, which are
                                     // copied into its frame; captures would live in the lambda
                                     // object and could be gone when it resumes.
                                     convinfo::startDetached(
                                         [](std::shared_ptr<ChatPrivacyScreen> me, std::shared_ptr<ConversationStore> store,
                                            std::int64_t id) -> Task<void> {
                                             co_await store->toggleBlock(id);
                                             me->blocking_ = false;
                                         }(me, store, contactID),
                                         "[ChatPrivacy]");
                                 })
                              .disabled(!blockable || *blocking_)
                              .accessibilityIdentifier("ChatPrivacyBlock"),
                          Button(SettingsToggleRow{"不让他看我的动态", "eye.slash", store_->hiddenMomentContactIDs().contains(contactID)}.body(),
                                 [store, contactID] { store->toggleHideMoments(contactID); })
                              .accessibilityIdentifier("ChatPrivacyHideMoments")},
                         Text("隐私"),
                         // No server call carries the switch: the contact's feed is not changed by it.
                         Text(convinfo::hideMomentsDeviceOnlyNote)
                             .font(Font::caption())
                             .foregroundColor(ZunoTheme::textSecondary())
                             .accessibilityIdentifier("ChatPrivacyHideMomentsNote")),
                 Section({NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::report},
                                         Label("投诉此聊天", "exclamationmark.bubble"))
                              .accessibilityIdentifier("ChatPrivacyReport")},
                         Text("投诉"))})
        .navigationTitle("隐私与投诉")
        .accessibilityIdentifier("ChatPrivacyScreen")
        .task([me]() -> Task<void> { co_await me->loadBlockList(); });
}

} // namespace zuno
