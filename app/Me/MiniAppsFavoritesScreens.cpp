/*
 * Builds two list pages from state that lives in shared stores: the authorised mini-programs and
 * the favourited messages. Each screen keeps its store in a shared pointer, observes it on
 * construction and reads its current content whenever body runs. The first page also writes back,
 * since its button calls the store to revoke an entry; the second only reads. Both put a text in
 * place of the rows when there is nothing to list.
 */
#include "app/Me/MiniAppsFavoritesScreens.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// observe uses the member because the parameter has already been moved from. The store must not be
// null here, unlike in the favourites screen below.
AuthorizedMiniAppsScreen::AuthorizedMiniAppsScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) { observe(*store_); }

View AuthorizedMiniAppsScreen::body() {
    auto store = store_;
    const auto& apps = store_->authorizedMiniApps.get();
    Children rows;
    // The placeholder is a row of its own; ForEach is still added after it and yields no rows for
    // an empty list.
    if (apps.empty()) rows.push_back(Text("暂无真实授权小程序数据").foregroundColor(ZunoTheme::textSecondary()));
    // The name serves as the row's key and as the argument for revoking, so names have to be
    // unique in the list. The button captures its own copies of the name and the store pointer,
    // since a tap comes long after this function has returned.
    rows.push_back(ForEach(apps, [](const std::string& name) { return name; }, [store](const std::string& name) {
        return HStack({Label(name, "square.grid.2x2"), Spacer(),
                       Button("撤销", [store, name] { store->revokeMiniApp(name); }).buttonStyle("plain").accessibilityIdentifier("Revoke-" + name)});
    }));
    return me::onThemeBackground(List(rows)).navigationTitle("已授权小程序").accessibilityIdentifier("AuthorizedMiniAppsScreen");
}

// A null argument is replaced by a store without conversations or messages, so body and the
// accessor can rely on a non-null pointer. The argument is moved only in the branch where it was
// found to be set.
FavoritesCenterScreen::FavoritesCenterScreen(std::shared_ptr<ConversationStore> conversationStore)
    : conversationStore_(conversationStore ? std::move(conversationStore)
                                           : std::make_shared<ConversationStore>(std::vector<ConversationSummary>{},
                                                                                 std::vector<ChatMessage>{})) {
    observe(*conversationStore_);
}

View FavoritesCenterScreen::body() {
    const auto favorites = conversationStore_->favoriteMessages();
    Children sections;
    // The empty page is a single section with the hint centred over the full width; the titled
    // section appears only once there is at least one message.
    if (favorites.empty()) {
        sections.push_back(Section({VStack(StackOptions{.spacing = 10},
                                           {SystemImage("star").font(Font::title2()).foregroundColor(ZunoTheme::textSecondary()),
                                            Text("暂无收藏").font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                                            Text("在聊天里长按消息并点「收藏」后，会显示在这里。")
                                                .font(Font::caption())
                                                .multilineTextAlignment(Alignment::center)
                                                .foregroundColor(ZunoTheme::textSecondary())})
                                        .frame(FrameSpec{.maxWidth = infinity})
                                        .padding(Edges::vertical, 24)
                                        .accessibilityIdentifier("FavoritesEmpty")}));
    } else {
        auto store = conversationStore_;
        // Message ids key the rows, so two messages with the same text remain separate rows. The
        // conversation's title is not part of the message and is looked up in the store for each
        // row, which is why the closure keeps the store pointer.
        sections.push_back(Section({ForEach(favorites, [](const ChatMessage& m) { return m.id; }, [store](const ChatMessage& m) {
                                       return VStack(StackOptions{.spacing = 5, .alignment = Alignment::leading},
                                                     {Text(m.previewText()).foregroundColor(ZunoTheme::textPrimary()).lineLimit(2),
                                                      Text(store->conversationTitle(m.conversationID))
                                                          .font(Font::caption())
                                                          .foregroundColor(ZunoTheme::textSecondary())})
                                           .padding(Edges::vertical, 4)
                                           .accessibilityIdentifier("Favorite-" + std::to_string(m.id));
                                   })},
                                   Text("全部收藏")));
    }
    return me::onThemeBackground(List(sections)).navigationTitle("收藏").accessibilityIdentifier("FavoritesCenterScreen");
}

} // namespace zuno
