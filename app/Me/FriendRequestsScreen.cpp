/*
 * Shows the friend requests from the Me store in two sections, those waiting for an answer and
 * those already handled, and sends the user's answers back through the store. Both sections are
 * derived from the same list, which is refreshed when the page opens. While an answer is on its
 * way, the request's id sits in a set kept by the screen, and the row reads that set to disable
 * its buttons. A timer raises a shared counter for the time labels, apart from the store's data.
 */
#include "app/Me/FriendRequestsScreen.hpp"

#include <chrono>

#include "app/App/ZunoSession.hpp"
#include "app/Components/TickingTimeLabel.hpp"
#include "app/Me/MeScreenRules.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/ProfileAvatarViews.hpp"
#include "app/Me/RelativeTime.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

FriendRequestsScreen::FriendRequestsScreen(std::shared_ptr<MeStore> store, Options options)
    : store_(std::move(store)), options_(std::move(options)) {
    // Reached through the member because the parameter has been moved from; the store must not be
    // null.
    observe(*store_);
}

// Does nothing without a session, leaving the requests the store already holds on the page.
Task<void> FriendRequestsScreen::refresh() {
    auto self = shared_from_this();
    if (auto session = environmentObject<ZunoSession>()) co_await store_->refreshFriendRequests(session);
}

// Sends one answer and marks the request as busy for as long as the store call runs. The request
// is not moved between the sections here: that follows from the list in the store.
Task<void> FriendRequestsScreen::answer(std::int64_t requestID, bool accept) {
    auto self = shared_from_this();
    auto session = environmentObject<ZunoSession>();
    // Leaves before the id is marked, so a missing session does not disable the row's buttons.
    if (!session) co_return;
    // The mark is kept per request, so other requests can be answered while this one waits.
    processingRequestIDs_.modify([&](auto& ids) { ids.insert(requestID); });
    if (accept) {
        co_await store_->acceptFriendRequest(requestID, session);
    } else {
        co_await store_->rejectFriendRequest(requestID, session);
    }
    // Lifts the mark whether the store accepted the answer or recorded an error, so a request that
    // is still pending can be answered again.
    processingRequestIDs_.modify([&](auto& ids) { ids.erase(requestID); });
}

// The part shared by pending and handled rows: avatar, name, source and age. The age label gets
// the clock and the tick counter, so it can renew its text by itself.
View FriendRequestsScreen::requestHeader(const FriendRelationshipRequest& r) {
    return HStack(StackOptions{.spacing = 12},
                  {FriendRequestAvatar{r.nickname}.body(),
                   VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text(r.nickname).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                           Text(me::requestSourceText(r.source)).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                   Spacer(),
                   TickingTimeLabel::make({.time = r.createdAt,
                                           .text = relativeTimeText,
                                           .now = options_.now,
                                           .ticks = clockTicks_,
                                           .font = Font::caption2(),
                                           .color = ZunoTheme::textSecondary(),
                                           .accessibilityID = "FriendRequestTime-" + std::to_string(r.id)})});
}

// Adds the greeting and the two answer buttons to the shared header. An empty greeting gets no
// line, so it leaves no gap in the stack.
View FriendRequestsScreen::friendRequestRow(const FriendRelationshipRequest& r) {
    auto self = std::static_pointer_cast<FriendRequestsScreen>(shared_from_this());
    // Disables both buttons together: once one answer is on its way, the opposite one cannot be
    // sent for the same request.
    const bool busy = processingRequestIDs_->contains(r.id);
    // Copied because the button handlers run later, when the reference r may no longer be valid.
    const auto id = r.id;
    const std::string key = std::to_string(id);
    Children rows{requestHeader(r)};
    if (!r.hello.empty()) rows.push_back(Text(r.hello).font(Font::subheadline()).foregroundColor(ZunoTheme::textSecondary()));
    rows.push_back(HStack({Spacer(),
                           Button("拒绝", [self, id] { me::startTask(self->answer(id, false)); }, ButtonRole::destructive)
                               .disabled(busy)
                               .accessibilityIdentifier("FriendRequestReject-" + key),
                           Button("通过", [self, id] { me::startTask(self->answer(id, true)); })
                               .buttonStyle("borderedProminent")
                               .disabled(busy)
                               .accessibilityIdentifier("FriendRequestAccept-" + key)}));
    return VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading}, rows)
        .padding(Edges::vertical, 6)
        .accessibilityIdentifier("FriendRequest-" + key);
}

View FriendRequestsScreen::body() {
    auto self = std::static_pointer_cast<FriendRequestsScreen>(shared_from_this());
    // Worked out again on each draw, so a request leaves this section as soon as the store's list
    // no longer counts it as pending.
    const auto pending = me::pendingRequests(store_->friendRequests.get());
    Children rows;
    if (pending.empty()) rows.push_back(Text("暂无新的好友申请").foregroundColor(ZunoTheme::textSecondary()).accessibilityIdentifier("FriendRequestsEmpty"));
    rows.push_back(ForEach(pending, [](const FriendRelationshipRequest& r) { return r.id; },
                           [self](const FriendRelationshipRequest& r) { return self->friendRequestRow(r); }));
    // The pending section is there even without requests, holding the empty text; the handled
    // section below is added only when it has rows.
    Children sections{Section(rows, Text("待处理"))};
    // An answered request stays in sight with how it ended, so an accept leaves a trace of whom.
    if (const auto handled = me::handledRequests(store_->friendRequests.get()); !handled.empty())
        sections.push_back(Section({ForEach(handled, [](const FriendRelationshipRequest& r) { return r.id; },
                                            [self](const FriendRelationshipRequest& r) {
                                                // Status 1 is set off with the accent colour; the
                                                // other outcomes use the secondary one.
                                                const View outcome = Text(me::requestOutcomeText(r.status))
                                                                         .font(Font::caption())
                                                                         .foregroundColor(r.status == 1 ? ZunoTheme::accent()
                                                                                                        : ZunoTheme::textSecondary());
                                                // Handled rows carry no buttons, so an answer cannot
                                                // be changed from here. Their identifier differs
                                                // from that of the pending rows, which tells the two
                                                // apart for the same request id.
                                                return VStack(StackOptions{.spacing = 6, .alignment = Alignment::leading},
                                                              {self->requestHeader(r), HStack({Spacer(), outcome})})
                                                    .padding(Edges::vertical, 6)
                                                    .accessibilityIdentifier("HandledFriendRequest-" + std::to_string(r.id));
                                            })},
                                   Text("已处理")));
    // The message of the last friend action is held by the store, not by this screen, and its
    // section is left out when there is none.
    if (const auto& message = store_->friendActionMessage.get())
        sections.push_back(Section({Text(*message).font(Font::caption()).foregroundColor(ZunoTheme::primary()).accessibilityIdentifier("FriendActionMessage")}));
    sections.push_back(me::errorSection(store_->lastError.get()));
    // The refresh is tied to the page being shown, while the timer just raises the counter and
    // fetches nothing.
    return me::onThemeBackground(List(sections))
        .navigationTitle("新的朋友")
        .task([self] { return me::detached(self->refresh()); })
        // The times say how long ago: they are drawn again while shown, each label on its own.
        .onTimer(options_.timeTick, [ticks = clockTicks_] { ticks->set(ticks->peek() + 1); })
        .accessibilityIdentifier("FriendRequestsScreen");
}

} // namespace zuno
