/*
 * Drives the new-chat sheet: it loads the friend list, reads codes from pictures, shows the user's
 * own code and assembles the view for the chosen flow. Buttons, timers and change handlers start
 * coroutines, which write their outcome into State members that the view is built from. Failures
 * end up in one shared error value, mostly as short codes, so a later success can clear what an
 * earlier step left there. Each coroutine holds a shared pointer to the sheet, because it may
 * still be waiting after the sheet has closed.
 */
#include "app/Conversation/List/NewChatSheet.hpp"

#include <fstream>
#include <iterator>

#include "app/App/ConversationFeed.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Components/LocalizedError.hpp"
#include "app/Components/ZunoMyQRCodeCard.hpp"
#include "app/Components/ZunoQRCodeImageDetector.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/NewChatRules.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno {

using namespace ui;

// The id carries the flow's raw value, so sheets for two different flows never share an identity.
View NewChatSheet::make(NewChatFlow flow, std::shared_ptr<ConversationStore> store,
                        std::chrono::steady_clock::duration friendRefresh) {
    return child<NewChatSheet>([flow, store, friendRefresh] { return std::make_shared<NewChatSheet>(flow, store, friendRefresh); })
        .id("new-chat-" + std::string(newChatFlowRawValue(flow)));
}

NewChatSheet::NewChatSheet(NewChatFlow flow, std::shared_ptr<ConversationStore> store,
                           std::chrono::steady_clock::duration friendRefresh)
    : flow_(flow), store_(std::move(store)), friendRefresh_(friendRefresh) {
    observe(*store_);
}

// May be null, as may the client inside it; callers test both before use.
std::shared_ptr<ZunoSession> NewChatSheet::session() const { return environmentObject<ZunoSession>(); }

void NewChatSheet::spawn(Task<void> work) {
    // Started work finishes even when the sheet has closed in the meantime.
    spawnDetached(mainExecutor(), std::move(work), "[NewChatSheet]");
}

// shown_ follows the appear and disappear handlers set in body(), so work that ends after the
// sheet has gone finds it false and dismisses nothing.
void NewChatSheet::closeIfShown() {
    if (shown_) dismiss();
}

// Fills the contacts once: a list that already has entries is left alone, while a missing client
// is reported either way. A failed read empties the list and sets an error code; a good one clears
// whatever error was showing.
Task<void> NewChatSheet::loadContacts() {
    auto keep = self();
    auto s = session();
    auto client = s ? s->zuno.get() : nullptr;
    if (!contacts_->empty() || !client) {
        if (!client) newChatError_ = std::optional<std::string>("friend_service_unavailable");
        co_return;
    }
    // Besides showing progress, this flag makes reloadContacts() skip its turn while the first
    // load waits.
    isLoadingContacts_ = true;
    auto friends = co_await readFriends();
    isLoadingContacts_ = false;
    if (!friends) {
        contacts_ = std::vector<ChatParticipant>{};
        newChatError_ = std::optional<std::string>("friend_list_load_failed");
        co_return;
    }
    contacts_ = std::move(*friends);
    newChatError_ = std::nullopt;
}

// Quiet counterpart of loadContacts() for the timer: it shows no progress and touches no error, so
// a passing failure does not disturb the user.
Task<void> NewChatSheet::reloadContacts() {
    auto keep = self();
    // One read at a time; the first load shows its own progress.
    if (reloadingContacts_ || *isLoadingContacts_) co_return;
    reloadingContacts_ = true;
    auto friends = co_await readFriends();
    reloadingContacts_ = false;
    // Assigning only a changed list avoids a needless state write on each timer tick.
    if (friends && *friends != *contacts_) contacts_ = std::move(*friends);
}

// An empty vector means the user has no friends, while nullopt means a missing client or a failed
// request. Both callers rely on that difference: with nullopt, loadContacts() reports an error and
// reloadContacts() keeps the old list.
Task<std::optional<std::vector<ChatParticipant>>> NewChatSheet::readFriends() {
    auto keep = self();
    auto s = session();
    auto client = s ? s->zuno.get() : nullptr;
    if (!client) co_return std::nullopt;
    std::vector<FriendSummary> friends;
    try {
        friends = co_await client->listFriends();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    std::vector<ChatParticipant> contacts;
    for (const auto& f : friends) contacts.push_back(ConversationFeed::participant(f, s->authBaseURL()));
    co_return contacts;
}

std::string NewChatSheet::myQRCodePayload() const {
    auto s = session();
    return newChat::myQRCodePayload(s ? s->currentUserID.get() : 0);
}

// Puts the placeholder name and an empty handle in place before asking the server, so a missing
// client or a failed request leaves those showing and not values from an earlier load. Without a
// signed-in user it changes nothing.
Task<void> NewChatSheet::loadMyQRCodeProfile() {
    auto keep = self();
    auto s = session();
    const std::int64_t uid = s ? s->currentUserID.get() : 0;
    if (uid <= 0) co_return;
    myQRCodeName_ = std::string("我");
    myQRCodeHandle_ = std::string();
    auto client = s->zuno.get();
    if (!client) co_return;
    std::optional<UserSearchResult> profile;
    std::exception_ptr failure;
    try {
        profile = co_await client->userProfile(uid);
    } catch (...) {
        failure = std::current_exception();
    }
    // The profile holds no value after a failure, so the function has to stop here before reading
    // it.
    if (failure) {
        newChatError_ = std::optional<std::string>(localizedDescription(failure));
        co_return;
    }
    myQRCodeName_ = profile->nickname.empty() ? std::string("我") : profile->nickname;
    myQRCodeHandle_ = profile->username.empty() ? std::string() : "@" + profile->username;
}

// Reads the whole file into memory, looks for a QR code in it and passes the text to
// handleScannedCode(), the same entry point for any payload. A missing item is ignored, since the
// picker reports an empty choice that way.
Task<void> NewChatSheet::scanPickedPhoto(std::optional<std::string> item) {
    auto keep = self();
    if (!item) co_return;
    std::ifstream in(*item, std::ios::binary);
    if (!in) {
        newChatError_ = std::optional<std::string>("图片读取失败");
        co_return;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        newChatError_ = std::optional<std::string>("图片读取失败");
        co_return;
    }
    // An empty file never reaches the detector and is reported as a picture without a code.
    auto code = bytes.empty() ? std::nullopt : ZunoQRCodeImageDetector::detect(bytes);
    if (!code) {
        newChatError_ = std::optional<std::string>("图片中未识别到二维码");
        co_return;
    }
    co_await handleScannedCode(*code);
}

// The card is drawn at once from the current name and handle; the task then loads the profile, and
// the payload needs only the user id.
View NewChatSheet::myQRCodeSheet() {
    auto me = self();
    return NavigationStack(ZunoMyQRCodeCard{myQRCodePayload(), *myQRCodeName_, *myQRCodeHandle_}
                               .body()
                               .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                               .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
                               .navigationTitle("我的二维码")
                               .toolbarItem("cancellationAction",
                                            Button("关闭", [me] { me->showsMyQRCode_ = false; }).accessibilityIdentifier("MyQRCodeClose"))
                               .task([me]() -> Task<void> { co_await me->loadMyQRCodeProfile(); }))
        .accessibilityIdentifier("NewChatMyQRCode");
}

// Discussion and group share one form, a name plus a multiple-choice picker; direct has the picker
// alone, in single choice.
Children NewChatSheet::sections() {
    switch (flow_) {
    case NewChatFlow::direct: return {contactPickerSection(false)};
    case NewChatFlow::discussion:
    case NewChatFlow::group: return {nameSection(), contactPickerSection(true)};
    case NewChatFlow::addFriend: return addFriendSections();
    case NewChatFlow::scan: return scanSections();
    case NewChatFlow::invite: return inviteSections();
    }
    return {};
}

// The contacts are loaded for every flow, not just those with a picker. The confirm button is
// added only for flows that have a caption for it, and canConfirm() decides whether it is enabled.
View NewChatSheet::body() {
    auto me = self();
    View list = List(sections())
                    .navigationTitle(std::string(newChatFlowTitle(flow_)))
                    .task([me]() -> Task<void> { co_await me->loadContacts(); })
                    .toolbarItem("cancellationAction", Button("取消", [me] { me->dismiss(); }).accessibilityIdentifier("NewChatCancel"));
    if (newChatFlowCanConfirm(flow_))
        list = list.toolbarItem("confirmationAction",
                                Button(std::string(newChatFlowConfirmTitle(flow_)), [me] { me->spawn(me->confirm()); })
                                    .disabled(!canConfirm())
                                    .accessibilityIdentifier("NewChatConfirm"));
    // The add-friend flow waits on others: whoever accepts meanwhile joins its friends.
    if (flow_ == NewChatFlow::addFriend) list = list.onTimer(friendRefresh_, [me] { me->spawn(me->reloadContacts()); });
    // A picked photo takes two steps: the picker stores the path in scanPhotoItem_, and the change
    // handler below starts the scan. An empty choice stores nullopt, which the scan ignores.
    return NavigationStack(list)
        .platformPiece("photoPicker", showsScanPhotoPicker_.binding(), {{"filter", "images"}, {"maxSelectionCount", "1"}},
                       [me](const std::vector<std::string>& items) {
                           me->scanPhotoItem_ = items.empty() ? std::nullopt : std::optional<std::string>(items.front());
                       })
        .onChange(*scanPhotoItem_, [me](const std::optional<std::string>&, const std::optional<std::string>& now) {
            me->spawn(me->scanPickedPhoto(now));
        })
        .sheet(showsMyQRCode_.binding(), [me] { return me->myQRCodeSheet(); })
        .onAppear([me] { me->shown_ = true; })
        .onDisappear([me] { me->shown_ = false; })
        .accessibilityIdentifier("NewChatSheet-" + std::string(newChatFlowRawValue(flow_)));
}

} // namespace zuno
