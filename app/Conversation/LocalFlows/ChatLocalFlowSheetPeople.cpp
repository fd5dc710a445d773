// The favourites and contact-card flows: both add one message on this device and close.
#include <algorithm>

#include "app/Conversation/Composer/EmptyStickerHint.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ContactAvatar.hpp"
#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "app/Conversation/LocalFlows/FlowSheetBlocks.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

// Builds two lists from the store and sends one entry of either into the current chat. Favourites
// are narrowed by favoriteQuery_, and a tap on a row forwards that message straight away. A
// contact card takes two steps: contactCandidates gives the people, selectedContact settles who is
// chosen, and a separate button sends that person. Both lists are fetched again at each drawing,
// so the sheet itself keeps only the search texts and the chosen id.
std::vector<ChatMessage> ChatLocalFlowSheet::filteredFavorites() const {
    auto favorites = store_->favoriteMessages(conversation_.id);
    const std::string query = *favoriteQuery_;
    if (query.empty()) return favorites;
    // Removes from the local copy, so the store's favourites are untouched and the rest keep their
    // order. The search looks at the same preview text that the row shows: the query CAT keeps a
    // message reading "cat photo".
    std::erase_if(favorites, [&](const ChatMessage& m) { return !unicode::containsIgnoringCase(m.previewText(), query); });
    return favorites;
}

// In a direct chat the only candidate is the other contact. In a group, members flagged isOwner
// are left out, so three members with one flagged give two candidates. A group unknown to the
// store gives none.
std::vector<ChatParticipant> ChatLocalFlowSheet::contactCandidates() const {
    if (!conversation_.isGroup) return {store_->contact(conversation_)};
    const auto& members = store_->groupMembers();
    auto entry = members.find(conversation_.id);
    if (entry == members.end()) return {};
    std::vector<ChatParticipant> out;
    for (const auto& m : entry->second)
        if (!m.isOwner) out.push_back(m);
    return out;
}

// Takes the candidates as an argument so that the choice is made from the same list the caller
// draws.
std::optional<ChatParticipant> ChatLocalFlowSheet::selectedContact(const std::vector<ChatParticipant>& candidates) const {
    // Zero means that nobody was picked yet and selects the first candidate. With candidates 7 and
    // 9, a stored 0 gives 7 and a stored 9 gives 9, but a stored 12 gives no one, not the first.
    // An empty list also ends in no one.
    const std::int64_t chosen = *selectedContactID_ != 0 ? *selectedContactID_ : candidates.empty() ? 0 : candidates.front().id;
    for (const auto& c : candidates)
        if (c.id == chosen) return c;
    return std::nullopt;
}

// Draws the row only; whether it is selected and what a tap does are decided by the caller, who
// also adds the id and the identifier.
View ChatLocalFlowSheet::selectableRow(const std::string& title, const std::string& subtitle, const std::string& icon, bool selected,
                                       std::function<void()> action) {
    View label = HStack(StackOptions{.spacing = 12},
                        {SystemImage(icon)
                             .font(Font::system(20, "semibold"))
                             .foregroundColor(ZunoTheme::accent())
                             .frame(38, 38)
                             .background(ShapeSpec::circle(), ZunoTheme::panel()),
                         VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                                {Text(title).foregroundColor(ZunoTheme::textPrimary()),
                                 Text(subtitle).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())}),
                         Spacer(),
                         SystemImage(selected ? "checkmark.circle.fill" : "circle")
                             .foregroundColor(selected ? ZunoTheme::accent() : ZunoTheme::textSecondary())})
                     .padding(12)
                     .background(ShapeSpec::rounded(12), ZunoTheme::panelElevated());
    return Button(label, std::move(action)).buttonStyle("plain");
}

View ChatLocalFlowSheet::favoritesFlow() {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    Children rows{flowBlocks::flowHeader("本聊天收藏", "选择当前聊天收藏消息，作为转发内容发送到这里。", "star"),
                  flowBlocks::searchField("搜索收藏", favoriteQuery_.binding())};
    // Asks for the unfiltered favourites, so the card below means that this chat has none at all,
    // not that the search found nothing.
    if (store_->favoriteMessages(conversation_.id).empty()) {
        rows.push_back(VStack(StackOptions{.spacing = 10},
                              {SystemImage("star").font(Font::title2()).foregroundColor(ZunoTheme::textSecondary()),
                               Text("暂无收藏").font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                               Text("长按消息可以收藏，之后可从这里转发。")
                                   .font(Font::caption())
                                   .multilineTextAlignment(Alignment::center)
                                   .foregroundColor(ZunoTheme::textSecondary())})
                           .frame(FrameSpec{.maxWidth = infinity})
                           .padding(Edges::vertical, 22)
                           .background(ShapeSpec::rounded(12), ZunoTheme::panelElevated()));
    } else {
        // The list is a temporary that lives only as long as the loop, which is why the button
        // below captures its message by value.
        for (const auto& message : filteredFavorites()) {
            View label = VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                                {Text(message.previewText()).foregroundColor(ZunoTheme::textPrimary()).lineLimit(2),
                                 Text("来自 " + store_->conversationTitle(message.conversationID) + " · 转发到当前会话")
                                     .font(Font::caption())
                                     .foregroundColor(ZunoTheme::textSecondary())})
                             .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
            rows.push_back(Button(label,
                                  [self, message] {
                                      self->store_->forwardMessage(message, self->conversation_.id);
                                      self->close();
                                  })
                               .buttonStyle("plain")
                               .id("favorite-" + std::to_string(message.id))
                               .accessibilityIdentifier("Favorite-" + std::to_string(message.id)));
        }
    }
    return VStack(StackOptions{.spacing = 14, .alignment = Alignment::leading}, std::move(rows));
}

// Choosing and sending are separate: a tap on a row only stores an id, and the preview and send
// button below follow from it at the next drawing.
View ChatLocalFlowSheet::contactFlow() {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    Children rows{flowBlocks::flowHeader("发送名片", "搜索联系人，预览 Zuno ID 后发送名片卡片。", "person.crop.square"),
                  flowBlocks::searchField("搜索联系人", contactQuery_.binding())};
    const auto candidates = contactCandidates();
    // Chosen from all candidates, not from the search hits. A search that hides the chosen person
    // therefore leaves the preview and the send target as they were.
    const auto chosen = selectedContact(candidates);
    const std::string query = *contactQuery_;
    std::vector<ChatParticipant> filtered;
    // A hit in either the nickname or the Zuno ID is enough, and letter case does not matter. An
    // empty query keeps everyone.
    for (const auto& c : candidates)
        if (query.empty() || unicode::containsIgnoringCase(c.nickname, query) || unicode::containsIgnoringCase(c.zunoID, query))
            filtered.push_back(c);
    // Covers both a chat without candidates and a search without hits.
    if (filtered.empty()) {
        rows.push_back(EmptyStickerHint{"暂无可发送名片", "当前会话没有可用的真实联系人资料。"}.body());
    } else {
        // The test for chosen comes before its id is read, because rows can exist while no one is
        // chosen: a stored id that is no longer among the candidates gives that case.
        for (const auto& c : filtered)
            rows.push_back(selectableRow(c.nickname, c.zunoID, "person.crop.circle", chosen && chosen->id == c.id,
                                         [self, id = c.id] { self->selectedContactID_ = id; })
                               .id("contact-" + std::to_string(c.id))
                               .accessibilityIdentifier("ContactCandidate-" + std::to_string(c.id)));
    }
    // Without a chosen person there is neither a preview nor a send button, so a card cannot be
    // sent without a recipient's details on show.
    if (chosen) {
        rows.push_back(HStack(StackOptions{.spacing = 12},
                              {ContactAvatar{chosen->nickname, false, chosen->avatarURL}.body(),
                               VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                                      {Text(chosen->nickname).font(Font::headline()),
                                       Text(chosen->zunoID).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()),
                                       Text("名片会以联系人卡片发送，可继续打开个人资料。")
                                           .font(Font::caption())
                                           .foregroundColor(ZunoTheme::textSecondary())})})
                           .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
                           .padding(12)
                           .background(ShapeSpec::rounded(12), ZunoTheme::panelElevated())
                           .accessibilityIdentifier("ContactPreview"));
        // The person is copied into the callback, since chosen ends with this method. A press
        // therefore sends exactly the contact shown in the preview beside it.
        rows.push_back(flowBlocks::primaryAction("发送名片", "paperplane.fill", false, [self, person = *chosen] {
            self->store_->sendContactCard(person, self->conversation_.id);
            self->close();
        }));
    }
    return VStack(StackOptions{.spacing = 14, .alignment = Alignment::leading}, std::move(rows));
}

} // namespace zuno
