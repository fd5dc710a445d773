/*
 * Lists the store's friends through a local search and lets the user delete or block one of them.
 * Opening the page refreshes the requests and the friends through the store, which the screen
 * observes. A swipe does not act at once: it fills one of two confirmation states, that state
 * opens its dialog, and the dialog's button starts the store operation. Errors come back through
 * the store's lastError and show as the last row, while the search text and the confirmations live
 * in the screen.
 */
#include "app/Me/FriendListScreen.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Me/MePage.hpp"
#include "app/Me/MeScreenRules.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/ProfileAvatarViews.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

FriendListScreen::FriendListScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) { observe(*store_); }

// Friends accepted elsewhere since the store last loaded show when the list opens.
Task<void> FriendListScreen::refresh() {
    auto self = shared_from_this();
    auto session = environmentObject<ZunoSession>();
    // With no session nothing is fetched, and the page shows what the store already holds.
    if (!session) co_return;
    // The two loads run one after the other, so the friends are requested only once the refresh of
    // the requests has ended.
    co_await store_->refreshFriendRequests(session);
    co_await store_->loadFriends(session);
}

View FriendListScreen::requestsLink() {
    // The count comes from the store, not from this page's rows, and the badge is left out at
    // zero. Its minimum size leaves room for a wider number.
    const int pending = store_->pendingFriendRequestCount.get();
    return NavigationLink(MePage(MeFriendRequestsPage{}),
                          HStack(StackOptions{.spacing = 12},
                                 {SystemImage("person.crop.circle.badge.plus")
                                      .font(Font::system(18, "semibold"))
                                      .foregroundColor(ZunoTheme::onPrimary())
                                      .frame(34, 34)
                                      .background(RoundedRectangle(8, true).fill(ZunoTheme::primary())),
                                  VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                                         {Text("新的朋友").font(Font::callout().weighted("semibold")),
                                          Text("好友申请和添加确认").font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                                  Spacer(),
                                  If(pending > 0, Text(std::to_string(pending))
                                                      .font(Font::caption2().weighted("bold"))
                                                      .foregroundColor(ZunoTheme::onPrimary())
                                                      .frame(FrameSpec{.minWidth = 20, .minHeight = 20})
                                                      .background(Circle().fill(Color::red_()))
                                                      .accessibilityIdentifier("FriendRequestsBadge"))})
                              .padding(Edges::vertical, 4))
        .accessibilityIdentifier("FriendListNewFriends");
}

// Builds one friend's row. Both swipe buttons just record who is meant; nothing reaches the store
// until the matching dialog is confirmed.
View FriendListScreen::friendRow(const FriendProfile& f) {
    auto self = std::static_pointer_cast<FriendListScreen>(shared_from_this());
    // Id and nickname are copied, so the dialog still names and acts on the same friend if the
    // list changes while it is open. The one type serves deleting and blocking alike; which is
    // meant depends on the state it is put into.
    const FriendDeleteConfirmation confirmation{f.id, f.nickname};
    return HStack(StackOptions{.spacing = 12},
                  {FriendAvatar{f.nickname, f.avatarURL}.body(),
                   VStack(StackOptions{.alignment = Alignment::leading},
                          {Text(me::friendDisplayName(f)),
                           Text(f.zunoID + " " + f.remark).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())})})
        .swipeActions(Edge::trailing, true,
                      {Button(Label("删除", "trash"), [self, confirmation] { self->deleteConfirmation_ = confirmation; },
                              ButtonRole::destructive),
                       Button(Label("拉黑", "hand.raised"), [self, confirmation] { self->blockConfirmation_ = confirmation; })
                           .tint(Color::orange())})
        .accessibilityIdentifier("Friend-" + std::to_string(f.id));
}

View FriendListScreen::body() {
    auto self = std::static_pointer_cast<FriendListScreen>(shared_from_this());
    // Filtered anew from the store's list on each draw, so a change of the friends or of the
    // search text needs no separate update.
    const auto filtered = me::filteredFriends(store_->friends.get(), *query_);
    Children rows{requestsLink(), TextField("搜索好友", query_.binding()).accessibilityIdentifier("FriendSearchField")};
    // Also shown when there are friends but none matches the search, since it tests the filtered
    // list.
    if (filtered.empty()) rows.push_back(Text("暂无真实好友数据").foregroundColor(ZunoTheme::textSecondary()).accessibilityIdentifier("FriendListEmpty"));
    // Rows are keyed by the friend's id, so they keep their identity while the search narrows the
    // list.
    rows.push_back(ForEach(filtered, [](const FriendProfile& f) { return f.id; }, [self](const FriendProfile& f) { return self->friendRow(f); }));
    if (const auto& error = store_->lastError.get())
        rows.push_back(Text(*error).font(Font::caption()).foregroundColor(ZunoTheme::warning()).accessibilityIdentifier("MeError"));

    // Each dialog starts its store operation and closes; the outcome shows through the store.
    auto act = [self](std::int64_t id, bool block) {
        // The session is looked up at the press, not when the page is drawn; without one the
        // confirmation has no effect.
        auto session = self->environmentObject<ZunoSession>();
        if (!session) return;
        me::startTask(block ? self->store_->blockFriend(id, session) : self->store_->deleteFriend(id, session));
    };
    // Snapshots for this draw. While a state is empty, its dialog has no button of its own and an
    // empty message.
    const auto toDelete = *deleteConfirmation_, toBlock = *blockConfirmation_;
    std::vector<View> deleteButtons, blockButtons;
    // The button owns the id and does not read deleteConfirmation_ when pressed, so it does not
    // matter whether the closing dialog has emptied that state first. For friendID 7 it calls
    // act(7, false), the delete branch; the block button below passes true.
    if (toDelete)
        deleteButtons.push_back(Button("删除 " + toDelete->nickname, [act, id = toDelete->friendID] { act(id, false); }, ButtonRole::destructive));
    if (toBlock)
        blockButtons.push_back(Button("拉黑 " + toBlock->nickname, [act, id = toBlock->friendID] { act(id, true); }, ButtonRole::destructive));
    // Each dialog is open as long as its confirmation state holds a value.
    return me::onThemeBackground(List(rows))
        .navigationTitle("好友")
        .task([self] { return me::detached(self->refresh()); })
        .confirmationDialog("删除好友", isPresent(deleteConfirmation_.binding()), deleteButtons,
                            toDelete ? "删除后将从好友列表移除 " + toDelete->nickname + "。" : std::string())
        .confirmationDialog("加入黑名单", isPresent(blockConfirmation_.binding()), blockButtons,
                            toBlock ? "拉黑后将从好友列表移除 " + toBlock->nickname + "，并限制对方继续联系你。" : std::string())
        .accessibilityIdentifier("FriendListScreen");
}

} // namespace zuno
