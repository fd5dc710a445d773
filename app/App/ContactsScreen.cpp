/*
 * Loads the user's friends, shows them as a searchable list and opens a one-to-one chat from a
 * row. The body keys a load task on the user id; that task attaches the conversation store to the
 * client, then fetches friends, then friend requests. Results land in the state fields that
 * contactsList reads when it builds its sections. The startChat and runStart methods share
 * startingChatContactID_ as a one-at-a-time guard, and a successful start replaces path_, whose
 * entries destination turns into pages.
 */
#include "app/App/ContactsScreen.hpp"

#include <algorithm>

#include "app/App/ContactsRules.hpp"
#include "app/App/ContactsViews.hpp"
#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Components/LocalizedError.hpp"
#include "app/Conversation/ContactChatStarter.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/DirectChatStartError.hpp"
#include "app/Me/FriendRequestsScreen.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

using namespace ui;

ContactsScreen::ContactsScreen(std::shared_ptr<ConversationStore> conversationStore)
    : conversationStore_(std::move(conversationStore)), meStore_(std::make_shared<MeStore>()) {
    // Both stores feed this screen: the conversation list supplies the pages in destination, and
    // the pending request count supplies the quick-action badge.
    observe(*conversationStore_);
    observe(*meStore_);
}

std::shared_ptr<ZunoSession> ContactsScreen::session() const { return environmentObject<ZunoSession>(); }

std::vector<std::int64_t> ContactsScreen::navigationPath() const {
    std::vector<std::int64_t> ids;
    // Friend-request pages carry no conversation id and are left out. The body relies on this to
    // hide the tab bar for a pushed chat only.
    for (const auto& d : *path_)
        if (!d.friendRequests) ids.push_back(d.conversationID);
    return ids;
}

std::vector<FriendProfile> ContactsScreen::filteredContacts() const { return contacts::filteredContacts(*friends_, *query_); }

void ContactsScreen::attachConversationClientIfReady() {
    auto s = session();
    if (!s) return;
    // Without a session or client this does nothing, so it can be called early and repeated; the
    // body, reload and startChat all call it.
    auto client = s->zuno.get();
    if (!client) return;
    const std::int64_t uid = s->currentUserID.get();
    // An id of 0 or below is passed as "no user" instead of as a real id.
    conversationStore_->attach(client, uid > 0 ? std::optional<std::int64_t>(uid) : std::nullopt, s->localDB());
}

Task<void> ContactsScreen::loadFriends() {
    // Keeps the screen alive across the await, so the state written afterwards still exists.
    auto self = std::static_pointer_cast<ContactsScreen>(shared_from_this());
    auto s = session();
    auto client = s ? s->zuno.get() : nullptr;
    // Checked before isLoading_ is set, so this exit leaves no progress view behind.
    if (!client) {
        loadError_ = std::optional<std::string>("好友服务未连接");
        co_return;
    }
    isLoading_ = true;
    // The exception is kept and handled after the try block, so that success and failure both pass
    // the single reset of isLoading_.
    std::exception_ptr failure;
    std::vector<FriendSummary> listed;
    try {
        listed = co_await client->listFriends();
    } catch (...) {
        failure = std::current_exception();
    }
    isLoading_ = false;
    // A failed load leaves friends_ alone, so the rows of the last good load stay in the list
    // under the error text.
    if (failure) {
        loadError_ = std::optional<std::string>(localizedDescription(failure));
        co_return;
    }
    std::vector<FriendProfile> rows;
    for (const auto& f : listed) rows.push_back(contacts::contact(f, s->authBaseURL()));
    friends_ = std::move(rows);
    loadError_ = std::nullopt;
}

Task<void> ContactsScreen::refreshFriendRequests() {
    auto self = std::static_pointer_cast<ContactsScreen>(shared_from_this());
    auto s = session();
    if (!s) co_return;
    co_await meStore_->refreshFriendRequests(s);
}

Task<void> ContactsScreen::reload() {
    auto self = std::static_pointer_cast<ContactsScreen>(shared_from_this());
    attachConversationClientIfReady();
    // A failed request for the friend list ends in loadError_ and not in an exception, so the
    // friend requests are still refreshed after it.
    co_await loadFriends();
    co_await refreshFriendRequests();
}

void ContactsScreen::startChat(const FriendProfile& contact) {
    // One start at a time for the whole list: a tap on this or any other row is dropped until
    // runStart clears the id.
    if (startingChatContactID_->has_value()) return;
    auto s = session();
    if (!s || !s->zuno.get()) {
        const std::string reason = DirectChatStartError::serviceUnavailable().what();
        startChatError_ = std::optional<std::string>("创建会话失败：" + reason);
        logLine("[Contacts] create direct chat skipped peer=" + std::to_string(contact.id) + " error=" + reason);
        return;
    }
    // Set before the coroutine is spawned, so a second tap is refused even if runStart has not
    // begun yet. It also marks the row that shows the progress view.
    startingChatContactID_ = std::optional<std::int64_t>(contact.id);
    startChatError_ = std::nullopt;
    attachConversationClientIfReady();
    spawnDetached(mainExecutor(), runStart(std::static_pointer_cast<ContactsScreen>(shared_from_this()), contact),
                  "[Contacts]");
}

// Holds the screen only weakly while the chat is being created, so a slow request does not keep it
// alive. Client and store are copied out first, because the request needs both even if the screen
// goes.
Task<void> ContactsScreen::runStart(std::weak_ptr<ContactsScreen> weak, FriendProfile contact) {
    std::shared_ptr<ZunoClient> client;
    std::shared_ptr<ConversationStore> store;
    {
        auto self = weak.lock();
        if (!self) co_return;
        auto s = self->session();
        client = s ? s->zuno.get() : nullptr;
        store = self->conversationStore_;
    }
    logLine("[Contacts] create direct chat start peer=" + std::to_string(contact.id) + " nickname=" + escapeForLog(contact.nickname));
    std::exception_ptr failure;
    std::optional<ConversationSummary> opened;
    try {
        // The client can have gone since startChat checked it. Throwing here sends that case
        // through the same reporting as a failed request.
        if (!client) throw DirectChatStartError::serviceUnavailable();
        ChatParticipant participant{contact.id, contact.nickname, contact.zunoID, contact.avatarURL, false, false};
        opened = co_await ContactChatStarter::startChat(participant, client, store);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the screen gone there is no state left to update, so the outcome is dropped and no page
    // is pushed.
    auto self = weak.lock();
    if (!self) co_return;
    // Cleared before the failure check, so both outcomes release the guard; otherwise startChat
    // would refuse every later tap.
    self->startingChatContactID_ = std::nullopt;
    if (failure) {
        std::string description;
        // Rethrown only to read its text: the log takes the plain what(), while the screen shows
        // the localized description.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            description = e.what();
        }
        logLine("[Contacts] create direct chat failed peer=" + std::to_string(contact.id) + " error=" + escapeForLog(description));
        self->startChatError_ = std::optional<std::string>("创建会话失败：" + localizedDescription(failure));
        co_return;
    }
    // No failure means the await returned and assigned opened, so it can be read without a check.
    logLine("[Contacts] create direct chat success peer=" + std::to_string(contact.id) + " conversation=" +
            std::to_string(opened->id));
    // Replaces the whole path instead of appending, so going back from the chat leads to the list
    // even if another page was open.
    self->path_ = std::vector<Destination>{{opened->id, false}};
}

View ContactsScreen::contactsList() {
    // Computed once, so the starred section and the full list work from the same matches.
    const auto filtered = filteredContacts();
    const auto starting = *startingChatContactID_;
    auto self = std::static_pointer_cast<ContactsScreen>(shared_from_this());
    // Both friend sections build their rows here. The comparison is between an optional and an id,
    // so no row counts as starting while the optional is empty.
    auto row = [self, starting](const FriendProfile& f, const std::string& badge, const std::string& status) {
        return ContactRow{f, badge, status, starting == f.id, [self, f] { self->startChat(f); }}.body();
    };
    const Color rowBackground = ZunoTheme::panel().opacity(0.82);

    Children sections;
    sections.push_back(
        Section({HStack(StackOptions{.spacing = 10},
                        {SystemImage("magnifyingglass").foregroundColor(ZunoTheme::textSecondary()),
                         TextField("搜索联系人 / Zuno ID", query_.binding())
                             .autocapitalizationNever()
                             .foregroundColor(ZunoTheme::textPrimary())
                             .accessibilityIdentifier("ContactsSearchField")})
                     .padding(Edges::vertical, 8)
                     .listRowBackground(rowBackground),
                 NavigationLink(Destination{0, true},
                                ContactsQuickActionRow{"person.badge.plus", "新的朋友", "好友申请、手机通讯录和扫一扫添加",
                                                       *meStore_->pendingFriendRequestCount}
                                    .body())
                     .listRowBackground(rowBackground)
                     .accessibilityIdentifier("ContactsNewFriends"),
                 ContactsQuickActionRow{"person.3.sequence", "群聊", "项目组、家人群和临时讨论", 0}.body().listRowBackground(rowBackground),
                 ContactsQuickActionRow{"tag", "标签", "亲友、同事、同好和重点联系人", 0}.body().listRowBackground(rowBackground)}));
    if (startChatError_->has_value())
        sections.push_back(Section({Text(**startChatError_)
                                        .font(Font::footnote())
                                        .foregroundColor(ZunoTheme::warning())
                                        .textSelection()
                                        .listRowBackground(rowBackground)
                                        .accessibilityIdentifier("ContactsStartChatError")}));

    // The first two matches serve as the starred friends. Five matches give two rows, one gives
    // one, and none gives an empty section, because min keeps the end iterator within the vector.
    std::vector<FriendProfile> starred(filtered.begin(), filtered.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, filtered.size())));
    // The prefix keeps these keys apart from the plain ids of the full list below, where the same
    // friends appear again.
    sections.push_back(Section({ForEach(starred, [](const FriendProfile& f) { return "star-" + std::to_string(f.id); },
                                        [&](const FriendProfile& f) { return row(f, "星标", "最近聊过").listRowBackground(rowBackground); })},
                               Text("星标联系人")));

    Children all;
    // Loading takes precedence over an error, and an error over the empty text. The friend rows
    // are added after whichever one applies, so a reload does not blank the list.
    if (*isLoading_) {
        all.push_back(ProgressView().listRowBackground(rowBackground).accessibilityIdentifier("ContactsLoading"));
    } else if (loadError_->has_value()) {
        all.push_back(Text(**loadError_).foregroundColor(ZunoTheme::textSecondary()).listRowBackground(rowBackground)
                          .accessibilityIdentifier("ContactsStatus"));
    } else if (filtered.empty()) {
        all.push_back(Text("暂无联系人").foregroundColor(ZunoTheme::textSecondary()).listRowBackground(rowBackground)
                          .accessibilityIdentifier("ContactsStatus"));
    }
    all.push_back(ForEach(filtered, [](const FriendProfile& f) { return f.id; },
                          [&](const FriendProfile& f) { return row(f, f.zunoID, contacts::status(f)).listRowBackground(rowBackground); }));
    sections.push_back(Section(std::move(all), Text("全部联系人")));
    return List(std::move(sections)).scrollContentBackgroundHidden().accessibilityIdentifier("ContactsList");
}

View ContactsScreen::destination(const Destination& d) {
    // The page gets this screen's own MeStore, so it works on the same store that the badge reads.
    if (d.friendRequests) return child<FriendRequestsScreen>([store = meStore_] { return std::make_shared<FriendRequestsScreen>(store); });
    const auto& list = conversationStore_->conversations();
    // The path holds only an id, so the conversation is looked up on each build; an id the store
    // does not list gives an empty page.
    auto it = std::find_if(list.begin(), list.end(), [&](const ConversationSummary& c) { return c.id == d.conversationID; });
    if (it == list.end()) return EmptyView();
    return ChatScreen::make(*it, conversationStore_)
        .navigationBarBackButtonHidden()
        .navigationBarHidden()
        .tabBarHidden();
}

namespace {
// Hands the work to the main executor and finishes at once, so the view's task covers only this
// short wrapper and cancelling it does not reach the load.
Task<void> detach(Task<void> work) {
    spawnDetached(mainExecutor(), std::move(work), "[Contacts]");
    co_return;
}
} // namespace

View ContactsScreen::body() {
    auto s = session();
    // The body runs many times, so the pointer comparison subscribes once per session object. A
    // new session is observed as soon as it appears here, and a null one leaves the previous
    // pointer in place.
    if (s && s != observedSession_) {
        observedSession_ = s;
        observe(*s);
    }
    auto self = std::static_pointer_cast<ContactsScreen>(shared_from_this());
    const bool hasClient = s && s->zuno.get() != nullptr;
    // Part of the task's id below, so that a change of user leads to a fresh reload; 0 stands for
    // no session.
    const std::int64_t uid = s ? s->currentUserID.get() : 0;
    const bool pushedChat = !navigationPath().empty();

    View root = VStack(StackOptions{.spacing = 0}, {ContactsTopBar{}.body(), contactsList()})
                    .navigationBarHidden()
                    .tabBarHidden(pushedChat)
                    .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
                    .onAppear([self] {
                        self->attachConversationClientIfReady();
                        spawnDetached(mainExecutor(), self->refreshFriendRequests(), "[Contacts]");
                    })
                    // Loads are not cut short when the screen goes: their results still land.
                    .task("contacts-" + std::to_string(uid), [self] { return detach(self->reload()); })
                    .onChange(hasClient, [self](bool, bool) { self->attachConversationClientIfReady(); });
    return NavigationStack(path_.binding(), root, [self](const Destination& d) { return self->destination(d); })
        .accessibilityIdentifier("ContactsScreen");
}

} // namespace zuno
