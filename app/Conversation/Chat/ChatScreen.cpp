/*
 * Builds a conversation's screen and wires it to the store. Creating the component opens the
 * conversation and asks for the first scroll; after that each drawing picks either the notice list
 * or the chat, a column of header, banner, messages, bars, tray and composer. Buttons and composer
 * callbacks do not open anything themselves: they set a state field, and the bar, sheet, cover or
 * picker bound to that field follows. Closing works the same way backwards, by writing nullopt to
 * the field.
 */
#include "app/Conversation/Chat/ChatScreen.hpp"

#include <algorithm>

#include "app/App/ContactsViews.hpp"
#include "app/Conversation/Bubbles/FullscreenMediaPreview.hpp"
#include "app/Conversation/Chat/ChatComposerConnectionHint.hpp"
#include "app/Conversation/Chat/ChatPreviewBars.hpp"
#include "app/Conversation/Chat/ChatScreenBackdrop.hpp"
#include "app/Conversation/Chat/ChatScreenRules.hpp"
#include "app/Conversation/Chat/ChatStoreSeams.hpp"
#include "app/Conversation/Chat/ChatTopBar.hpp"
#include "app/Conversation/Chat/SystemNoticeList.hpp"
#include "app/Conversation/Composer/ChatComposerSection.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ChatConnectionBanner.hpp"
#include "app/Conversation/LocalFlows/SystemCameraPicker.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/ui/Region.hpp"

namespace zuno {

using namespace ui;

View ChatScreen::make(ConversationSummary conversation, std::shared_ptr<ConversationStore> store,
                      std::optional<MessageJumpTarget> jumpTarget) {
    // The id alone makes the key, such as "chat-42". A summary with a new title or unread count
    // therefore keeps the same screen with its draft, while another conversation gets a new one.
    const auto key = "chat-" + std::to_string(conversation.id);
    return child<ChatScreen>([conversation, store, jumpTarget] { return std::make_shared<ChatScreen>(conversation, store, jumpTarget); })
        .id(key);
}

// The lambdas given to header_ and connection_ read conversation_ and store_, so those two must
// stay declared before them in the class. The initializers also use store_, not the parameter
// store, which has been moved from by then.
ChatScreen::ChatScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store,
                       std::optional<MessageJumpTarget> jumpTarget)
    : conversation_(std::move(conversation)), store_(std::move(store)), jumpTarget_(std::move(jumpTarget)),
      header_(*store_,
              [this] {
                  // headerRow blanks the preview, unread count and time, so a new message that
                  // changes only those gives an equal pair and the header has nothing new to show.
                  return std::pair{chatScreen::headerRow(currentConversation()), store_->sealsConversation(conversation_.id)};
              }),
      connection_(*store_, [this] { return std::pair{store_->connectionState(), store_->syncSummary().pendingOutgoingCount}; }) {
    // The chat's stored messages are read in as it opens, and it is drawn first where the
    // person reads on.
    store_->openConversation(conversation_.id);
    // This comes after openConversation because the reading place is worked out from loaded
    // messages. A jump target names a place of its own, and the system conversation builds no
    // message list to scroll.
    if (!jumpTarget_ && conversation_.kind != ConversationKind::system) {
        scrollToReadingPlace();
        openingScrollAsked_ = true;
    }
}

// Returns a copy, so a caller can hold it while the store rewrites its rows. The summary from
// opening is used when the store has no row for this id.
ConversationSummary ChatScreen::currentConversation() const {
    const auto* row = store_->conversation(conversation_.id);
    return row ? *row : conversation_;
}

void ChatScreen::leave() {
    dismissChatKeyboard();
    dismiss();
}

// The screen has no error field of its own: a picked photo or video that cannot be read is noted
// in the store as a connection failure.
void ChatScreen::report(const std::string& failure) { store_->noteConnectionFailure(failure); }

View ChatScreen::body() {
    // The body is chosen once, by the conversation the screen was opened with.
    return conversation_.kind == ConversationKind::system ? systemNoticeBody() : chatBody();
}

// Unlike the chat, this body has no composer, no sheets and no history fetch. It lists what the
// store already holds, and appearing marks the conversation read.
View ChatScreen::systemNoticeBody() {
    auto me = self();
    auto store = store_;
    const auto id = conversation_.id;
    return VStack(StackOptions{.spacing = 0},
                  {ChatTopBar{currentConversation(), [me] { me->leave(); }}.body(),
                   SystemNoticeList::make(store_->visibleMessages(id), currentConversation(), store_->now())})
        .accessibilityIdentifier("SystemNoticeScreen")
        .navigationBarHidden()
        .tabBarHidden()
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .background(NativeInteractivePopEnabler())
        .onAppear([store, id] { store->markConversationRead(id); });
}

// The order of the push_back calls is the order on the screen from top to bottom. The header and
// the message list carry fixed ids, so they stay the same regions while the banner, bars and tray
// come and go around them.
View ChatScreen::chatBody() {
    auto me = self();
    auto store = store_;
    const auto id = conversation_.id;
    const auto& [state, pending] = *connection_;
    // The banner and the hint above the composer share this closure, so both start the same
    // reconnect.
    auto retry = [store] { spawnDetached(mainExecutor(), store->retryConnection(), "[ChatScreen]"); };

    // The header and the messages read what they show for themselves: a new message draws its
    // row in the list, not the header, bars and composer around it.
    std::weak_ptr<ChatScreen> weak = me;
    // Each region locks the weak pointer when it draws. A region that outlives the screen draws an
    // empty view and does not keep the screen alive.
    Children regions{Region([weak] {
                         auto screen = weak.lock();
                         return screen ? screen->header() : EmptyView();
                     }).id("ChatHeaderRegion")};
    if (state.isVisibleBanner())
        regions.push_back(ChatConnectionBanner{state, pending, retry}
                              .body()
                              .padding(Edges::horizontal, 12)
                              .padding(Edges::vertical, 8)
                              .background(ColorView(ZunoTheme::background().opacity(0.96)).ignoresSafeArea())
                              .transition(Transition::move(Transition::Edge::top).combined(Transition::fade())));
    regions.push_back(Region([weak] {
                          auto screen = weak.lock();
                          return screen ? screen->messageList() : EmptyView();
                      }).id("ChatMessagesRegion"));
    if (auto reply = *replyingTo_)
        regions.push_back(ReplyPreviewBar{*reply, [me] {
                                              dismissChatKeyboard();
                                              // Only the quoted message is dropped. The draft
                                              // stays, so the typed text can still go out as an
                                              // ordinary message.
                                              me->replyingTo_ = std::nullopt;
                                          }}
                              .body());
    if (auto edit = *editing_)
        regions.push_back(EditPreviewBar{*edit, [me] {
                                             // The draft goes too, because requestEdit filled it
                                             // with the message's old text. Left in place, that
                                             // text would go out as a new message on the next
                                             // send.
                                             me->draft_ = std::string();
                                             me->editing_ = std::nullopt;
                                         }}
                              .body());
    if (!pendingPickedMedia_->empty()) regions.push_back(pendingTray());
    // A group the user left takes no more messages from them: the server would refuse each one.
    if (store_->leftGroupIDs().contains(id)) {
        regions.push_back(Text("你已退出群聊，无法再发送消息")
                              .font(Font::footnote())
                              .foregroundColor(ZunoTheme::textSecondary())
                              .frame(FrameSpec{.maxWidth = infinity})
                              .padding(Edges::vertical, 14)
                              .background(ColorView(ZunoTheme::background().opacity(0.96)).ignoresSafeArea())
                              .accessibilityIdentifier("ChatLeftGroupNotice"));
    } else {
        // The hint does not block the composer. Text sent in this state still goes to the store,
        // which queues it.
        if (!state.allowsImmediateSend()) regions.push_back(ChatComposerConnectionHint{state, pending, retry}.body());
        // The draft and the panel are passed as bindings because both sides write them: the
        // composer as the person types, and this screen when sendDraft empties the draft or
        // requestEdit fills it.
        regions.push_back(ChatComposerSection::make({
            .store = store_,
            .conversationID = id,
            .draft = draft_.binding(),
            .panel = composerPanel_.binding(),
            .send = [me] { me->sendDraft(); },
            .openMoreAction = [me](MoreAction action) { me->openMoreAction(action); },
        }));
    }
    return withPresentations(
        VStack(StackOptions{.spacing = 0}, std::move(regions)).frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity}));
}

// The row comes from headerRow, so its preview, unread count and last message time are blank here.
// To show one of them in the header, first stop clearing it there.
View ChatScreen::header() {
    auto me = self();
    const auto& [row, sealed] = *header_;
    // The info button sits in the top bar's clear square.
    View info = ChatInfoButton{row, [me] {
                                   dismissChatKeyboard();
                                   me->activeModal_ = std::optional<ChatModal>(ChatModal::info());
                               }}
                    .body();
    return ChatTopBar{row, [me] { me->leave(); }, info, sealed}.body();
}

// Each cover, sheet and picker is bound to one state field. The id function beside an item tells
// one item from the next, so a different message or flow counts as a new presentation. Calls have
// their own full-screen field, apart from the flows that open as a sheet.
View ChatScreen::withPresentations(View stack) {
    auto me = self();
    auto store = store_;
    const auto id = conversation_.id;
    const auto conversation = conversation_;
    return stack
        .fullScreenCover(activeCallFlow_.binding(), [](const ChatLocalFlow& f) { return f.id(); },
                         [me](const ChatLocalFlow& f) { return me->localFlowSheet(f, [me] { me->activeCallFlow_ = std::nullopt; }); })
        .fullScreenCover(mediaPreview_.binding(), [](const ChatMessage& m) { return std::to_string(m.id); },
                         [me, store, id](const ChatMessage& m) {
                             // The pages are collected when the cover's content is built, from the
                             // messages visible then. With a text 5, a photo 6 and an album 8, the
                             // list holds 6 and 8 in that order; the chosen message is passed
                             // separately as the starting one.
                             std::vector<ChatMessage> media;
                             for (auto& row : store->visibleMessages(id))
                                 if (row.kind == MessageKind::photo || row.kind == MessageKind::photoAlbum) media.push_back(std::move(row));
                             return FullscreenMediaPreview::make({m, std::move(media), store, [me] { me->mediaPreview_ = std::nullopt; }});
                         })
        .accessibilityIdentifier("ChatScreen")
        .navigationBarHidden()
        .tabBarHidden()
        .background(ZunoraFloatingBackground().ignoresSafeArea())
        .background(NativeInteractivePopEnabler())
        .task([store, id]() -> Task<void> { co_await store->fetchHistory(id); })
        .onAppear([store, id] { store->markConversationRead(id); })
        .sheet(forwarding_.binding(), [](const ChatMessage& m) { return std::to_string(m.id); },
               [me](const ChatMessage& m) { return me->forwardSheet(m); })
        .sheet(activeModal_.binding(), [](const ChatModal& m) { return m.id(); },
               [me](const ChatModal& m) {
                   // localFlowSheet is told how to close because it serves two fields. Here
                   // closing must clear activeModal_, while in the call cover it must clear
                   // activeCallFlow_.
                   if (auto flow = std::get_if<ChatModal::LocalFlow>(&m.value))
                       return me->localFlowSheet(flow->flow, [me] { me->activeModal_ = std::nullopt; });
                   return me->infoSheet();
               })
        .platformPiece(SystemCameraPicker::pieceName, showChatSystemCamera_.binding(),
                       {{"mode", SystemCameraPicker::modeOption(SystemCameraPicker::Mode::photo)}},
                       [me](const std::vector<std::string>& capture) {
                           // A capture is made of exactly two strings, and any other count is
                           // ignored. The result then takes the same path as other picked media,
                           // so a photo waits in the tray rather than being sent at once.
                           if (capture.size() != 2) return;
                           me->sendPickedMedia({SystemCameraPicker::pickedMedia(capture[0], capture[1])});
                       })
        .platformPiece("photoPicker", showChatPhotoPicker_.binding(), {{"filter", "imagesAndVideos"}, {"maxSelectionCount", "9"}},
                       [me](const std::vector<std::string>& items) {
                           // The coroutine takes the list by value, since it goes on running after
                           // this callback and its argument are gone.
                           if (!items.empty()) spawnDetached(mainExecutor(), me->loadPickedItems(items), "[ChatScreen]");
                       })
        .platformPiece("fileImporter", showDocumentPicker_.binding(), {{"contentTypes", "data"}, {"allowsMultipleSelection", "false"}},
                       [store, id](const std::vector<std::string>& files) {
                           // Multiple selection is off, so the first path is the whole choice. An
                           // empty list sends nothing, and a document skips the tray and goes out
                           // straight away.
                           if (files.empty()) return;
                           spawnDetached(mainExecutor(), chatStore::sendDocument(*store, id, std::filesystem::path(files.front())),
                                         "[ChatScreen]");
                       });
}

} // namespace zuno
