/*
 * Keeps a set of ticked conversation ids and turns it into an ordered list of chats when the user
 * sends. Rows call toggle, which replaces the set; the marks, the title's count and the send
 * button's enabled state are all derived from it in body. update swaps the message and the
 * candidates under an open sheet, leaving the ticks and both callbacks alone. Sending and closing
 * are left to the callbacks.
 */
#include "app/Conversation/Info/ForwardSheet.hpp"

#include "app/Conversation/ConversationKind.hpp"
#include "app/Conversation/Info/ConversationInfoRules.hpp"
#include "app/Conversation/List/ContactAvatar.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

ForwardSheet::ForwardSheet(ChatMessage message, std::vector<ConversationSummary> conversations,
                           std::function<void(std::vector<ConversationSummary>)> forward, std::function<void()> dismiss)
    : message_(std::move(message)), conversations_(std::move(conversations)), forward_(std::move(forward)), dismiss_(std::move(dismiss)) {}

// Selection is held by id and not by position, so a reordered list keeps its ticks on the same
// chats. An id that drops out of the list stays ticked, and its mark is back if a later list has
// it again.
void ForwardSheet::update(ChatMessage message, std::vector<ConversationSummary> conversations) {
    message_ = std::move(message);
    conversations_ = std::move(conversations);
}

std::vector<ConversationSummary> ForwardSheet::selectedConversations() const {
    return convinfo::selectedInListOrder(conversations_, *selectedConversationIDs_);
}

void ForwardSheet::toggle(std::int64_t conversationID) {
    // Works on a copy and assigns it back, so the state sees one complete new value instead of a
    // set changed behind it.
    auto set = *selectedConversationIDs_;
    // erase returns how many ids it removed, and 0 means the chat wasn't ticked yet. From {4},
    // toggling 4 gives {} and toggling 9 gives {4, 9}.
    if (!set.erase(conversationID)) set.insert(conversationID);
    selectedConversationIDs_ = std::move(set);
}

View ForwardSheet::body() {
    // The button closures share ownership of the sheet, so it is still there when one of them
    // runs. This needs the sheet itself to be held by a shared_ptr; otherwise shared_from_this
    // throws.
    auto self = std::static_pointer_cast<ForwardSheet>(shared_from_this());
    const auto& selected = *selectedConversationIDs_;
    auto rows = ForEach(conversations_, [](const ConversationSummary& c) { return c.id; }, [self, &selected](const ConversationSummary& c) {
        const bool on = selected.contains(c.id);
        // Copied out of the row for the tap closure, which runs after the reference `c` has gone.
        const auto id = c.id;
        return Button(HStack(StackOptions{.spacing = 12},
                             {ContactAvatar{c.title, c.isGroup, ""}.body(),
                              VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                                     {Text(c.title).foregroundColor(ZunoTheme::textPrimary()),
                                      Text(std::string(conversationKindTitle(c.kind)))
                                          .font(Font::caption())
                                          .foregroundColor(ZunoTheme::textSecondary())}),
                              Spacer(),
                              SystemImage(on ? "checkmark.circle.fill" : "circle")
                                  .font(Font::system(21, "semibold"))
                                  .foregroundColor(on ? ZunoTheme::accent() : ZunoTheme::textSecondary())}),
                      [self, id] { self->toggle(id); })
            .accessibilityIdentifier("ForwardTarget-" + std::to_string(c.id));
    });
    // "发送" gathers the chats at the moment of the tap, so it uses the latest candidates and ticks
    // and not those of this draw. It is disabled while the set is empty.
    return NavigationStack(
               List({Section({Text(message_.previewText())
                                  .lineLimit(2)
                                  .foregroundColor(ZunoTheme::textPrimary())
                                  .accessibilityIdentifier("ForwardPreview")},
                             Text("转发内容")),
                     Section({rows}, Text("选择会话"))})
                   .navigationTitle(convinfo::forwardTitle(selected.size()))
                   .accessibilityIdentifier("ForwardSheetList")
                   .toolbarItem("cancellationAction", Button("取消", [self] { self->dismiss_(); }).accessibilityIdentifier("ForwardCancel"))
                   .toolbarItem("confirmationAction", Button("发送", [self] { self->forward_(self->selectedConversations()); })
                                                          .disabled(selected.empty())
                                                          .accessibilityIdentifier("ForwardSend")))
        .accessibilityIdentifier("ForwardSheet");
}

} // namespace zuno
