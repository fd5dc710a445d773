// The album flow: the photo picker's items as numbered tiles, the full-size switch and the send
// of one video, one photo or an album; and the import of what the picker hands over.
#include "app/Conversation/Composer/EmptyStickerHint.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/LocalFlows/AlbumFlowRules.hpp"
#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "app/Conversation/LocalFlows/LocalPhotoPreview.hpp"
#include "app/Conversation/LocalFlows/PickedItemImport.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

// Takes the files handed over by the photo picker, shows them at once as selected tiles and loads
// their contents in the background. The tiles, their numbers and the send all work from two shared
// states: pickedAlbumMedia_, the items, and selectedPhotos_, the chosen ids. A new import replaces
// both, so earlier picks are not kept. fillPickedItems later swaps in the loaded items under the
// same ids, and importGeneration_ stops an older load from overwriting a newer pick. Tapping a
// tile only changes the id set; sendAlbumSelection turns items, set and full-size switch into one
// send plan.
void ChatLocalFlowSheet::importPickedItems(std::vector<std::string> files) {
    // The picker offers no more than this; a page that sends more is cut to it.
    if (files.size() > albumFlow::maxSelected) files.resize(albumFlow::maxSelected);
    // Made after the cut, so that placeholder i belongs to files[i]; fillPickedItems pairs the two
    // lists by index.
    auto placeholders = pickedItems::placeholders(files);
    std::set<std::string> all;
    for (const auto& m : placeholders) all.insert(m.id);
    // Copied, not moved: the same placeholders go on to fillPickedItems as its working list.
    pickedAlbumMedia_ = placeholders;
    selectedPhotos_ = std::move(all);
    // Each import takes its own number. If the counter stood at 4, this import holds 5; a second
    // pick raises it to 6, and the first load stops at its next check because 5 no longer matches.
    const auto generation = ++importGeneration_;
    spawnDetached(mainExecutor(), fillPickedItems(std::move(files), std::move(placeholders), generation), "[ChatLocalFlow]");
}

// Works on its own copy of the items and touches the sheet only through a weak pointer once the
// reading has begun, so a closed sheet can go away while files are still being read. Needs at
// least as many files as working items.
Task<void> ChatLocalFlowSheet::fillPickedItems(std::vector<std::string> files, std::vector<PickedChatMedia> working,
                                               std::uint64_t generation) {
    // Taken before the first co_await, while the sheet is still there to hand out a pointer to
    // itself.
    std::weak_ptr<ChatLocalFlowSheet> weak = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    for (std::size_t i = 0; i < working.size(); ++i) {
        const std::filesystem::path file(files[i]);
        // One after the other: the picker's files are read in the order they were chosen.
        // The task is made before it is awaited: GCC destroys a temporary of an awaited
        // expression twice.
        if (working[i].kind == PickedChatMediaKind::video) {
            // The path is captured by value, so the background job does not depend on this
            // coroutine's local variable.
            auto copying = runInBackground([file] { return pickedItems::copyMovie(file); });
            auto copy = co_await std::move(copying);
            // A copy that could not be made leaves the video without a file, which the send refuses.
            if (copy) working[i].videoLocalURL = std::move(*copy);
        } else {
            auto reading = runInBackground([file] { return pickedItems::readFile(file); });
            auto data = co_await std::move(reading);
            // An unreadable photo keeps its tile but has neither data nor a MIME hint; the loop
            // goes on with the next item.
            if (data) {
                working[i].data = std::move(*data);
                working[i].mimeHint = pickedItems::imageMimeType(file);
            }
        }
        // Checked after each item so that a closed sheet or a newer import ends the work early.
        // The locked pointer lives only until the end of this round, so the sheet is not held
        // during the next read.
        auto sheet = weak.lock();
        if (!sheet || sheet->importGeneration_ != generation) co_return;
    }
    // Covers an import without items, where the loop and its check never ran.
    auto sheet = weak.lock();
    if (!sheet || sheet->importGeneration_ != generation) co_return;
    // The loaded items appear in one step; until then the grid and the send see the bare
    // placeholders. The selection is left alone, so tiles toggled during the load stay as the user
    // set them, and the ids still match.
    sheet->pickedAlbumMedia_ = std::move(working);
}

// Shared by the badges. The selection is a set and keeps no order of taps, so the numbers cannot
// follow the order in which tiles were tapped.
std::vector<std::string> ChatLocalFlowSheet::selectedPhotoOrder() const {
    return albumFlow::selectedOrder(*pickedAlbumMedia_, *selectedPhotos_);
}

// planSend makes the whole decision and returns a variant with exactly one outcome, so one tap
// starts at most one send. This method only carries the outcome out or logs why nothing goes out.
void ChatLocalFlowSheet::sendAlbumSelection() {
    const auto plan = albumFlow::planSend(*pickedAlbumMedia_, *selectedPhotos_, *includeOriginalPhoto_);
    const auto id = conversation_.id;
    if (auto* video = std::get_if<albumFlow::SendVideo>(&plan)) {
        spawnDetached(mainExecutor(), store_->sendVideoReal(id, video->file), "[ChatLocalFlow] album");
    } else if (std::holds_alternative<albumFlow::VideoNotReady>(plan)) {
        logLine("[ChatLocalFlow] album video has no local URL yet, skipping send");
    } else if (auto* photo = std::get_if<albumFlow::SendPhoto>(&plan)) {
        spawnDetached(mainExecutor(), store_->sendPhotoReal(id, photo->data, photo->mimeHint), "[ChatLocalFlow] album");
    } else if (auto* album = std::get_if<albumFlow::SendAlbum>(&plan)) {
        spawnDetached(mainExecutor(), store_->sendPhotoAlbumReal(id, album->photos, album->preserveOriginal), "[ChatLocalFlow] album");
    } else {
        logLine("[ChatLocalFlow] album selection has no image data; no placeholder media will be inserted");
    }
    // Reached from each branch: the sheet also closes when the send was skipped, and it does not
    // wait for a send that was started.
    close();
}

// The method shares its name with the albumFlow namespace. That works because a name in front of
// :: is looked up among namespaces and types only, so albumFlow::planSend still finds the rules.
View ChatLocalFlowSheet::albumFlow() {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    return VStack(StackOptions{.spacing = 0},
                  {albumPickerHeader(), albumPickerGrid(), albumPickerBottomBar([self] { self->sendAlbumSelection(); })});
}

View ChatLocalFlowSheet::albumPickerHeader() {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    // The first text is the menu entry, the second is what gets stored and then shown as the
    // menu's title: choosing 最近项目 stores 最近. Capturing the bare pointer is enough because the
    // texts are string literals, which live as long as the program.
    auto tab = [self](const char* entry, const char* label) {
        return Button(entry, [self, label] { self->selectedAlbumTab_ = std::string(label); });
    };
    return HStack(StackOptions{.spacing = 12},
                  {Button("取消", [self] { self->close(); }).accessibilityIdentifier("AlbumCancel"),
                   Spacer(),
                   Menu(Label(*selectedAlbumTab_, "chevron.down").font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                        {tab("最近项目", "最近"), tab("视频", "视频"), tab("收藏", "收藏")})
                       .accessibilityIdentifier("AlbumTabMenu"),
                   Spacer(),
                   Button(SystemImage("plus")
                              .font(Font::system(15, "semibold"))
                              .foregroundColor(ZunoTheme::textPrimary())
                              .frame(34, 34)
                              .background(Circle().fill(ZunoTheme::panelElevated())),
                          [self] { self->showPhotoPicker_ = true; })
                       .buttonStyle("plain")
                       .accessibilityLabel("继续选择")})
        .padding(EdgeInsets{10, 14, 10, 14})
        .background(ZunoTheme::background());
}

// Without items the cells are a button that asks for the picker and a hint; otherwise there is one
// tile per picked item.
View ChatLocalFlowSheet::albumPickerGrid() {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    Children cells;
    if (pickedAlbumMedia_->empty()) {
        cells.push_back(Button(VStack(StackOptions{.spacing = 8},
                                      {SystemImage("photo.on.rectangle.angled").font(Font::title2()), Text("打开相册").font(Font::caption())})
                                   .foregroundColor(ZunoTheme::textPrimary())
                                   .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                                   .aspectRatio(1, "fit")
                                   .background(ZunoTheme::panelElevated()),
                               [self] { self->showPhotoPicker_ = true; })
                            .buttonStyle("plain")
                            .accessibilityIdentifier("AlbumOpenPicker"));
        cells.push_back(EmptyStickerHint{"打开系统相册选择图片", "不会插入客户端内置占位图片。"}.body());
    } else {
        for (const auto& m : *pickedAlbumMedia_) {
            const bool video = m.kind == PickedChatMediaKind::video;
            // The item's own id is the cell's identity, and it stays the same when a placeholder
            // is replaced by the loaded item.
            cells.push_back(albumGridTile(m.id, m.title, video ? "picked:video" : "picked:photo", video).id(m.id));
        }
    }
    const auto column = GridColumn::flexible();
    // Seven items fill rows of three, three and one.
    return LazyVGrid({column, column, column}, 2, std::move(cells)).padding(Edges::horizontal, 2).padding(Edges::bottom, 12);
}

View ChatLocalFlowSheet::albumGridTile(const std::string& id, const std::string& title, const std::string& kind, bool isVideo) {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    // The kind's placeholder stands for the picture: the grid never decodes picked bytes.
    View face = LocalPhotoPreview{kind}.body().aspectRatio(1, "fill").clipped().overlay(albumSelectionBadge(id).padding(7),
                                                                                        Alignment::topTrailing);
    if (isVideo)
        face = face.overlay(HStack(StackOptions{.spacing = 3}, {SystemImage("play.fill"), Text("00:12")})
                                .font(Font::caption2().weighted("semibold"))
                                .foregroundColor(Color::whiteColor())
                                .padding(EdgeInsets{3, 6, 3, 6})
                                .background(Capsule().fill(Color::black().opacity(0.45)))
                                .padding(6),
                            Alignment::bottomLeading);
    // The id is captured by value because the parameter is only a reference. The selection is read
    // at the time of the tap, and the changed set is assigned back as a new value.
    return Button(face, [self, id] { self->selectedPhotos_ = albumFlow::toggled(*self->selectedPhotos_, id); })
        .buttonStyle("plain")
        .accessibilityLabel(title)
        .accessibilityIdentifier("AlbumTile-" + id);
}

// Works out the order anew for each tile, so the numbers close up after a change: with the order
// b, d the badge of d is index 1 plus 1, so 2; once b is deselected, d shows 1.
View ChatLocalFlowSheet::albumSelectionBadge(const std::string& id) const {
    const auto order = selectedPhotoOrder();
    const auto at = std::find(order.begin(), order.end(), id);
    const std::string identifier = "AlbumBadge-" + id;
    // Both forms have the same size and identifier, so a tap changes neither the layout nor the
    // name under which the badge is found.
    if (at == order.end())
        return ZStack({Circle().fill(Color::black().opacity(0.18)), Circle().stroke(Color::whiteColor(), 1.5)})
            .frame(24, 24)
            .accessibilityIdentifier(identifier);
    return ZStack({Circle().fill(ZunoTheme::primary()),
                   Text(std::to_string(at - order.begin() + 1)).font(Font::caption().weighted("bold")).foregroundColor(ZunoTheme::onPrimary())})
        .frame(24, 24)
        .accessibilityIdentifier(identifier);
}

// The bar does not know what is sent; the caller passes that in as a callback. An empty selection
// disables preview and send, while the full-size switch can be set beforehand.
View ChatLocalFlowSheet::albumPickerBottomBar(std::function<void()> send) {
    auto self = std::static_pointer_cast<ChatLocalFlowSheet>(shared_from_this());
    const bool none = selectedPhotos_->empty();
    const bool original = *includeOriginalPhoto_;
    View preview = Button("预览", [] {})
                       .foregroundColor(none ? ZunoTheme::textSecondary() : ZunoTheme::textPrimary())
                       .disabled(none)
                       .accessibilityIdentifier("AlbumPreview");
    View fullSize = Button(HStack(StackOptions{.spacing = 6}, {SystemImage(original ? "checkmark.circle.fill" : "circle"), Text("原图")})
                               .foregroundColor(original ? ZunoTheme::primary() : ZunoTheme::textPrimary()),
                           [self] { self->includeOriginalPhoto_ = !*self->includeOriginalPhoto_; })
                        .buttonStyle("plain")
                        .accessibilityIdentifier("AlbumOriginal");
    View sendButton = Button(Text(albumFlow::sendLabel(selectedPhotos_->size()))
                                 .font(Font::body().weighted("semibold"))
                                 .foregroundColor(ZunoTheme::onPrimary())
                                 .padding(Edges::horizontal, 18)
                                 .frame(FrameSpec{.height = 38})
                                 .background(Capsule().fill(none ? ZunoTheme::textSecondary().opacity(0.35) : ZunoTheme::primary())),
                             std::move(send))
                          .buttonStyle("plain")
                          .disabled(none)
                          .accessibilityIdentifier("AlbumSend");
    return HStack(StackOptions{.spacing = 14}, {preview, fullSize, Spacer(), sendButton})
        .padding(EdgeInsets{10, 16, 10, 16})
        .background(ZunoTheme::panelElevated())
        .overlay(Rectangle().fill(ZunoTheme::separator().opacity(0.65)).frame(FrameSpec{.height = 1, .maxWidth = infinity}), Alignment::top);
}

} // namespace zuno
