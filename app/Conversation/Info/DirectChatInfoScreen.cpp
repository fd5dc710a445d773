/*
 * Builds the settings page of a one-to-one chat from the store's current data each time body runs.
 * The conversation passed in at construction supplies the id and the peer, while pin and mute are
 * read from the store's own row, so a tap changes the store and the next draw shows the result.
 * Button closures hold the shared store and the id by value and so don't depend on the page
 * object. safetySection also writes: showing a code acknowledges the chat's key notice.
 */
#include "app/Conversation/Info/DirectChatInfoScreen.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Info/ConversationInfoPage.hpp"
#include "app/Conversation/Info/SettingsToggleRow.hpp"
#include "app/Conversation/List/ContactAvatar.hpp"
#include "app/Security/SafetyCode.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

DirectChatInfoScreen::DirectChatInfoScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store)
    : conversation_(std::move(conversation)), store_(std::move(store)) {
    // Goes through the member because the parameter was moved from in the initialiser list and is
    // null by now.
    observe(*store_);
}

// Gives just the look of a tile, an icon in a circle above a caption. What a tap does is up to the
// caller, as with the search tile, which body wraps in a navigation link.
View DirectChatInfoScreen::quickAction(const std::string& title, const std::string& symbol) {
    return VStack(StackOptions{.spacing = 6},
                  {SystemImage(symbol)
                       .font(Font::system(17, "semibold"))
                       .foregroundColor(ZunoTheme::accent())
                       .frame(44, 44)
                       .background(Circle().fill(ZunoTheme::panelElevated())),
                   Text(title).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())})
        .frame(FrameSpec{.maxWidth = infinity});
}

namespace {

// The items are gathered while the page is drawn and travel inside the link's destination value,
// so the resource list can be shown without the store. `store` is used during this call alone,
// which is why a plain reference is enough.
View resourceLink(const ConversationStore& store, std::int64_t conversationID, const std::string& title,
                  const std::string& icon, ConversationStore::ResourceKind kind, const std::string& identifier) {
    return NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::resources,
                                               .title = title,
                                               .items = store.resourceItems(conversationID, kind)},
                          Label(title, icon))
        .accessibilityIdentifier(identifier);
}

} // namespace

View DirectChatInfoScreen::safetySection() const {
    // The store looks codes up by the peer's user id, not by the conversation's id, so the peer is
    // worked out first. An empty result leads to one of the two explanations below instead of a
    // code.
    const auto code = store_->safetyCode(ConversationStore::directPeerUserID(conversation_));
    auto store = store_;
    const auto id = conversation_.id;
    // A chat with a key notice but no code gets the "cannot confirm" text; without a notice it
    // counts as not yet encrypted. Neither branch acknowledges the notice, so it stays until there
    // is a code to compare.
    if (!code)
        return Section({Text(store_->showsKeyNotice(id) ? unconfirmedKeyText : noSafetyCodeText).font(Font::callout()).foregroundColor(ZunoTheme::textSecondary())
                            .accessibilityIdentifier("DirectChatInfoNoSafetyCode")},
                       Text("加密"));
    // The code is regrouped for reading aloud and comparing; the stored value isn't changed. The
    // acknowledgement hangs on the code's own text and not on the page, so opening the page
    // without a code doesn't trigger it.
    return Section({VStack(StackOptions{.spacing = 8, .alignment = Alignment::leading},
                           {Label("安全码", "lock.shield").foregroundColor(ZunoTheme::textPrimary()),
                            Text(safetyCode::grouped(*code))
                                .font(Font::system(19, "medium", "monospaced"))
                                .foregroundColor(ZunoTheme::textPrimary())
                                .lineSpacing(4)
                                .fixedSize(false, true)
                                .textSelection()
                                .accessibilityIdentifier("DirectChatInfoSafetyCode")
                                // The code was there to compare: the chat's key notice has done its part.
                                .onAppear([store, id] { store->acknowledgeKeyNotice(id); })})
                        .padding(Edges::vertical, 4)},
                   Text("加密"), Text(safetyCodeFooter).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()));
}

View DirectChatInfoScreen::body() {
    auto store = store_;
    const auto id = conversation_.id;
    // The name, handle and picture come from the store's contact for this chat, not from the title
    // the page was opened with.
    const ChatParticipant contact = store_->contact(conversation_);
    // Null when the store has no row for this id; pin and mute then show as off instead of being
    // read through a null pointer.
    const ConversationSummary* current = store_->conversation(id);
    const bool pinned = current && current->isPinned;
    const bool muted = current && current->isMuted;

    // The avatar is enlarged by a scale effect on the ordinary list avatar, so a row and this
    // header draw the same component.
    View header = VStack(StackOptions{.spacing = 10},
                         {ContactAvatar{contact.nickname, false, contact.avatarURL}.body().scaleEffect(1.35).padding(Edges::top, 10),
                          Text(contact.nickname)
                              .font(Font::title3().weighted("bold"))
                              .foregroundColor(ZunoTheme::textPrimary())
                              .accessibilityIdentifier("DirectChatInfoName"),
                          Text(contact.zunoID).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()),
                          HStack(StackOptions{.spacing = 10},
                                 {quickAction("音频", "phone.fill").accessibilityIdentifier("DirectChatInfoAudio"),
                                  quickAction("视频", "video.fill").accessibilityIdentifier("DirectChatInfoVideo"),
                                  NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::search},
                                                 quickAction("搜索", "magnifyingglass"))
                                      .buttonStyle("plain")
                                      .accessibilityIdentifier("DirectChatInfoSearch")})
                              .padding(Edges::top, 6)})
                      .frame(FrameSpec{.maxWidth = infinity});

    // Pin and mute are buttons around a drawn switch: a tap asks the store to flip its value, and
    // `pinned` and `muted` are not passed along. With a row that is unpinned now, the tap pins it
    // and the next draw reads true from the store. The destinations for search and privacy carry a
    // kind alone, whereas the resource links also bring their title and items.
    return List({Section({header}),
                 Section({Button(SettingsToggleRow{"置顶聊天", "pin", pinned}.body(), [store, id] { store->togglePin(id); })
                              .accessibilityIdentifier("DirectChatInfoPin"),
                          Button(SettingsToggleRow{"消息免打扰", "bell.slash", muted}.body(), [store, id] { store->toggleMute(id); })
                              .accessibilityIdentifier("DirectChatInfoMute"),
                          NavigationLink(ConversationInfoPage{.kind = ConversationInfoPage::Kind::privacy},
                                         Label("隐私与投诉", "hand.raised"))
                              .accessibilityIdentifier("DirectChatInfoPrivacy")},
                         Text("聊天设置")),
                 Section({resourceLink(*store_, id, "图片和视频", "photo.on.rectangle", ConversationStore::ResourceKind::media,
                                       "DirectChatInfoMedia"),
                          resourceLink(*store_, id, "文件", "folder", ConversationStore::ResourceKind::files, "DirectChatInfoFiles"),
                          resourceLink(*store_, id, "链接和位置", "link", ConversationStore::ResourceKind::links,
                                       "DirectChatInfoLinks")},
                         Text("资料浏览")),
                 safetySection(),
                 Section({Button("清空聊天记录", "trash", [store, id] { store->clearMessages(id); }, ButtonRole::destructive)
                              .accessibilityIdentifier("DirectChatInfoClear")},
                         Text("聊天记录"))})
        .navigationTitle("聊天设置")
        .accessibilityIdentifier("DirectChatInfoScreen");
}

} // namespace zuno
