/*
 * Lists the blocked friends held in the Me store and lets the user unblock one after a
 * confirmation. The screen's task loads the list through the store, and body() draws whatever the
 * store holds at that moment. A row's button only records whom to unblock in unblockConfirmation_;
 * the dialog that this opens makes the actual request.
 */
#include "app/Me/BlacklistScreen.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/ProfileAvatarViews.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

BlacklistScreen::BlacklistScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) { observe(*store_); }

Task<void> BlacklistScreen::load() {
    // Keeps the screen alive while the load is awaited. With no session in the environment,
    // nothing is loaded.
    auto self = shared_from_this();
    if (auto session = environmentObject<ZunoSession>()) co_await store_->loadBlockedFriends(session);
}

View BlacklistScreen::body() {
    auto self = std::static_pointer_cast<BlacklistScreen>(shared_from_this());
    const auto& blocked = store_->blockedFriends.get();
    Children rows;
    if (blocked.empty()) rows.push_back(Text("暂无黑名单").foregroundColor(ZunoTheme::textSecondary()));
    rows.push_back(ForEach(blocked, [](const FriendProfile& f) { return f.id; }, [self](const FriendProfile& f) {
        // The id and nickname are copied, so the button does not depend on the list entry, which a
        // reload may replace.
        const FriendDeleteConfirmation confirmation{f.id, f.nickname};
        return HStack({FriendAvatar{f.nickname, f.avatarURL}.body(),
                       VStack(StackOptions{.alignment = Alignment::leading},
                              {Text(f.nickname), Text(f.zunoID).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                       Spacer(),
                       Button("移除", [self, confirmation] { self->unblockConfirmation_ = confirmation; })
                           .accessibilityIdentifier("Unblock-" + std::to_string(f.id))})
            .accessibilityIdentifier("Blocked-" + std::to_string(f.id));
    }));
    // The store's last error comes as a final row, below the friends or the empty-list text, and
    // so does not hide them.
    if (const auto& error = store_->lastError.get())
        rows.push_back(Text(*error).font(Font::caption()).foregroundColor(ZunoTheme::warning()).accessibilityIdentifier("MeError"));

    // The dialog's button and message are built from this copy; with nothing pending there is no
    // button and the message is empty.
    const auto pending = *unblockConfirmation_;
    std::vector<View> buttons;
    if (pending)
        buttons.push_back(Button("移除 " + pending->nickname,
                                 [self, id = pending->friendID] {
                                     // The id was captured by value, so the request still names
                                     // the right friend if the pending confirmation has been
                                     // cleared by then. Without a session, no request starts.
                                     if (auto session = self->environmentObject<ZunoSession>())
                                         me::startTask(self->store_->unblockFriend(id, session));
                                 },
                                 ButtonRole::destructive));
    return me::onThemeBackground(List(rows))
        .navigationTitle("黑名单")
        .task([self] { return me::detached(self->load()); })
        .confirmationDialog("移出黑名单", isPresent(unblockConfirmation_.binding()), buttons,
                            pending ? "移出黑名单后，" + pending->nickname + " 将不再被拉黑。" : std::string())
        .accessibilityIdentifier("BlacklistScreen");
}

} // namespace zuno
