#include <charconv>

#include "app/Conversation/Bubbles/MessageBubbleView.hpp"
#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Chat/ChatScreenBackdrop.hpp"
#include "app/Conversation/Chat/ChatScreenRules.hpp"
#include "app/Conversation/Chat/ChatStoreSeams.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/ui/Clock.hpp"
#include "platform/ui/KeptViews.hpp"

namespace zuno {

using namespace ui;

namespace {

void spawnOnMain(Task<void> task) { spawnDetached(mainExecutor(), std::move(task), "[ChatMessageList]"); }

std::string anchor(std::int64_t messageID) { return "msg-" + std::to_string(messageID); }

// What a message row is drawn from, read in place: the message, the reply it quotes, how it is
// marked and what its content views are handed.
struct MessageRowReading {
    const ChatMessage& message;
    const std::optional<std::string>& reply;
    bool highlighted, favorite, oldest;
    const void* client;
    std::optional<std::int64_t> user;
};

// The same, kept with the row: while a redraw reads the same, the row is not drawn again.
struct MessageRowInput {
    ChatMessage message;
    std::optional<std::string> reply;
    bool highlighted, favorite, oldest;
    const void* client;
    std::optional<std::int64_t> user;
    explicit MessageRowInput(const MessageRowReading& r)
        : message(r.message), reply(r.reply), highlighted(r.highlighted), favorite(r.favorite), oldest(r.oldest),
          client(r.client), user(r.user) {}
    bool operator==(const MessageRowInput&) const = default;
    bool operator==(const MessageRowReading& r) const {
        return highlighted == r.highlighted && favorite == r.favorite && oldest == r.oldest && client == r.client &&
               user == r.user && reply == r.reply && message == r.message;
    }
};

Task<void> highlightLater(std::weak_ptr<ChatScreen> weak, State<std::optional<std::int64_t>>* highlighted, std::int64_t id) {
    try {
        co_await ui::sleep(std::chrono::milliseconds(120));
    } catch (const std::exception&) {
        // Cut short, the highlight still lands.
    }
    if (weak.lock()) *highlighted = std::optional<std::int64_t>(id);
}

} // namespace

View ChatScreen::messageRow(const ChatMessage& message, bool oldest, const std::optional<std::string>& reply, bool highlighted,
                             bool favorite) {
    auto me = self();
    auto store = store_;
    const auto id = conversation_.id;
    const auto messageID = message.id;
    // One copy per row, shared by the row's actions.
    auto shown = message;
    shown.replyPreview = reply;
    auto m = std::make_shared<const ChatMessage>(std::move(shown));
    MessageBubbleActions actions{
        .retry = [store, messageID] { store->retry(messageID); },
        .deleteLocal = [store, messageID] { store->deleteLocalMessage(messageID); },
        .recall = [store, messageID, id] { spawnOnMain(store->recallMessage(messageID, id)); },
        .requestEdit = [me, m] { me->requestEdit(*m); },
        .reply = [me, m] { me->reply(*m); },
        .forward = [me, m] { me->forwarding_ = std::optional<ChatMessage>(*m); },
        .favorite = [store, messageID] { store->toggleFavorite(messageID); },
        .addSticker = [store, m] { chatStore::addStickerFromMessage(*store, *m); },
        .openMedia = [me, m] { me->mediaPreview_ = std::optional<ChatMessage>(*m); },
    };
    const bool fromOther = message.owner == MessageOwner::other;
    return MessageBubbleView::make({*m, highlighted, std::move(actions), favorite, store_})
        .onAppear([store, id, fromOther, oldest] {
            // Marks go by the newest visible message, whichever row brought them.
            if (fromOther) spawnOnMain(store->markRead(id, store->maxVisibleSeqInConversation(id)));
            if (oldest) spawnOnMain(store->fetchOlderHistory(id));
        });
}

View ChatScreen::keptMessageRow(const ChatMessage& message, bool oldest) {
    std::optional<std::string> reply = message.replyPreview;
    if (!reply && message.replyToMessageID) reply = store_->replyPreview(message);
    const bool highlighted = highlightedMessageID_->has_value() && **highlightedMessageID_ == message.id;
    const MessageRowReading reading{message, reply, highlighted, store_->isFavorite(message.id), oldest,
                                    store_->zunoClient().get(), store_->currentUserID()};
    char key[24];
    const auto end = std::to_chars(key, key + sizeof key, message.id).ptr;
    return Kept<MessageRowInput>(std::string_view(key, static_cast<std::size_t>(end - key)), reading,
                                 [&] { return messageRow(message, oldest, reply, reading.highlighted, reading.favorite); });
}

View ChatScreen::messageList() {
    auto me = self();
    const auto messages = store_->visibleMessageRows(conversation_.id);
    const auto lastID = messages.empty() ? std::optional<std::int64_t>() : std::optional<std::int64_t>(messages.back()->id);
    auto proxy = scroll_;
    auto jump = jumpTarget_;
    std::weak_ptr<ChatScreen> weak = me;
    auto* highlighted = &highlightedMessageID_;
    return ScrollView(ScrollOptions{.showsIndicators = true},
                      {LazyVStack(StackOptions{.spacing = 8},
                                  {ForEach(messages, [](const ChatMessage* m) { return anchor(m->id); },
                                           [&](const ChatMessage* m) { return keptMessageRow(*m, m == messages.front()); })})
                           .padding()})
        .scrollProxy(scroll_)
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .background(ZunoraFloatingBackground())
        .background(NativeVerticalBounceEnabler())
        .simultaneousTapGesture([me] {
            dismissChatKeyboard();
            me->composerPanel_ = std::nullopt;
        })
        .accessibilityIdentifier("ChatMessageList")
        .onAppear([weak, highlighted, jump, proxy, store = store_, id = conversation_.id, unread = conversation_.unreadCount] {
            if (jump) {
                spawnOnMain(highlightLater(weak, highlighted, jump->highlightedMessageID));
                return;
            }
            // A chat opens where a person reads on: the first unread message, or the newest.
            if (auto at = chatScreen::openingScroll(store->visibleMessages(id), unread))
                proxy.scrollTo(anchor(at->messageID), at->atTop ? Alignment::top : Alignment::bottom);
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
