/*
 * Checks small parts of the moments UI: who may see a post, the upload queue, importing a picked
 * video, ending editing by a tap, and the notice for a locked video. The view tests mount their
 * piece in a TestHost and find nodes by identifier, text or symbol, so layout is mostly left open.
 * The import test works on real files in temporary directories and removes them at its end. Each
 * test builds its own state and relies on none of the others.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Moments/LockedVideoView.hpp"
#include "app/Moments/MomentKeyboardDismissGesture.hpp"
#include "app/Moments/MomentVisibilityScreen.hpp"
#include "app/Moments/PickedMomentVideoFile.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/app/MomentsViews/MomentsViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::momtest;
namespace fs = std::filesystem;

TEST(MomentVisibilityScreen, ShowsTheTitleAndTheSortedViewerLines) {
    struct Case {
        const char* name;
        MomentVisibilityScreen screen;
        // nullopt means that the line must be absent, not that it is there without text.
        std::optional<std::string> allowed, denied;
    };
    // Ids come in unsorted and must read in numeric order: {300, 7, 12} becomes "7, 12, 300",
    // where sorting them as text would put 12 first.
    const Case cases[] = {
        {"public, no lists", {"公开", {}, {}}, std::nullopt, std::nullopt},
        {"partial allow", {"部分可见", {16, 11}, {}}, "允许查看：11, 16", std::nullopt},
        {"partial deny", {"不给谁看", {}, {300, 7, 12}}, std::nullopt, "不可查看：7, 12, 300"},
        {"both lists", {"部分可见", {1}, {2}}, "允许查看：1", "不可查看：2"},
    };
    for (const auto& c : cases) {
        auto harness = std::make_shared<ViewHarness>([&] { return NavigationStack(c.screen.body()); });
        TestHost host(harness);
        EXPECT_TRUE(host.exists(Query::byId("MomentVisibilityScreen"))) << c.name;
        EXPECT_EQ(host.get(Query::byId("MomentVisibilityTitle")).text.str(), c.screen.visibilityTitle) << c.name;
        auto* allowed = host.find(Query::byId("MomentVisibilityAllowed"));
        auto* denied = host.find(Query::byId("MomentVisibilityDenied"));
        // A missing node is turned into nullopt, so one comparison covers both presence and
        // wording.
        EXPECT_EQ(allowed ? std::optional(allowed->text.str()) : std::nullopt, c.allowed) << c.name;
        EXPECT_EQ(denied ? std::optional(denied->text.str()) : std::nullopt, c.denied) << c.name;
        EXPECT_TRUE(host.exists(Query::byText("朋友圈在客户端仍会做二次过滤，服务端返回后本地再按可见范围裁剪。"))) << c.name;
    }
}

TEST(MomentUploadQueueRows, StateTextPercentBarAndDetail) {
    struct Percent {
        double fraction;
        const char* text;
    };
    // The percentage is cut, not rounded: 0.999 is 99.9 percent and reads 99%, so unfinished
    // uploads of that kind do not already claim 100%.
    for (const auto& c : {Percent{0, "0%"}, Percent{0.5, "50%"}, Percent{0.999, "99%"}, Percent{1.0, "100%"}})
        EXPECT_EQ(uploadPercentText(c.fraction), c.text) << c.fraction;

    // The harness reads this vector by reference on every draw, so the assignment further down
    // shows up after invalidate().
    std::vector<MomentUploadQueueRow> items;
    auto harness = std::make_shared<ViewHarness>([&] { return List({Section(MomentUploadQueueRows(items))}); });
    TestHost host(harness);
    EXPECT_FALSE(host.exists(Query::byText("上传队列"))) << "an empty queue draws nothing";

    // A waiting photo without a fraction, a video half way, and a failed photo with a detail text.
    // The bar is expected just where a fraction is given.
    items = {{"p", false, "等待上传", std::nullopt, ""},
             {"v", true, "上传中", 0.5, ""},
             {"f", false, "上传失败", std::nullopt, "媒体上传失败：timeout"}};
    invalidate();
    host.settle();
    EXPECT_TRUE(host.exists(Query::byText("上传队列")));
    struct Row {
        const char* id;
        const char* symbol;
        bool bar;
        const char* label;
    };
    for (const auto& r : {Row{"p", "photo", false, "上传队列 等待上传"}, Row{"v", "video", true, "上传队列 上传中"},
                          Row{"f", "photo", false, "上传队列 上传失败"}}) {
        auto& row = host.get(Query::byId(std::string("MomentUploadRow-") + r.id));
        // The label is the section title and the state text; neither the percentage nor the
        // failure detail is part of it.
        EXPECT_EQ(row.more().accessibilityLabel, r.label) << r.id;
        bool hasBar = false, hasSymbol = false;
        // The bar and the symbol may sit at any depth of the row, so the whole subtree is
        // searched. std::function gives the lambda a name it can call itself by.
        std::function<void(const Node&)> walk = [&](const Node& n) {
            if (n.kind == Kind::progress) hasBar = true;
            if (n.symbol == r.symbol) hasSymbol = true;
            for (const auto& ch : n.children) walk(*ch);
        };
        walk(row);
        EXPECT_EQ(hasBar, r.bar) << r.id;
        EXPECT_TRUE(hasSymbol) << r.id;
    }
    EXPECT_TRUE(host.exists(Query::byText("50%")));
    auto& detail = host.get(Query::byText("媒体上传失败：timeout"));
    EXPECT_EQ(detail.mod("foregroundColor")->colors.front(), ZunoTheme::warning());
}

TEST(PickedMomentVideoFile, CopiesUnderAFreshNameKeepingTheExtension) {
    const fs::path source = paths::makeTempDirectory();
    // The test never creates this subfolder, so import has to do it.
    const fs::path drafts = paths::makeTempDirectory() / "drafts";
    {
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // import reads the file.
        std::ofstream(source / "clip.mp4") << "movie";
        std::ofstream(source / "noext") << "raw";
    }
    auto a = PickedMomentVideoFile::import(source / "clip.mp4", drafts);
    auto b = PickedMomentVideoFile::import(source / "clip.mp4", drafts);
    auto c = PickedMomentVideoFile::import(source / "noext", drafts);
    EXPECT_NE(a.url, b.url) << "two picks, two copies";
    // A source without an extension gets .mov. The stem is 36 characters with a dash at index 8,
    // the shape of a UUID in text form.
    for (const auto& [copy, ext] : {std::pair{a.url, ".mp4"}, {b.url, ".mp4"}, {c.url, ".mov"}}) {
        EXPECT_EQ(copy.parent_path(), drafts);
        EXPECT_EQ(copy.extension(), ext);
        EXPECT_EQ(copy.stem().string().size(), 36u) << copy;
        EXPECT_EQ(copy.stem().string()[8], '-');
        EXPECT_TRUE(fs::exists(copy));
    }
    EXPECT_TRUE(fs::exists(source / "clip.mp4")) << "copied, not moved";
    std::ifstream in(a.url);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "movie");

    const auto before = std::distance(fs::directory_iterator(drafts), {});
    // The entry count is taken before this failing call and compared after it, so a file left
    // behind in the drafts folder would show.
    EXPECT_THROW(PickedMomentVideoFile::import(source / "missing.mov", drafts), fs::filesystem_error);
    EXPECT_EQ(std::distance(fs::directory_iterator(drafts), {}), before) << "no partial copy";
    fs::remove_all(source);
    // The parent is the temporary directory itself; removing just the subfolder would leave it on
    // disk.
    fs::remove_all(drafts.parent_path());
}

TEST(MomentKeyboardDismissGesture, TapsOnTheFormEndEditingFieldsAndControlsKeepTheirs) {
    struct Form : Component {
        // Counts the gesture's callbacks and the button's own action separately, so the test can
        // tell which of the two received a tap.
        State<std::string> text{};
        State<bool> on{false};
        FocusState<int> focus{};
        int taps = 0, buttonTaps = 0;
        View body() override {
            return MomentKeyboardDismissGesture(
                List({Section({TextField("说点什么", text.binding()).focused(focus.binding(), 1).accessibilityIdentifier("Field"),
                               Button("发布", [this] { ++buttonTaps; }), Toggle("上传原图", on.binding()).accessibilityIdentifier("Switch")},
                              Text("发布设置")),
                      Section({Text("label").accessibilityIdentifier("Label"), SystemImage("photo").accessibilityIdentifier("Picture")})})
                    .accessibilityIdentifier("Form"),
                [this] {
                    ++taps;
                    dismissMomentKeyboard();
                });
        }
    };
    auto form = std::make_shared<Form>();
    TestHost host(form);
    host.tap(Query::byId("Field"));
    host.type(Query::byId("Field"), "hi");
    host.tap(Query::byText("发布"));
    host.tap(Query::byId("Switch"));
    EXPECT_EQ(form->taps, 0) << "typing and controls never fire it";
    EXPECT_EQ(form->buttonTaps, 1) << "the control still gets its tap";
    EXPECT_TRUE(*form->on);
    // The focus set by tapping the field has survived the button and the switch, so using a
    // control does not end editing.
    EXPECT_EQ(form->focus.get(), std::optional<int>(1));
    // A label, a picture, a section title and the form's empty space each end editing.
    for (const auto& where : {Query::byId("Label"), Query::byId("Picture"), Query::byText("发布设置"), Query::byId("Form")}) {
        // The previous round cleared the focus. Without setting it again, the check after the tap
        // would pass even if the tap did nothing.
        form->focus.set(1);
        const int before = form->taps;
        host.tap(where);
        // Exactly one more: a tap on a nested label must not fire the gesture again for the
        // section or list around it.
        EXPECT_EQ(form->taps, before + 1);
        EXPECT_FALSE(form->focus.get()) << "editing ended";
    }
}

TEST(LockedVideoView, LockAboveTheNotice) {
    auto harness = std::make_shared<ViewHarness>([] { return LockedVideoView(); });
    TestHost host(harness);
    auto& column = host.get(Query::byId("LockedVideoState"));
    // ASSERT stops the test here, as the lines below index both children and would read past the
    // end of a shorter list.
    ASSERT_EQ(column.children.size(), 2u);
    EXPECT_EQ(column.children[0]->symbol, "lock.fill");
    EXPECT_EQ(column.children[1]->text.str(), "您不可见此视频");
}
