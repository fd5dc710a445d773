/*
 * Builds the sticker grids for the packs and custom tabs, together with their context menus, drag
 * reordering and the tile for adding a sticker. Both grids use the same sticker button; a flag
 * decides which menu it gets. Changes to personal stickers go straight to the store operations,
 * while sending goes out through the callback and AI revision opens the sheet on this panel. For
 * reordering, the cells share one piece of state holding the dragged sticker's id.
 */
#include "app/Conversation/Composer/ComposerStoreOperations.hpp"
#include "app/Conversation/Composer/EmojiPanel.hpp"
#include "app/Conversation/Composer/StickerCellMenu.hpp"
#include "app/Conversation/Composer/StickerDropDelegate.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

namespace {

// Shared by both grids, so stickers keep the same width when the user switches between packs and
// personal stickers.
std::vector<GridColumn> stickerColumns() { return std::vector<GridColumn>(4, GridColumn::flexible()); }

} // namespace

View EmojiPanel::packSelector() {
    Children chips;
    for (const auto& pack : inputs_.store->stickerPacks()) {
        const bool selected = pack.id == *selectedPackID_;
        const Color ink = selected ? ZunoTheme::onPrimary() : ZunoTheme::textPrimary();
        View label = HStack(StackOptions{.spacing = 7},
                            {SystemImage(pack.coverSymbol).foregroundColor(ink),
                             VStack(StackOptions{.spacing = 1, .alignment = Alignment::leading},
                                    {Text(pack.title).font(Font::caption().weighted("semibold")).foregroundColor(ink),
                                     Text(pack.subtitle).font(Font::caption2()).foregroundColor(ZunoTheme::textSecondary())})})
                         .padding(EdgeInsets{.top = 8, .leading = 10, .bottom = 8, .trailing = 10})
                         .background(ShapeSpec::rounded(10), selected ? ZunoTheme::primary() : ZunoTheme::panelElevated());
        // Only the id is kept, since pack refers into the store's list, which may change before
        // the tap. Writing the state is all that is needed: content() uses this id to fetch the
        // stickers of the grid below.
        View chip = Button(label, [this, id = pack.id] { selectedPackID_ = id; });
        chip->id = pack.id;
        chips.push_back(chip.accessibilityIdentifier("StickerPack." + pack.id));
    }
    return ScrollView(ScrollOptions{.horizontal = true, .showsIndicators = false},
                      {HStack(StackOptions{.spacing = 8}, std::move(chips))});
}

// managePersonal is true for the user's own stickers and false for those of a pack. It only
// affects which menu items are offered; the look and the tap are the same.
View EmojiPanel::stickerButton(const StickerAsset& sticker, bool managePersonal) {
    const auto shape = ShapeSpec::rounded(10);
    View label = VStack(StackOptions{.spacing = 6},
                        {SystemImage(sticker.symbol).font(Font::system(22, "semibold")),
                         Text(sticker.text).font(Font::caption().weighted("semibold")).lineLimit(1).minimumScaleFactor(0.75)})
                     .foregroundColor(ZunoTheme::textPrimary())
                     .frame(FrameSpec{.maxWidth = infinity, .minHeight = 70})
                     .background(shape, ZunoTheme::panelElevated())
                     .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(0.55), 1));

    std::vector<View> menu;
    for (const auto& item : stickerMenuItems(managePersonal)) {
        // Each case must fill this in, as it starts empty and is moved into the menu button below.
        // A new StickerMenuAction therefore needs its own case here.
        std::function<void()> act;
        switch (item.action) {
        case StickerMenuAction::moveToFront:
            // Moving and deleting need only the id, because the sticker is already among the
            // personal ones. The shared pointer is captured by value, so the action keeps the
            // store alive without depending on the panel.
            act = [store = inputs_.store, id = sticker.id] { composerStore::moveFavoriteStickerToFront(*store, id); };
            break;
        case StickerMenuAction::deletePersonal:
            act = [store = inputs_.store, id = sticker.id] { composerStore::deletePersonalSticker(*store, id); };
            break;
        case StickerMenuAction::addToPersonal:
            // Here the whole sticker is captured, since the store operation takes the record and
            // not just an id.
            act = [store = inputs_.store, sticker] { composerStore::addStickerToFavorites(*store, sticker); };
            break;
        case StickerMenuAction::reviseWithAI:
            // This action captures this, unlike the store actions, because it changes the panel's
            // own draft, which brings up the AI sheet.
            act = [this, sticker] { openAIComposer(sticker); };
            break;
        }
        menu.push_back(Button(item.text, item.symbol, std::move(act),
                              item.destructive ? ButtonRole::destructive : ButtonRole::none));
    }
    // The menu hangs on the label inside the button, so one cell offers both: a tap sends the
    // sticker and the context menu manages it.
    View cell = Button(label.contextMenu(menu), [send = inputs_.sendSticker, sticker] {
        if (send) send(sticker);
    });
    return cell.accessibilityIdentifier("Sticker." + sticker.id);
}

View EmojiPanel::stickerGrid(const std::vector<StickerAsset>& stickers) {
    Children cells;
    for (const auto& sticker : stickers) {
        View cell = stickerButton(sticker, false);
        cell->id = sticker.id;
        cells.push_back(cell);
    }
    return LazyVGrid(stickerColumns(), 8, std::move(cells))
        .frame(FrameSpec{.maxWidth = infinity})
        .accessibilityIdentifier("StickerGrid");
}

View EmojiPanel::personalStickerGrid() {
    Children cells;
    // One binding serves all the cells: the cell being dragged writes its id here, and the cell
    // under the pointer reads it through its delegate.
    auto dragging = draggingStickerID_.binding();
    for (const auto& sticker : composerStore::personalStickers(*inputs_.store)) {
        // Each cell gets a delegate with its own id as the target. If sticker A is dragged onto C,
        // the shared binding holds A, C's delegate supplies the target, and the callback takes the
        // moved id first and the target second; swapping them would move the wrong sticker.
        StickerDropDelegate delegate{sticker.id, dragging,
                                     [store = inputs_.store](const std::string& moved, const std::string& target) {
                                         composerStore::movePersonalSticker(*store, moved, target);
                                     }};
        // The strings delivered with the drop are ignored, since the dragged id is already in the
        // shared binding. That makes setting it at the start of the drag essential.
        View cell = stickerButton(sticker, true)
                        .draggable(sticker.id, [dragging, id = sticker.id] { dragging.set(id); })
                        .dropDestination([delegate](const std::vector<std::string>&) { return delegate.performDrop(); },
                                         [delegate] { delegate.dropEntered(); });
        cell->id = sticker.id;
        cells.push_back(cell);
    }
    // Added after the loop, so it is always the last cell and has no drag or drop handlers. With
    // five stickers it is the second cell of the second row; with none it is the only one.
    View add = addStickerButton();
    add->id = "add";
    cells.push_back(add);
    return LazyVGrid(stickerColumns(), 8, std::move(cells))
        .frame(FrameSpec{.maxWidth = infinity})
        .accessibilityIdentifier("PersonalStickerGrid");
}

View EmojiPanel::addStickerButton() {
    const auto shape = ShapeSpec::rounded(10);
    View label = VStack(StackOptions{.spacing = 7},
                        {SystemImage("plus").font(Font::system(24, "semibold")),
                         Text("添加").font(Font::caption().weighted("semibold"))})
                     .foregroundColor(ZunoTheme::primary())
                     .frame(FrameSpec{.maxWidth = infinity, .minHeight = 70})
                     .background(shape, ZunoTheme::panelElevated())
                     .overlay(Shape(shape).stroke(ZunoTheme::primary().opacity(0.35), 1, {4, 3}));
    // The photo choice creates its sticker in the store directly, while the AI choice opens the
    // composer with no base sticker. Cancel has an empty action because there is nothing to undo.
    std::vector<View> buttons{
        Button("从相册创建",
               [store = inputs_.store] { composerStore::makePhotoStickerCandidate(*store, "相册表情"); }),
        Button("AI 二次创建", [this] { openAIComposer(std::nullopt); }),
        Button("取消", [] {}, ButtonRole::cancel),
    };
    // The tap only raises the flag; the dialog is bound to the same state, so it can clear the
    // flag again when it closes.
    return Button(label, [this] { showCreateSheet_ = true; })
        .confirmationDialog("添加表情", showCreateSheet_.binding(), std::move(buttons),
                            "相册创建和 AI 创建都会进入自定义表情包，可删除和拖放排序。")
        .accessibilityIdentifier("AddSticker");
}

} // namespace zuno
