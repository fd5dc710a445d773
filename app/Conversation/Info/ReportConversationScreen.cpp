/*
 * Shows the contact and conversation concerned, a choice of reasons and a submit button. The
 * button does no more than set submitted_, and the next build of body answers that flag with an
 * extra section. Nothing here sets the flag back, so the note stays for as long as the screen
 * lives.
 */
#include "app/Conversation/Info/ReportConversationScreen.hpp"

#include "app/Conversation/Info/ConversationInfoRules.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

ReportConversationScreen::ReportConversationScreen(ConversationSummary conversation, ChatParticipant contact)
    : conversation_(std::move(conversation)), contact_(std::move(contact)) {}

View ReportConversationScreen::body() {
    auto self = std::static_pointer_cast<ReportConversationScreen>(shared_from_this());
    std::vector<std::pair<std::string, std::string>> options;
    // The same text serves as value and label, so reason_ holds the displayed wording itself and
    // not an index.
    for (const auto& r : convinfo::reportReasons()) options.emplace_back(r, r);
    Children content{Section({Text(contact_.nickname).accessibilityIdentifier("ReportContact"),
                              Text(conversation_.title).foregroundColor(ZunoTheme::textSecondary()).accessibilityIdentifier("ReportConversation")},
                             Text("投诉对象")),
                     Section({Picker("原因", reason_.binding(), std::move(options)).accessibilityIdentifier("ReportReason")}, Text("原因")),
                     Section({Button("提交投诉", [self] { self->submitted_ = true; }).accessibilityIdentifier("ReportSubmit")})};
    // The section is appended last, which keeps the ones above it in place when it appears.
    if (*submitted_)
        content.push_back(Section({Label(std::string(convinfo::reportNotSentText), "exclamationmark.circle")
                                       .foregroundColor(ZunoTheme::textSecondary())
                                       .accessibilityIdentifier("ReportNotSent")}));
    return List(std::move(content)).navigationTitle("投诉").accessibilityIdentifier("ReportConversationScreen");
}

} // namespace zuno
