// The pending tray above the chat's composer, driven through the chat screen that owns its list:
// numbering, moves and removal by id, the full-size switch and the send that empties it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Chat/ChatScreenRules.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/LocalFlows/PendingMediaTray.hpp"
#include "platform/capture/CameraSource.hpp"
#include "platform/media/Image.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/support/GeneratedVideo.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace ui;

constexpr std::int64_t kChat = 7;

// Four by four pixels at four bytes each make the 64 bytes, all set to the shade. Different shades
// keep the test photos apart.
Bytes jpeg(std::uint8_t shade) { return *media::encodeJpeg(media::Image{4, 4, Bytes(64, shade)}, 0.9); }

// Empty data stands for an item without bytes. The type hint stays JPEG whatever the data holds,
// so it says nothing about whether the bytes decode.
PickedChatMedia photo(std::string id, std::optional<Bytes> data) {
    return PickedChatMedia{.id = std::move(id), .title = "图片", .subtitle = "系统相册 · 图片", .kind = PickedChatMediaKind::photo,
                           .data = std::move(data), .mimeHint = "image/jpeg"};
}

// Every text drawn inside a node.
std::vector<std::string> textsUnder(const Node& node) {
    // A node's own text comes first, then that of its children in order, so the result follows the
    // tree from top to bottom.
    std::vector<std::string> out;
    if (node.kind == Kind::text) out.emplace_back(node.text);
    for (const auto& child : node.children) {
        auto more = textsUnder(*child);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// The tray alone, over an owner that keeps the list as the chat screen does, so items the
// screen would never hold (no bytes at all) can be shown too.
class TrayOwner final : public Component {
public:
    explicit TrayOwner(std::vector<PickedChatMedia> media) : media_(std::move(media)) {}
    View body() override {
        // An empty list draws nothing at all, which is how the tray disappears after the last
        // removal.
        if (media_->empty()) return EmptyView();
        // The callbacks outlive this call, so they hold a shared reference to the owner. This
        // needs an owner created through make_shared.
        auto self = std::static_pointer_cast<TrayOwner>(shared_from_this());
        return PendingMediaTray{*media_,
                                caption_.binding(),
                                original_.binding(),
                                [self](const std::string& id) {
                                    // Erases every item with the id, not just the first, so two
                                    // items that share an id go together.
                                    self->media_.modify([&](auto& v) { std::erase_if(v, [&](const auto& m) { return m.id == id; }); });
                                },
                                [self](const std::string& id, int d) { self->media_ = chatScreen::movePendingMedia(*self->media_, id, d); },
                                [self] { ++self->sends; }}
            .body();
    }
    std::vector<std::string> order() const {
        std::vector<std::string> ids;
        for (const auto& m : *media_) ids.emplace_back(m.id);
        return ids;
    }
    // Counts uses of the send button, so a test can tell a tray emptied by removal from one
    // emptied by sending.
    int sends = 0;

private:
    State<std::vector<PickedChatMedia>> media_;
    State<std::string> caption_{std::string()};
    State<bool> original_{false};
};

class PendingTray : public ::testing::Test, public StoreFixture {
protected:
    void SetUp() override {
        store = makeStore(std::vector<ConversationSummary>{directRow(kChat, "Bob", 2)}, std::vector<ChatMessage>{});
        store->setConnectionState(ChatConnectionState::online());
        screen = std::make_shared<ChatScreen>(directRow(kChat, "Bob", 2), store);
        host = std::make_unique<TestHost>(screen);
        host->settle();
    }
    void pick(std::vector<PickedChatMedia> items) {
        // Each item is handed over in a call of its own, and the tray must collect them in the
        // order given. The screen settles once, after the last one.
        for (auto& item : items) screen->sendPickedMedia({item});
        host->settle();
    }
    std::vector<std::string> order() const {
        std::vector<std::string> ids;
        for (const auto& m : screen->pendingPickedMedia()) ids.emplace_back(m.id);
        return ids;
    }
    std::vector<ChatMessage> rowsOf(MessageKind kind) const {
        std::vector<ChatMessage> out;
        for (const auto& m : store->visibleMessages(kChat))
            if (m.kind == kind) out.push_back(m);
        return out;
    }

    std::shared_ptr<ConversationStore> store;
    std::shared_ptr<ChatScreen> screen;
    std::unique_ptr<TestHost> host;
};

TEST_F(PendingTray, TilesAreNumberedAndMoveOnePlaceAtATimeByTheirMenus) {
    EXPECT_FALSE(host->exists(Query::byId("PendingMediaTray"))) << "no tray while nothing waits";
    pick({photo("a", jpeg(10)), photo("b", jpeg(20)), photo("c", jpeg(30))});
    ASSERT_TRUE(host->exists(Query::byId("PendingMediaTray")));
    EXPECT_EQ(host->valueOf(Query::byId("PendingMediaIndex-a")), "1");
    EXPECT_EQ(host->valueOf(Query::byId("PendingMediaIndex-c")), "3");
    // The label counts from one, like the badge, so the second tile reads 2.
    EXPECT_EQ(host->get(Query::byId("PendingMedia-b")).more().accessibilityLabel, "待发送图片 2");
    EXPECT_EQ(host->contextMenuLabels(Query::byId("PendingMedia-a")), (std::vector<std::string>{"前移", "后移", "移除"}));

    // The runs field is what contextMenu must return: false for an entry that cannot be used at
    // that place. The order is checked either way, so a refused move must also change nothing.
    struct Step {
        const char* tile;
        const char* entry;
        bool runs;
        std::vector<std::string> after;
    };
    // The steps build on each other: each starts from the order the one before left behind.
    // Inserting or reordering a step changes what the later ones must expect.
    const std::vector<Step> steps = {
        {"a", "前移", false, {"a", "b", "c"}}, // the first cannot go further forward
        {"a", "后移", true, {"b", "a", "c"}},
        {"a", "前移", true, {"a", "b", "c"}},
        {"c", "后移", false, {"a", "b", "c"}}, // nor the last further back
        {"b", "后移", true, {"a", "c", "b"}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(host->contextMenu(Query::byId(std::string("PendingMedia-") + s.tile), s.entry), s.runs) << s.tile << " " << s.entry;
        EXPECT_EQ(order(), s.after) << s.tile << " " << s.entry;
    }
    EXPECT_EQ(host->valueOf(Query::byId("PendingMediaIndex-b")), "3") << "badges follow the new order";
}

TEST(PendingMediaTrayView, RemovingDropsEveryItemOfThatIdAndTheLastRemovalEmptiesTheOwner) {
    // Two items share the id "dup", and the last has no bytes. The chat screen would not hold such
    // a list, so the tray is shown over its own owner here.
    auto owner = std::make_shared<TrayOwner>(
        std::vector<PickedChatMedia>{photo("a", jpeg(10)), photo("dup", jpeg(20)), photo("dup", jpeg(30)), photo("solo", std::nullopt)});
    TestHost host(owner);
    // One tap on one of the two tiles is enough to remove both, because removal goes by id and not
    // by position.
    ASSERT_TRUE(host.tap(Query::byId("PendingMediaRemove-dup")));
    EXPECT_EQ(owner->order(), (std::vector<std::string>{"a", "solo"})) << "both copies of the id go";
    ASSERT_TRUE(host.contextMenu(Query::byId("PendingMedia-a"), "移除"));
    EXPECT_EQ(owner->order(), (std::vector<std::string>{"solo"}));
    // The last item left is first and last at once, so both moves are refused.
    EXPECT_FALSE(host.contextMenu(Query::byId("PendingMedia-solo"), "前移"));
    EXPECT_FALSE(host.contextMenu(Query::byId("PendingMedia-solo"), "后移")) << "one item moves nowhere";
    EXPECT_EQ(host.valueOf(Query::byId("PendingMediaIndex-solo")), "1");
    ASSERT_TRUE(host.tap(Query::byId("PendingMediaRemove-solo")));
    EXPECT_TRUE(owner->order().empty());
    EXPECT_FALSE(host.exists(Query::byId("PendingMediaTray")));
    // Emptying the tray by removal must not count as a send.
    EXPECT_EQ(owner->sends, 0);
}

TEST(PendingMediaTrayView, ThumbnailsDrawOnlyBytesThatDecode) {
    // One photo decodes, one has no bytes, and one has three bytes that are no picture. All three
    // get a tile, but only the first may show an image.
    TestHost host(std::make_shared<TrayOwner>(
        std::vector<PickedChatMedia>{photo("good", jpeg(40)), photo("none", std::nullopt), photo("junk", Bytes{1, 2, 3})}));
    auto images = host.findAll(Query::byKind(Kind::image));
    const auto drawn = std::count_if(images.begin(), images.end(), [](Node* n) { return n->more().imageBytes != nullptr; });
    EXPECT_EQ(drawn, 1) << "only the decodable photo is drawn";
    for (const char* id : {"none", "junk", "good"}) {
        bool placeholder = false;
        // The placeholder symbol carries no tile id itself, so the search climbs from each symbol
        // through its parents until it meets the tile with this id.
        for (auto* n : host.findAll(Query::bySymbol("photo")))
            for (Node* p = n; p; p = p->parent)
                if (p->accessibilityId == std::string("PendingMedia-") + id) placeholder = true;
        // Both sides must agree: the placeholder has to be there for "none" and "junk", and has to
        // be missing for "good".
        EXPECT_EQ(placeholder, std::string(id) != "good") << id;
    }
}

TEST_F(PendingTray, TheFullSizeSwitchReachesTheSendWhichEmptiesTheTrayAtOnce) {
    const Bytes original = jpeg(90);
    // Both passes use the same screen, so the second also shows that the tray can be filled and
    // sent again after the first send.
    for (bool fullSize : {false, true}) {
        SCOPED_TRACE(fullSize ? "full size" : "re-encoded");
        pick({photo("p", original)});
        EXPECT_EQ(textsUnder(host->get(Query::byId("PendingMediaSend"))), std::vector<std::string>{"1"}) << "the count it sends";
        if (fullSize) {
            ASSERT_TRUE(host->tap(Query::byId("PendingMediaOriginal")));
            EXPECT_TRUE(host->exists(Query::bySymbol("checkmark.circle.fill")));
            EXPECT_TRUE(screen->pendingSendOriginal());
        } else {
            EXPECT_TRUE(host->exists(Query::bySymbol("circle")));
        }
        // The spaces and the line break around the caption are there to be trimmed; the check
        // after the loop looks for the bare words.
        ASSERT_TRUE(host->type(Query::byId("PendingMediaCaption"), "  看这张\n"));
        // Counted before the tap, because the second pass already finds the first pass's photo in
        // the chat.
        const auto before = rowsOf(MessageKind::photo).size();
        ASSERT_TRUE(host->tap(Query::byId("PendingMediaSend")));
        // Checked right after the tap and before any wait: tray, switch and caption are cleared at
        // once, while the photo row may arrive later and is waited for below.
        EXPECT_FALSE(host->exists(Query::byId("PendingMediaTray")));
        EXPECT_FALSE(screen->pendingSendOriginal()) << "the switch is off again";
        EXPECT_EQ(screen->pendingCaption(), "");
        ASSERT_TRUE(host->runUntil([&] { return rowsOf(MessageKind::photo).size() == before + 1; }));
        const auto row = rowsOf(MessageKind::photo).back();
        ASSERT_TRUE(row.localPhotoData);
        // The flag is compared with the result, so each pass tests one direction: with full size
        // the bytes must be identical, and without it they must differ.
        EXPECT_EQ(*row.localPhotoData == original, fullSize) << "full size keeps the picked bytes, else they are re-encoded";
    }
    const auto texts = rowsOf(MessageKind::text);
    // One caption from each of the two passes makes two text rows.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const ChatMessage& m) { return m.text == "看这张"; }), 2)
        << "each caption goes trimmed as a text of its own";
}

TEST_F(PendingTray, ThePhotoPickerPutsPhotosInTheTrayAndSendsAVideoAtOnce) {
    const auto dir = paths::makeTempDirectory();
    // Writes a file and returns its path. The stream is a temporary, so the file is closed before
    // the path is handed to the picker.
    auto write = [&](const std::string& name, const Bytes& body) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
        return (dir / name).string();
    };
    screen->openMoreAction(MoreAction::album);
    host->settle();
    EXPECT_TRUE(screen->showsPhotoPicker());
    test::writeGeneratedVideo(dir / "clip.mp4");
    // Four picks, each with its own fate: two photos go to the tray, the video is sent as a row,
    // and gone.png, which was never written, is reported as an error.
    ASSERT_TRUE(host->completePiece("photoPicker", {write("a.jpg", jpeg(10)), (dir / "clip.mp4").string(), (dir / "gone.png").string(),
                                                    write("b.png", jpeg(20))}));
    // Loading goes on after the picker has closed, so the test waits for both photos and the video
    // row before it looks at either.
    ASSERT_TRUE(host->runUntil([&] { return screen->pendingPickedMedia().size() == 2 && !rowsOf(MessageKind::video).empty(); }));
    const auto& tray = screen->pendingPickedMedia();
    EXPECT_EQ(tray[0].title, "图片 1");
    // b.png was the fourth pick but is numbered 2, since neither the video nor the unreadable file
    // uses up a number.
    EXPECT_EQ(tray[1].title, "图片 2") << "numbered among the photos that loaded";
    EXPECT_EQ(tray[0].subtitle, "系统相册 · 图片");
    EXPECT_EQ(tray[0].mimeHint, "image/jpeg");
    EXPECT_EQ(tray[1].mimeHint, "image/png");
    EXPECT_TRUE(tray[0].id.starts_with("picked-"));
    EXPECT_NE(tray[0].id, tray[1].id);
    EXPECT_EQ(rowsOf(MessageKind::video).size(), 1u);
    // The read failure is shown through the store's connection state. get_if gives null for any
    // other state, so the pointer is checked before its text is read.
    auto* failed = std::get_if<ChatConnectionState::SyncFailed>(&store->connectionState().value);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, "图片读取失败：无法读取 gone.png");
}

TEST_F(PendingTray, TheChatsCameraPutsTheCapturedPhotoInTheTrayAsTheSystemCamerasPick) {
    // This check is global and makes the camera count as present, so the test does not depend on
    // the machine it runs on.
    capture::setCameraSourceCheck([] { return true; });
    // A failed ASSERT returns from the test early. Resetting the check in a destructor covers that
    // path too, so later tests do not inherit the override.
    struct Restore {
        ~Restore() { capture::setCameraSourceCheck({}); }
    } restore;
    const auto dir = paths::makeTempDirectory();
    const Bytes shot = jpeg(60);
    std::ofstream(dir / "shot.jpg", std::ios::binary).write(reinterpret_cast<const char*>(shot.data()), static_cast<std::streamsize>(shot.size()));

    screen->openMoreAction(MoreAction::camera);
    host->settle();
    ASSERT_TRUE(screen->showsSystemCamera());
    // Completing a piece that is not on screen returns false, and the same file can still be
    // delivered through the right one below.
    EXPECT_FALSE(host->completePiece("camera", {(dir / "shot.jpg").string()})) << "the chat opens the system camera, no other";
    // The system camera hands over two values, the media type and then the file's path, where the
    // other camera above was given a path alone.
    ASSERT_TRUE(host->completePiece("systemCamera", {"public.image", (dir / "shot.jpg").string()}));
    ASSERT_TRUE(host->runUntil([&] { return screen->pendingPickedMedia().size() == 1; }));
    const auto& item = screen->pendingPickedMedia().front();
    EXPECT_TRUE(item.id.starts_with("camera-"));
    EXPECT_EQ(item.title, "刚拍摄的照片");
    EXPECT_EQ(item.subtitle, "系统相机 \u00B7 照片");
    EXPECT_EQ(item.mimeHint, "image/jpeg");
    ASSERT_TRUE(item.data);
    // The bytes are decoded instead of compared with the shot, so the test holds even if the
    // picture was encoded again on the way.
    EXPECT_TRUE(media::decodeImage(*item.data)) << "the capture's picture, as JPEG";
}

} // namespace
} // namespace zuno
