/*
 * Builds the scrolling list of conversations, the actions of its rows and the question asked
 * before a delete. conversationList() puts the optional entries around the conversation rows,
 * which are drawn on demand through conversationRow(). The rules in conversationList decide which
 * actions a row offers, and rowActionButton() turns each into a button that acts on the store.
 * Delete is the exception: it only fills pendingConversationDelete_, and deleteConfirmation()
 * shows the alert and does the removal.
 */
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ChatConnectionBanner.hpp"
#include "app/Conversation/List/ConversationEmptyActions.hpp"
#include "app/Conversation/List/ConversationListRules.hpp"
#include "app/Conversation/List/ConversationListView.hpp"
#include "app/Conversation/List/ConversationRows.hpp"
#include "app/Conversation/List/ConversationRow.hpp"
#include "app/Conversation/List/ConversationRowParts.hpp"
#include "app/Conversation/List/MiniProgramPullShelf.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/RowSource.hpp"

namespace zuno {

using namespace ui;

// The store gives the current state and graceTimer() sets the flag, so a slow first connection
// shows up once the grace period has passed. The top bar's pill and the banner row both ask here
// and therefore agree.
bool ConversationListView::shouldShowConnectionStatus() const {
    return conversationList::shouldShowConnectionStatus(store_->connectionState(), *initialConnectionGraceElapsed_);
}

// Makes one action button for a swipe or a menu. The handlers hold the conversation's id and the
// store, not the row, so they act on the conversation as it is when tapped.
View ConversationListView::rowActionButton(std::int64_t id, int kind, const std::string& label, const std::string& symbol,
                                           bool swipe) {
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    using K = conversationList::RowActionKind;
    // kind must be the number of a RowActionKind; another value would match no case and leave the
    // button without an action.
    const auto k = static_cast<K>(kind);
    auto store = store_;
    std::function<void()> run;
    std::optional<Color> tint;
    switch (k) {
    case K::pin:
        run = [store, id] { store->togglePin(id); };
        tint = ZunoTheme::primary();
        break;
    case K::markRead:
        run = [store, id] { store->markConversationRead(id); };
        tint = ZunoTheme::accent();
        break;
    case K::mute:
        run = [store, id] { store->toggleMute(id); };
        tint = ZunoTheme::warning();
        break;
    case K::remove:
        // Nothing is removed before the confirmation, which names the conversation as it is then.
        run = [self, store, id] {
            // The lookup happens at the tap: a conversation that has gone by then gives null and
            // no question is asked. The row is copied because the pointer refers to the store's
            // own data, which can change while the alert is open.
            if (const ConversationSummary* c = store->conversation(id))
                self->pendingConversationDelete_ = std::optional<ConversationSummary>(*c);
        };
        break;
    }
    // A delete sets no tint above; its destructive role marks it instead.
    View b = Button(label, symbol, run, k == K::remove ? ButtonRole::destructive : ButtonRole::none);
    // Menu items take no colour of their own.
    if (swipe && tint) b = b.tint(*tint);
    return b;
}

// Draws one row: a button that opens the chat, with swipe actions on both edges and a context
// menu. c is a reference held for this call, so the handlers keep its id instead.
View ConversationListView::conversationRow(const ConversationSummary& c, Date now, ConversationRowParts& parts) {
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    const auto id = c.id;
    using Actions = ConversationRowParts::Actions;
    // The three places share this builder and differ in their list of actions and in whether the
    // buttons are tinted. which also tells parts which of the three sets is being asked for.
    auto buttons = [&](Actions which, const std::vector<conversationList::RowAction>& actions) {
        const bool swipe = which != Actions::menu;
        return parts.actions(which, actions, [&](const conversationList::RowAction& a) {
            return rowActionButton(id, static_cast<int>(a.kind), a.label, a.symbol, swipe);
        });
    };
    // The same now goes to each row of one drawing, so their time labels are measured from one
    // moment.
    return Button(ConversationRow{c, now}.body(&parts), [self, id] { self->push(id); })
        .buttonStyle("plain")
        .listRowBackground(Color::clear())
        .listRowSeparatorHidden()
        .listRowInsets(EdgeInsets{5, 14, 5, 14})
        .swipeActions(Edge::leading, true, buttons(Actions::leadingSwipe, conversationList::leadingSwipeActions(c)))
        .swipeActions(Edge::trailing, false, buttons(Actions::trailingSwipe, conversationList::trailingSwipeActions(c)))
        .contextMenu(buttons(Actions::menu, conversationList::contextMenuActions(c)))
        .accessibilityIdentifier("ConversationRow-" + std::to_string(id));
}

// Puts the rows together from top to bottom: connection banner, mini-program shelf, search entry,
// conversations, and the card for an empty list. Only the conversations are there in every case.
View ConversationListView::conversationList() {
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    Children rows;
    // The banner's retry starts a detached refresh; if an older one is still running, the new one
    // waits for it before it fills the store.
    if (shouldShowConnectionStatus())
        rows.push_back(ChatConnectionBanner{store_->connectionState(), store_->syncSummary().pendingOutgoingCount,
                                            [self] { self->spawnRefresh("banner retry"); }}
                           .body()
                           .listRowBackground(Color::clear())
                           .listRowSeparatorHidden()
                           .listRowInsets(EdgeInsets{8, 14, 4, 14}));
    // The flag is raised by the pull to refresh below, so the shelf slides in with the first pull.
    if (*showsMiniProgramShelf_)
        rows.push_back(MiniProgramPullShelf{}
                           .body()
                           .listRowBackground(Color::clear())
                           .listRowSeparatorHidden()
                           .listRowInsets(EdgeInsets{8, 14, 8, 14})
                           .transition(Transition::fade().combined(Transition::move(Transition::Edge::top))));
    // The search bar opens by pulling the list down; this entry shows that there is one and
    // opens it with a tap, for a person with a mouse.
    if (!*showsSearch_)
        rows.push_back(Button(Label("搜索", "magnifyingglass")
                                  .font(Font::callout())
                                  .foregroundColor(ZunoTheme::textSecondary())
                                  .frame(FrameSpec{.maxWidth = infinity})
                                  .padding(Edges::vertical, 8)
                                  .background(ShapeSpec::rounded(10, true), ZunoTheme::panel().opacity(0.92)),
                              [self] { self->openSearch(); })
                           .buttonStyle("plain")
                           .listRowBackground(Color::clear())
                           .listRowSeparatorHidden()
                           .listRowInsets(EdgeInsets{8, 14, 4, 14})
                           .accessibilityIdentifier("ConversationSearchEntry"));
    // The rows near the viewport are drawn as the list asks for them; a redraw draws again only
    // those whose conversation or time label changed.
    std::weak_ptr<ConversationListView> drawer = self;
    // The row source holds the list weakly, since the list's own view tree holds the source.
    // Should the list be gone when a row is asked for, the row is drawn empty.
    rows.push_back(Rows(std::make_shared<ConversationRows>(order_, store_, store_->now(),
                                                           [drawer](const ConversationSummary& row, Date now, ConversationRowParts& parts) {
                                                               auto list = drawer.lock();
                                                               return list ? list->conversationRow(row, now, parts) : EmptyView();
                                                           },
                                                           timeLabelTicks_)));
    // The card follows the conversation rows, so the system conversation stays visible above it.
    if (store_->hasOnlySystemConversation())
        // Wrapped, so the row's insets pad around the card rather than inside its panel.
        rows.push_back(VStack({ConversationEmptyActions{[self](NewChatFlow f) { self->open(f); }}.body()})
                           .listRowBackground(Color::clear())
                           .listRowSeparatorHidden()
                           .listRowInsets(EdgeInsets{8, 14, 12, 14}));

    DragGesture pullDown;
    // Two thresholds apply: 30 points make the movement a drag, and dragOpensSearch() wants more
    // than 60 when it ends. A pull that ends at 45 is a drag but opens nothing; one that ends at
    // 61 opens the search.
    pullDown.minimumDistance = 30;
    pullDown.onEnded = [self](const DragValue& v) {
        // The flag is read when the drag ends, not when the list was built, so a bar opened in the
        // meantime is not opened again.
        if (!conversationList::dragOpensSearch(v.translationY, *self->showsSearch_)) return;
        self->openSearch();
    };
    return List(std::move(rows))
        .listStyle("plain")
        .scrollContentBackgroundHidden()
        .refreshable([self]() -> Task<void> {
            // The shelf is shown before the wait, so it is there while the refresh is still
            // running. Awaiting the refresh, rather than spawning it, ties the pull's task to the
            // refresh's real end.
            withAnimation(Animation::spring(0.34, 0.86), [&] { self->showsMiniProgramShelf_ = true; });
            co_await self->refreshConversations("pull refresh");
        })
        .simultaneousGesture(pullDown)
        // The times say how long ago: the rows whose label moved on are drawn again.
        .onTimer(options_.timeLabelTick, [ticks = timeLabelTicks_] { ticks->set(ticks->peek() + 1); })
        .accessibilityIdentifier("ConversationList");
}

// Wraps content in the delete alert, which is up while pendingConversationDelete_ holds a
// conversation. body() applies it to the whole navigation stack.
View ConversationListView::deleteConfirmation(const View& content) {
    auto self = std::static_pointer_cast<ConversationListView>(shared_from_this());
    auto store = store_;
    // The message is built with each drawing, also when nothing is pending;
    // deleteConfirmationMessage() therefore accepts an empty optional and falls back to 这条会话.
    return content.alert("删除会话？", isPresent(pendingConversationDelete_.binding()),
                         {Button("取消", [] {}, ButtonRole::cancel),
                          Button("删除",
                                 [self, store] {
                                     // The id comes from the copy made when delete was tapped, so
                                     // the conversation removed is the one the alert named.
                                     if (auto pending = *self->pendingConversationDelete_)
                                         store->removeConversation(pending->id);
                                     // Emptying the state takes the alert's condition away and
                                     // leaves it ready for the next delete.
                                     self->pendingConversationDelete_ = std::nullopt;
                                 },
                                 ButtonRole::destructive)},
                         conversationList::deleteConfirmationMessage(*pendingConversationDelete_));
}

} // namespace zuno
