/*
 * Shows a search field above the matching messages of one conversation. Each drawing calls
 * results, which takes the store's visible messages and lets index_ pick the positions that match
 * query_. The index lives as long as the screen, so its folded previews carry over from one
 * drawing to the next.
 */
#include "app/Conversation/Info/ChatSearchScreen.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

ChatSearchScreen::ChatSearchScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store)
    : conversation_(std::move(conversation)), store_(std::move(store)) {
    observe(*store_);
    // The search opens with the keyboard in its field.
    queryFocused_.set(true);
}

std::vector<ChatMessage> ChatSearchScreen::results() {
    auto all = store_->visibleMessages(conversation_.id);
    std::vector<ChatMessage> out;
    // Moving out of all is sound: it is a local list, matches has finished reading it, and each
    // position comes up once.
    for (auto i : index_.matches(all, *query_)) out.push_back(std::move(all[i]));
    return out;
}

View ChatSearchScreen::body() {
    auto rows = ForEach(results(), [](const ChatMessage& m) { return m.id; }, [](const ChatMessage& m) {
        return VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                      {Text(m.previewText()).lineLimit(2),
                       Text(m.owner == MessageOwner::mine ? "我发送" : "对方发送")
                           .font(Font::caption())
                           .foregroundColor(ZunoTheme::textSecondary())})
            .accessibilityIdentifier("ChatSearchResult-" + std::to_string(m.id));
    });
    return List({Section({TextField("搜索聊天内容", query_.binding()).focused(queryFocused_.binding(), true).accessibilityIdentifier("ChatSearchField")}),
                 Section({rows}, Text("结果"))})
        .navigationTitle("查找聊天内容")
        .accessibilityIdentifier("ChatSearchScreen");
}

} // namespace zuno
