/*
 * Lets the user write a post, attach pictures and videos, and publish it. The draft lives in the
 * shared MomentsStore: form() binds its fields straight to the store, while the page itself keeps
 * focus, navigation path, picker state and the original-picture switch. Picked files go from the
 * photo picker to appendPickedMedia(), which has loadPickedFile() do the slow work in the
 * background and adds the results to the draft one by one. publish() starts publishAndClose(),
 * which closes the page only when the store returns a post.
 */
#include "app/Moments/MomentComposeScreen.hpp"

#include <algorithm>

#include "app/Conversation/LocalFlows/PickedItemImport.hpp"
#include "app/Moments/MediaGrid.hpp"
#include "app/Moments/MomentKeyboardDismissGesture.hpp"
#include "app/Moments/MomentPictureNormalization.hpp"
#include "app/Moments/MomentTileAdapter.hpp"
#include "app/Moments/MomentViewerPickerScreen.hpp"
#include "app/Moments/MomentVisibilityScreen.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "app/Moments/PickedMomentVideoFile.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/media/PngEncoder.hpp"

namespace zuno {

using namespace ui;
using moments::MomentMedia;
using moments::MomentMediaKind;
using moments::MomentsStore;


namespace {

void composeLog(const std::string& line) { logLine("[MomentComposeScreen] " + line); }

// Names for the log only, not for the user. The return after the switch answers for a value
// outside the enum.
const char* caseName(moments::MomentVisibility v) {
    switch (v) {
    case moments::MomentVisibility::public_: return "public";
    case moments::MomentVisibility::friends: return "friends";
    case moments::MomentVisibility::private_: return "private";
    case moments::MomentVisibility::partialAllow: return "partialAllow";
    case moments::MomentVisibility::partialDeny: return "partialDeny";
    }
    return "friends";
}

template <class T>
Binding<T> bind(std::shared_ptr<MomentsStore> store, Published<T> MomentsStore::*field) {
    // The member pointer chooses which store field the control edits. Both closures hold the
    // shared pointer, so the store lives as long as the binding does.
    return Binding<T>([store, field] { return ((*store).*field).get(); }, [store, field](T v) { (*store).*field = std::move(v); });
}

// The type the bytes say first: a JPEG, PNG, GIF, WebP or HEIF signature.
std::optional<std::string> sniffedImageType(const Bytes& b) {
    // The length check comes first, so short or empty data gives false instead of a read past the
    // end. `at` is the offset where the signature must begin.
    auto starts = [&](std::initializer_list<int> sig, std::size_t at = 0) {
        if (b.size() < at + sig.size()) return false;
        std::size_t i = at;
        for (int c : sig)
            if (b[i++] != c) return false;
        return true;
    };
    if (starts({0xFF, 0xD8, 0xFF})) return "image/jpeg";
    if (starts({0x89, 'P', 'N', 'G'})) return "image/png";
    if (starts({'G', 'I', 'F', '8'})) return "image/gif";
    // RIFF is a container that WAV and AVI also use, so the format name at offset 8, after the
    // four-byte size, decides.
    if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return "image/webp";
    // The first four bytes hold a box size, so "ftyp" is looked for at offset 4. MP4 files carry
    // it too, and only the brand at offset 8 tells them apart: "heic" matches, while "isom" falls
    // through to no answer.
    if (starts({'f', 't', 'y', 'p'}, 4) && (starts({'h', 'e', 'i', 'c'}, 8) || starts({'h', 'e', 'i', 'x'}, 8) || starts({'m', 'i', 'f', '1'}, 8)))
        return "image/heic";
    return std::nullopt;
}

// The result of one import. A set media means success; otherwise error holds the text for the
// user. logLine may be filled in either case and is written later by appendPickedMedia().
struct LoadedItem {
    std::optional<MomentMedia> media;
    std::string error;
    std::string logLine;
};

// Reads, copies and compresses one picked file away from the main executor.
LoadedItem loadPickedFile(const std::filesystem::path& file, bool original, const std::filesystem::path& drafts) {
    LoadedItem out;
    MomentMedia m;
    // The id does not come from the file name, so picking the same file again does not reuse a
    // name-based id.
    m.id = "picked-" + SendDraft::newClientMsgID();
    if (pickedItems::isMovie(file)) {
        // Import failures are caught here and turned into an error text, so one bad video does not
        // end the loop over the remaining files.
        try {
            auto copy = PickedMomentVideoFile::import(file, drafts);
            m.kind = MomentMediaKind::video;
            m.localFileURL = copy.url;
            m.mimeType = file.extension() == ".mov" ? "video/quicktime" : "video/mp4";
            out.logLine = "video loaded url=" + copy.url.string();
            out.media = std::move(m);
        } catch (const std::exception& e) {
            out.error = "视频读取失败：无法读取 " + file.filename().string();
            out.logLine = std::string("video copy failed: ") + e.what();
        }
        return out;
    }
    auto bytes = pickedItems::readFile(file);
    if (!bytes) {
        out.error = "图片读取失败：无法读取 " + file.filename().string();
        return out;
    }
    ComposedPicture picture;
    if (original) {
        picture.data = std::move(*bytes);
        out.logLine = "image original bytes=" + std::to_string(picture.data.size());
        // The type is worked out from the picture's bytes, so this must run before they are moved
        // into localPreviewData below.
        m.mimeType = pickedPictureMimeType(picture, file);
    } else {
        // When normalization fails, both numbers in the log are equal, because the source bytes
        // are passed on unchanged.
        const auto sourceBytes = bytes->size();
        picture = compressedPickedImageData(*bytes);
        out.logLine = "image compressed sourceBytes=" + std::to_string(sourceBytes) + " uploadBytes=" + std::to_string(picture.data.size());
        m.mimeType = pickedPictureMimeType(picture, file);
    }
    m.kind = MomentMediaKind::image;
    m.localPreviewData = std::move(picture.data);
    out.media = std::move(m);
    return out;
}

} // namespace

// Tries to re-encode the picture as a JPEG. If that gives nothing, the source bytes are returned
// with compressed false, which makes pickedPictureMimeType() look at the bytes instead of assuming
// a JPEG.
ComposedPicture compressedPickedImageData(const Bytes& data) {
    if (auto jpeg = moments::normalizedMomentPicture(data, moments::momentPictureQuality)) return {std::move(*jpeg), true};
    return {data, false};
}

// Goes from the strongest evidence to the weakest: our own re-encoding, then the signature in the
// bytes, then the file extension. An original named "a.jpg" whose bytes start with the PNG
// signature is therefore sent as image/png.
std::string pickedPictureMimeType(const ComposedPicture& picture, const std::filesystem::path& file) {
    if (picture.compressed) return "image/jpeg";
    if (auto sniffed = sniffedImageType(picture.data)) return *sniffed;
    const auto ext = file.extension().string();
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif" || ext == ".webp" || ext == ".heic")
        return pickedItems::imageMimeType(file);
    // Not a picture we know: sent as what it is, never labelled a JPEG.
    return "application/octet-stream";
}

// Builds a 16 by 16 picture in memory: a white 8 by 8 square, columns and rows 4 to 11, centred on
// an opaque teal ground. It needs no file or photo picker.
MomentMedia momentTestImageMedia() {
    media::Image img;
    img.width = img.height = 16;
    img.rgba.resize(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Rows follow one another with four bytes per pixel, so x = 5, y = 4 starts at byte (4
            // × 16 + 5) × 4 = 276 of 1024.
            auto* px = img.rgba.data() + (static_cast<std::size_t>(y) * 16 + x) * 4;
            const bool white = x >= 4 && x < 12 && y >= 4 && y < 12;
            // The platform's teal: 48, 176, 199.
            px[0] = white ? 255 : 48;
            px[1] = white ? 255 : 176;
            px[2] = white ? 255 : 199;
            px[3] = 255;
        }
    MomentMedia m;
    m.id = "uitest-image-" + SendDraft::newClientMsgID();
    m.kind = MomentMediaKind::image;
    m.localPreviewData = media::encodePng(img);
    m.mimeType = "image/png";
    return m;
}

// The page draws from the store's fields, so it observes the store from the start; the pointer
// must not be null.
MomentComposeScreen::MomentComposeScreen(std::shared_ptr<MomentsStore> store) : store_(std::move(store)) { observe(*store_); }

View MomentComposeScreen::make(std::shared_ptr<MomentsStore> store) {
    return child<MomentComposeScreen>([store] { return std::make_shared<MomentComposeScreen>(store); });
}

void MomentComposeScreen::dismissComposeKeyboard(const std::string& reason) {
    // Read before the focus is cleared, or the log line would report false each time.
    const bool hadFocus = focusedField_.get().has_value();
    focusedField_.set(std::nullopt);
    dismissMomentKeyboard();
    composeLog("dismiss keyboard reason=" + reason + " hadFocus=" + (hadFocus ? "true" : "false"));
}

// Runs from the button's handler, which cannot wait, so the publishing itself is spawned as a
// coroutine on the main executor. The log line records the length of the text and the number of
// media, not their content.
void MomentComposeScreen::publish() {
    dismissComposeKeyboard("publish tap");
    composeLog("publish tapped publishState=" + store_->publishState.get() + " textChars=" +
               std::to_string(unicode::graphemeCount(store_->draftText.get())) + " mediaCount=" + std::to_string(store_->draftMedia.get().size()) +
               " visibility=" + caseName(store_->draftVisibility.get()));
    auto self = std::static_pointer_cast<MomentComposeScreen>(shared_from_this());
    spawnDetached(mainExecutor(), publishAndClose(self), "[MomentComposeScreen]");
}

// Taking the shared pointer by value keeps the page alive across the wait, so dismiss() still has
// an object to act on.
Task<void> MomentComposeScreen::publishAndClose(std::shared_ptr<MomentComposeScreen> me) {
    auto post = co_await me->store_->publish(false);
    // Without a post the page stays open, and form() shows the store's publishError if there is
    // one.
    if (!post) {
        composeLog("publish returned nil state=" + me->store_->publishState.get() + " error=" + me->store_->publishError.get().value_or("nil"));
        co_return;
    }
    composeLog("publish succeeded, dismissing compose");
    me->dismiss();
}

// Handles the files one after another in the order given, so the draft keeps that order. self is
// held by value because the page may be closed while a file is loading.
Task<void> MomentComposeScreen::appendPickedMedia(std::shared_ptr<MomentComposeScreen> self, std::vector<std::string> files) {
    composeLog("appendPickedMedia start count=" + std::to_string(files.size()));
    auto store = self->store_;
    for (const auto& name : files) {
        // Checked again for each file, since the draft may have changed during the wait and a
        // failed file takes up no place. With a limit of 9 and 7 items held, four good files add
        // two, and the loop stops at the third.
        if (store->draftMedia.get().size() >= MomentsStore::maxDraftMedia) break;
        const std::filesystem::path file(name);
        composeLog(std::string("append item id=") + file.filename().string() + " isVideo=" + (pickedItems::isMovie(file) ? "true" : "false"));
        // The switch and the draft directory are read here, before the background work starts. The
        // worker gets copies and touches neither the page nor the store.
        const bool original = *self->uploadOriginalImages_;
        const auto drafts = store->draftDirectory();
        auto loading = runInBackground([file, original, drafts] { return loadPickedFile(file, original, drafts); });
        auto loaded = co_await std::move(loading);
        // A failed file is reported through the store and skipped; the files after it are still
        // tried.
        if (!loaded.media) {
            if (!loaded.logLine.empty()) composeLog(loaded.logLine);
            store->recordDraftMediaError(loaded.error);
            continue;
        }
        composeLog(loaded.logLine);
        store->addDraftMedia(std::move(*loaded.media));
    }
}

View MomentComposeScreen::form() {
    auto store = store_;
    const auto& media = store->draftMedia.get();
    const int count = static_cast<int>(media.size());
    // No tap callback is given, so tapping a tile in this preview does nothing.
    Children mediaRows{MediaGrid{momentTileMedia(media)}.body()};
    // At the limit a plain label replaces the button, so the picker cannot be opened from here.
    if (count >= static_cast<int>(MomentsStore::maxDraftMedia)) {
        mediaRows.push_back(Label("添加媒体 9/9", "photo.on.rectangle").foregroundColor(Color::secondaryLabel()));
    } else {
        mediaRows.push_back(Button(Label("添加媒体 " + std::to_string(count) + "/9", "photo.on.rectangle"), [this] { picking_ = true; })
                                .accessibilityIdentifier("MomentComposeAddMedia"));
#ifdef ZUNO_TEST_HOOKS
        // The test button needs both a build with ZUNO_TEST_HOOKS and this environment variable
        // set to exactly "1".
        if (processInfo::environment("ZUNO_UITESTS") == std::optional<std::string>("1"))
            mediaRows.push_back(Button(Label("添加测试图片", "photo.badge.plus"), [store] { store->addDraftMedia(momentTestImageMedia()); }));
#endif
    }
    std::vector<MomentUploadQueueRow> queue;
    for (const auto& item : store->uploadQueueItems.get())
        queue.push_back({item.id, item.kind == MomentMediaKind::video, std::string(item.title()), item.progress(), item.detail});
    for (auto& row : MomentUploadQueueRows(queue)) mediaRows.push_back(row);

    std::vector<std::pair<moments::MomentVisibility, std::string>> options;
    for (auto v : moments::allMomentVisibilities) options.push_back({v, std::string(moments::title(v))});
    Children settings{Picker("可见性", bind(store, &MomentsStore::draftVisibility), options).accessibilityIdentifier("MomentComposeVisibility")};
    // The link to the contact list appears only for visibilities that need chosen people, and its
    // label shows how many are selected.
    if (moments::requiresPicker(store->draftVisibility.get()))
        settings.push_back(NavigationLink(std::string("viewers"), Label("选择联系人 " + std::to_string(store->selectedViewerIDs.get().size()), "person.2"))
                               .accessibilityIdentifier("MomentComposeViewers"));
    // The focus binding works with plain ints, hence the casts. The text, location and topic
    // fields share focusedField_, so clearing it in dismissComposeKeyboard() takes focus from
    // whichever one has it.
    settings.push_back(TextField("所在位置", bind(store, &MomentsStore::draftLocation)).focused(focusedField_.binding(), static_cast<int>(location)));
    settings.push_back(TextField("话题", bind(store, &MomentsStore::draftTopic)).focused(focusedField_.binding(), static_cast<int>(topic)));
    settings.push_back(Toggle("上传原图", uploadOriginalImages_.binding()));

    Children sections{Section({TextField("这一刻的想法...", bind(store, &MomentsStore::draftText), true)
                                   .lineLimit(4, 8)
                                   .focused(focusedField_.binding(), static_cast<int>(text))
                                   .accessibilityIdentifier("MomentComposeText")}),
                      Section(mediaRows, Text("媒体")), Section(settings, Text("发布设置"))};
    // body() compares with the same "posting" string to disable the publish button, so the two
    // must change together.
    if (store->publishState.get() == "posting")
        sections.push_back(Section({HStack(StackOptions{.spacing = 8}, {ProgressView(), Text("发布中")}).foregroundColor(Color::secondaryLabel())}));
    if (const auto& error = store->publishError.get())
        sections.push_back(Section({Text(*error).font(Font::footnote()).foregroundColor(ZunoTheme::warning()).textSelection().accessibilityIdentifier(
            "MomentComposeError")}));
    return List(sections).listStyle("insetGrouped");
}

View MomentComposeScreen::body() {
    auto self = std::static_pointer_cast<MomentComposeScreen>(shared_from_this());
    auto store = store_;
    // Both sizes are cast before subtracting, so a draft over the limit gives a negative number
    // instead of a huge unsigned one. The picker below raises it to 0; with a limit of 9 and 7
    // items held it is told 2.
    const int free = static_cast<int>(MomentsStore::maxDraftMedia) - static_cast<int>(store->draftMedia.get().size());
    View root = MomentKeyboardDismissGesture(form(), [self] { self->dismissComposeKeyboard("form tap"); })
                    .navigationTitle("分享到朋友圈")
                    .toolbarItem("cancellationAction", Button("取消", [self] { self->dismiss(); }))
                    .toolbarItem("confirmationAction", Button("发布", [self] { self->publish(); })
                                                           .disabled(store->publishState.get() == "posting")
                                                           .accessibilityIdentifier("MomentComposePublish"));
    // The route's name is ignored, because the viewers link in form() is the one destination this
    // page offers.
    View stack = NavigationStack(path_.binding(), root, [store](const std::string&) {
        return MomentViewerPickerScreen{store}.body();
    });
    // The appear and change handlers only write log lines. The picker's result handler does real
    // work: it spawns appendPickedMedia() with a shared pointer to the page and returns without
    // waiting for the files.
    return stack.accessibilityIdentifier("MomentComposeScreen")
        .onAppear([store] {
            composeLog("appeared publishState=" + store->publishState.get() + " draftMediaCount=" + std::to_string(store->draftMedia.get().size()));
        })
        .onChange(store->publishState.get(), [](const std::string&, const std::string& now) { composeLog("publishState changed " + now); })
        .onChange(store->publishError.get(),
                  [](const std::optional<std::string>&, const std::optional<std::string>& now) {
                      composeLog("publishError changed " + now.value_or("nil"));
                  })
        .platformPiece("photoPicker", picking_.binding(), {{"filter", "imagesAndVideos"}, {"maxSelectionCount", std::to_string(std::max(free, 0))}},
                       [self](const std::vector<std::string>& files) {
                           composeLog("pickedMediaItems changed count=" + std::to_string(files.size()));
                           spawnDetached(mainExecutor(), appendPickedMedia(self, files), "[MomentComposeScreen]");
                       });
}

} // namespace zuno
