#include "app/Conversation/Bubbles/MessageBubbleView.hpp"
#include "app/Conversation/Chat/ChatMessageRows.hpp"
#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Chat/ChatScreenBackdrop.hpp"
#include "app/Conversation/Chat/ChatScreenRules.hpp"
#include "app/Conversation/Chat/ChatStoreSeams.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/ui/Clock.hpp"
#include "platform/ui/RowSource.hpp"

namespace zuno {

using namespace ui;

namespace {

void spawnListTask(Task<void> task) { spawnDetached(mainExecutor(), std::move(task), "[ChatMessageList]"); }

std::string anchor(std::int64_t messageID) { return ChatMessageRows::anchor(messageID); }

Task<void> highlightLater(std::weak_ptr<ChatScreen> weak, State<std::optional<std::int64_t>>* highlighted, std::int64_t id) {
    try {
        co_await ui::sleep(std::chrono::milliseconds(120));
    } catch (const std::exception&) {
        // Cut short, the highlight still lands.
    }
    if (weak.lock()) *highlighted = std::optional<std::int64_t>(id);
}

} // namespace

View ChatScreen::messageRow(const ChatMessageRows::Row& row) {
    const ChatMessage& message = row.message;
    const bool oldest = row.oldest;
    auto me = self();
    auto store = store_;
    const auto id = conversation_.id;
    const auto messageID = message.id;
    // One copy per row, shared by the row's actions.
    auto shown = message;
    shown.replyPreview = row.reply;
    auto m = std::make_shared<const ChatMessage>(std::move(shown));
    MessageBubbleActions actions{
        .retry = [store, messageID] { store->retry(messageID); },
        .deleteLocal = [store, messageID] { store->deleteLocalMessage(messageID); },
        .recall = [store, messageID, id] { spawnListTask(store->recallMessage(messageID, id)); },
        .requestEdit = [me, m] { me->requestEdit(*m); },
        .reply = [me, m] { me->reply(*m); },
        .forward = [me, m] { me->forwarding_ = std::optional<ChatMessage>(*m); },
        .favorite = [store, messageID] { store->toggleFavorite(messageID); },
        .addSticker = [store, m] { chatStore::addStickerFromMessage(*store, *m); },
        .openMedia = [me, m] { me->mediaPreview_ = std::optional<ChatMessage>(*m); },
    };
    const bool fromOther = message.owner == MessageOwner::other;
    return MessageBubbleView::make({*m, row.highlighted, std::move(actions), row.favorite, store_, row.writer})
        .onAppear([store, id, fromOther, oldest] {
            // Marks go by the newest visible message, whichever row brought them.
            if (fromOther) spawnListTask(store->markRead(id, store->maxVisibleSeqInConversation(id)));
            if (oldest) spawnListTask(store->fetchOlderHistory(id));
        });
}

void ChatScreen::scrollToReadingPlace() {
    // A chat opens where a person reads on: the first unread message, or the newest.
    if (auto at = chatScreen::openingScroll(store_->visibleRows(conversation_.id), conversation_.unreadCount))
        scroll_.scrollTo(anchor(at->messageID), at->atTop ? Alignment::top : Alignment::bottom);
}

View ChatScreen::messageList() {
    auto me = self();
    const auto& messages = store_->visibleRows(conversation_.id);
    const auto lastID = messages.empty() ? std::optional<std::int64_t>() : std::optional<std::int64_t>(messages.back()->id);
    auto proxy = scroll_;
    auto jump = jumpTarget_;
    std::weak_ptr<ChatScreen> weak = me;
    auto* highlighted = &highlightedMessageID_;
    // The rows near the viewport are drawn, as the list asks for them; a redraw draws again
    // only the rows whose message or marks changed.
    std::weak_ptr<ChatScreen> drawer = me;
    auto rows = std::make_shared<ChatMessageRows>(store_, conversation_.id, conversation_.kind, *highlightedMessageID_,
                                                  [drawer](const ChatMessageRows::Row& row) {
                                                      auto screen = drawer.lock();
                                                      return screen ? screen->messageRow(row) : EmptyView();
                                                  });
    return ScrollView(ScrollOptions{.showsIndicators = true}, {LazyVStack(StackOptions{.spacing = 8}, {Rows(std::move(rows))}).padding()})
        .scrollProxy(scroll_)
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .background(ZunoraFloatingBackground())
        .background(NativeVerticalBounceEnabler())
        .simultaneousTapGesture([me] {
            dismissChatKeyboard();
            me->composerPanel_ = std::nullopt;
        })
        .accessibilityIdentifier("ChatMessageList")
        .onAppear([weak, highlighted, jump] {
            if (jump) {
                spawnListTask(highlightLater(weak, highlighted, jump->highlightedMessageID));
                return;
            }
            auto screen = weak.lock();
            // The first time, the screen asked for its place as it was made.
            if (screen && !std::exchange(screen->openingScrollAsked_, false)) screen->scrollToReadingPlace();
        })
        // Only a new newest message moves the list; an older page arriving above keeps the rows
        // the user is reading where they are.
        .onChange(lastID,
                  [proxy](const std::optional<std::int64_t>& before, const std::optional<std::int64_t>& now) {
                      if (chatScreen::shouldFollowNewest(before, now))
                          proxy.scrollTo(anchor(*now), Alignment::bottom, Animation::standard());
                  })
        .onChange(*highlightedMessageID_, [proxy](const std::optional<std::int64_t>&, const std::optional<std::int64_t>& now) {
            if (now) proxy.scrollTo(anchor(*now), Alignment::center, Animation::easeInOut(0.3));
        });
}

} // namespace zuno
