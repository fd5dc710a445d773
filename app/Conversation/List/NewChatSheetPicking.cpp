/*
 * Builds the title field and contact picker of the new-chat sheet and turns taps and confirmation
 * into conversations on the server. Rows from contactPickerSection report to tapContact, which
 * updates selected_; in the direct flow a single-choice tap also starts the chat at once, while a
 * multiple choice waits for confirm. confirm matches the selected ids with contacts_ and branches
 * on flow_. A direct chat that cannot be opened leaves its reason in newChatError_, which the
 * picker shows below the contacts.
 */
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ContactAvatar.hpp"
#include "app/Conversation/List/NewChatRules.hpp"
#include "app/Conversation/List/NewChatSheet.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

bool NewChatSheet::canConfirm() const { return newChat::canConfirm(flow_, *title_, selected_->size()); }

View NewChatSheet::nameSection() {
    const std::string label = flow_ == NewChatFlow::group ? "群名称" : "讨论名称";
    return Section({TextField(label, title_.binding()).accessibilityIdentifier("NewChatTitleField")}, Text(label));
}

View NewChatSheet::errorLine() {
    return Text(newChat::errorSentence(newChatError_->value_or(std::string())))
        .font(Font::caption())
        .foregroundColor(Color::red_())
        .accessibilityIdentifier("NewChatError");
}

View NewChatSheet::contactRow(const ChatParticipant& contact, bool multiple) {
    auto me = self();
    // The mark is derived from selected_ on every build, so a row holds no selection state of its
    // own.
    const bool chosen = selected_->count(contact.id) > 0;
    View mark = chosen ? SystemImage("checkmark.circle.fill").foregroundColor(ZunoTheme::accent())
                       : SystemImage("circle").foregroundColor(ZunoTheme::textSecondary());
    return Button(HStack({ContactAvatar{contact.nickname, false, contact.avatarURL}.body(),
                          VStack(StackOptions{.alignment = Alignment::leading},
                                 {Text(contact.nickname).foregroundColor(ZunoTheme::textPrimary()),
                                  Text(contact.zunoID).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                          Spacer(), mark}),
                  [me, contact, multiple] { me->tapContact(contact, multiple); })
        .foregroundColor(ZunoTheme::textPrimary())
        .accessibilityIdentifier("NewChatContact-" + std::to_string(contact.id));
}

View NewChatSheet::contactPickerSection(bool multiple) {
    Children rows;
    // Loading is tested before emptiness, so a list that has not arrived yet is not reported as
    // having no friends.
    if (*isLoadingContacts_) {
        rows.push_back(ProgressView().accessibilityIdentifier("NewChatContactsLoading"));
    } else if (contacts_->empty()) {
        rows.push_back(Text("暂无好友").foregroundColor(ZunoTheme::textSecondary()));
    } else {
        rows.push_back(ForEach(*contacts_, [](const ChatParticipant& c) { return c.id; },
                               [&](const ChatParticipant& c) { return contactRow(c, multiple); }));
    }
    if (newChatError_->has_value()) rows.push_back(errorLine());
    return Section(std::move(rows), Text(multiple ? "选择成员" : "选择联系人"));
}

void NewChatSheet::tapContact(const ChatParticipant& contact, bool multiple) {
    selected_ = newChat::selectionAfterTap(*selected_, contact.id, multiple);
    // The second test matters because the flow decides whether a tap is final: outside the direct
    // flow it changes the selection and nothing else.
    if (!multiple && flow_ == NewChatFlow::direct) spawn(startDirectChat(contact));
}

// Takes the contact by value: the coroutine suspends on the server call, and a reference to the
// tapped row's contact could be gone by the time it resumes.
Task<void> NewChatSheet::startDirectChat(ChatParticipant contact) {
    auto me = self();
    auto opened = co_await store_->createDirectChatOnServer(contact);
    // On failure the sheet stays open with the error, so another contact can be tapped.
    if (!opened) {
        newChatError_ = std::optional<std::string>("单聊服务不可用");
        co_return;
    }
    closeIfShown();
}

Task<void> NewChatSheet::confirm() {
    auto me = self();
    const auto members = newChat::chosenMembers(*contacts_, *selected_);
    switch (flow_) {
    case NewChatFlow::direct:
        // Confirming a direct chat with nobody chosen closes the sheet without a server call.
        if (members.empty()) {
            closeIfShown();
            co_return;
        }
        // From here startDirectChat decides whether the sheet closes, so this branch must not
        // close it as well.
        co_await startDirectChat(members.front());
        co_return;
    // The server knows one kind of conversation of several people: a discussion made here is a
    // group on it, or it would be gone at the next reload of the server's list.
    case NewChatFlow::discussion:
    case NewChatFlow::group:
        co_await store_->createGroupOnServer(*title_, members);
        closeIfShown();
        co_return;
    default:
        closeIfShown();
        co_return;
    }
}

} // namespace zuno
