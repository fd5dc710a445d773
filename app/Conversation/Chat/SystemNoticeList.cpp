/*
 * Shows the system conversation as scrolling notice cards and opens one notice at a time in a
 * sheet. The list component owns the messages, the summary, the reference time and the notice
 * being shown in detail; cards and the detail view are values built afresh from a message. A tap
 * on a card's button stores that notice in detailMessage_, whose binding presents the sheet, and
 * the close button empties it again. Wording and symbols come from the systemNotice rules, applied
 * to the message's preview text.
 */
#include "app/Conversation/Chat/SystemNoticeList.hpp"

#include "app/Conversation/Chat/ChatScreenBackdrop.hpp"
#include "app/Conversation/Chat/SystemNoticeRules.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// The title and the action are derived from the text on each call rather than stored, so they
// cannot drift from the message. The icon and time, by contrast, are handed in by the list.
std::string SystemNoticeCard::title() const { return systemNotice::title(message.previewText()); }
bool SystemNoticeCard::showsAction() const { return systemNotice::showsAction(message.previewText()); }

// The parts are gathered in a list first because the last two, the divider and the button, are
// present only for some notices.
View SystemNoticeCard::body() const {
    const std::string text = message.previewText();
    Children parts{HStack(
        StackOptions{.spacing = 10, .alignment = Alignment::top},
        {SystemImage(icon)
             .font(Font::system(18, "semibold"))
             .foregroundColor(ZunoTheme::onPrimary())
             .frame(34, 34)
             .background(ShapeSpec::rounded(8, true), ZunoTheme::primary()),
         VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                {HStack(StackOptions{.alignment = Alignment::firstTextBaseline},
                        {Text(title()).font(Font::system(16, "semibold")).foregroundColor(ZunoTheme::textPrimary()).lineLimit(1),
                         Spacer(8), Text(timeText).font(Font::system(12)).foregroundColor(ZunoTheme::textSecondary())}),
                 Text(text).font(Font::system(14)).foregroundColor(ZunoTheme::textSecondary()).lineSpacing(2).fixedSize(false, true)})})};
    // A notice mentioning "账号" gets the divider and the detail button; one that only says "好友"
    // ends after its text, leaving no way to open its detail from the card.
    if (showsAction()) {
        parts.push_back(Rectangle().fill(ZunoTheme::separator().opacity(0.65)).frame(FrameSpec{.height = 1, .maxWidth = infinity}));
        parts.push_back(Button(HStack({Text("查看详情").font(Font::system(14, "medium")).foregroundColor(ZunoTheme::textPrimary()),
                                       Spacer(),
                                       SystemImage("chevron.right").font(Font::system(13, "semibold")).foregroundColor(ZunoTheme::textSecondary())}),
                               openDetail)
                            .buttonStyle("plain")
                            .accessibilityIdentifier("SystemNoticeDetailButton-" + std::to_string(message.id)));
    }
    // The message id goes into the identifiers of both the card and its button, so one card can be
    // told from its neighbours.
    return VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading}, std::move(parts))
        .padding(14)
        .background(ShapeSpec::rounded(8, true), ZunoTheme::panel().opacity(0.94))
        .overlay(RoundedRectangle(8, true).stroke(ZunoTheme::separator().opacity(0.65), 1))
        .accessibilityIdentifier("SystemNoticeCard-" + std::to_string(message.id));
}

// The detail view works out its own icon from the message, through the same rule the list uses for
// the card, so the two show the same symbol.
std::string SystemNoticeDetailView::icon() const { return systemNotice::icon(message.previewText()); }
std::string SystemNoticeDetailView::title() const { return systemNotice::title(message.previewText()); }
std::string SystemNoticeDetailView::suggestion() const { return systemNotice::suggestion(); }

// The first section repeats the notice in full, with no line limit on its text; the second holds
// the advice, which is the same for each notice because suggestion() takes no input.
View SystemNoticeDetailView::body() const {
    const Color rowBackground = ZunoTheme::panel().opacity(0.96);
    return List({Section({VStack(StackOptions{.spacing = 12, .alignment = Alignment::leading},
                                 {HStack(StackOptions{.spacing = 10},
                                         {SystemImage(icon())
                                              .font(Font::system(20, "semibold"))
                                              .foregroundColor(ZunoTheme::onPrimary())
                                              .frame(40, 40)
                                              .background(ShapeSpec::rounded(10, true), ZunoTheme::primary()),
                                          VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                                                 {Text(title()).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                                                  Text("系统消息").font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())})}),
                                  Text(message.previewText()).font(Font::system(15)).foregroundColor(ZunoTheme::textPrimary()).lineSpacing(3)})
                              .padding(Edges::vertical, 6)
                              .listRowBackground(rowBackground)}),
                 Section({Text(suggestion()).font(Font::system(14)).foregroundColor(ZunoTheme::textSecondary()).listRowBackground(rowBackground)},
                         Text("处理建议"))})
        .scrollContentBackgroundHidden()
        .background(ZunoraFloatingBackground().ignoresSafeArea())
        .navigationTitle("通知详情")
        .accessibilityIdentifier("SystemNoticeDetail");
}

// The factory creates the component and the second function brings an existing one up to date.
// Both are needed: without configure, a component that is kept would go on showing the messages it
// was created with.
View SystemNoticeList::make(std::vector<ChatMessage> messages, ConversationSummary summary, Date now) {
    return child<SystemNoticeList>([messages, summary, now] { return std::make_shared<SystemNoticeList>(messages, summary, now); },
                                   [messages, summary, now](SystemNoticeList& v) { v.configure(messages, summary, now); });
}

SystemNoticeList::SystemNoticeList(std::vector<ChatMessage> messages, ConversationSummary summary, Date now)
    : messages_(std::move(messages)), summary_(std::move(summary)), now_(now) {}

// detailMessage_ is deliberately untouched here: new messages arriving do not close or change an
// open detail, which shows its own copy of the notice.
void SystemNoticeList::configure(std::vector<ChatMessage> messages, ConversationSummary summary, Date now) {
    messages_ = std::move(messages);
    summary_ = std::move(summary);
    now_ = now;
}

std::string SystemNoticeList::icon(std::string_view text) { return systemNotice::icon(text); }

// The result is never empty, so the screen always has at least one card.
std::vector<ChatMessage> SystemNoticeList::notices() const {
    if (!messages_.empty()) return messages_;
    return {ChatMessage{.id = ConversationStore::welcomeMessageID,
                        .conversationID = ConversationStore::systemConversationID,
                        .kind = MessageKind::system,
                        .owner = MessageOwner::other,
                        .status = MessageStatus::sent,
                        .text = summary_.preview,
                        .sentAt = summary_.lastMessageAt}};
}

View SystemNoticeList::body() {
    // shared_from_this needs the component to be owned by a shared_ptr, as make() arranges. The
    // closures below capture this pointer and so keep the component alive as long as they exist.
    auto self = std::static_pointer_cast<SystemNoticeList>(shared_from_this());
    Children cards;
    for (const auto& notice : notices()) {
        // The callback captures the notice by value, since the vector returned by notices() is
        // gone once the loop ends. Time labels are measured against now_, so they change only when
        // configure passes a new time.
        cards.push_back(SystemNoticeCard{notice, systemNotice::timeText(notice.sentAt, now_), icon(notice.previewText()),
                                         [self, notice] { self->detailMessage_ = std::optional<ChatMessage>(notice); }}
                            .body()
                            .id(std::to_string(notice.id)));
    }
    return ScrollView({LazyVStack(StackOptions{.spacing = 10}, std::move(cards)).padding(EdgeInsets{12, 12, 28, 12})})
        .background(ZunoraFloatingBackground())
        .sheet(detailMessage_.binding(), [](const ChatMessage& m) { return std::to_string(m.id); },
               [self](const ChatMessage& m) {
                   // The sheet's content is wrapped in its own navigation stack, which gives the
                   // detail's title and close button a bar to sit in.
                   return NavigationStack(SystemNoticeDetailView{m}.body().toolbarItem(
                       "cancellationAction",
                       Button("关闭", [self] { self->detailMessage_ = std::nullopt; }).accessibilityIdentifier("SystemNoticeDetailClose")));
               })
        .accessibilityIdentifier("SystemNoticeList");
}

} // namespace zuno
