/*
 * Edits a draft of a group's announcement and passes it to the store, which also supplies the text
 * shown as history. The draft is filled once, in the constructor, and afterwards belongs to the
 * editor; the history is looked up again in each body, so a later change in the store shows there
 * without overwriting what is being typed.
 */
#include "app/Conversation/Info/GroupAnnouncementScreen.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

GroupAnnouncementScreen::GroupAnnouncementScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store)
    : conversation_(std::move(conversation)), store_(std::move(store)) {
    const auto& all = store_->groupAnnouncements();
    // Looks under conversation_ because the parameter has been moved from. A group with no stored
    // announcement leaves the draft empty.
    if (auto it = all.find(conversation_.id); it != all.end()) draft_.set(it->second);
    observe(*store_);
}

View GroupAnnouncementScreen::body() {
    auto store = store_;
    auto self = std::static_pointer_cast<GroupAnnouncementScreen>(shared_from_this());
    const auto id = conversation_.id;
    // Only what was published is history; nothing stands in for a group that has none.
    Children history;
    const auto& all = store_->groupAnnouncements();
    if (auto it = all.find(id); it != all.end())
        history.push_back(Text("群公告已更新：" + it->second).accessibilityIdentifier("GroupAnnouncementCurrent"));
    // Publishing reads the draft when tapped, through `self`, so it sends the latest text. The
    // blank check only disables the button: " 你好 " is published with its spaces.
    return List({Section({TextEditor(draft_.binding())
                              .frame(FrameSpec{.minHeight = 140})
                              // Named by its section's header: it has no placeholder to read out.
                              .accessibilityLabel("当前公告")
                              .accessibilityIdentifier("GroupAnnouncementEditor")},
                         Text("当前公告")),
                 Section({Button("发布公告", [self, store, id] { store->updateGroupAnnouncement(*self->draft_, id); })
                              .disabled(unicode::isBlank(*draft_))
                              .accessibilityIdentifier("GroupAnnouncementPublish")}),
                 Section(std::move(history), Text("历史"))})
        .navigationTitle("群公告")
        .accessibilityIdentifier("GroupAnnouncementScreen");
}

} // namespace zuno
