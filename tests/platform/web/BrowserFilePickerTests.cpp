/*
 * Tests the way from a piece's picker options to files on disk. Options become a request for the
 * page's chooser, the page answers with a pick number and a file list, each file is then read by
 * its index and written under a cleaned name, and the page is told to release the pick. The first
 * tests check the pure conversions alone; the fixture runs the whole exchange against a scripted
 * page, where a cancelled choice gives no value but a choice whose files all failed gives an empty
 * list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/web/BrowserFilePicker.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/ScriptedDevicePage.hpp"

using namespace zuno;
using namespace zuno::web;
using test::ScriptedDevicePage;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Opened in binary mode so that no newline translation can change the bytes being compared.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BrowserFilePicker, PiecesOptionsBecomeWhatThePagesChooserOffers) {
    struct Case {
        const char* name;
        FilePickRequest got;
        FilePickRequest want;
    };
    // The fields are the accept list, whether several files may be chosen, and the largest count,
    // where 0 means no limit. A count of 1 turns multiple choice off, 9 and 0 turn it on, and a
    // count that is not a number, such as "lots", falls back to a single file.
    const std::vector<Case> cases = {
        {"chat photo picker", photoPickerRequest({{"filter", "imagesAndVideos"}, {"maxSelectionCount", "9"}}), {"image/*,video/*", true, 9}},
        {"scan from a photo", photoPickerRequest({{"filter", "images"}, {"maxSelectionCount", "1"}}), {"image/*", false, 1}},
        {"videos, no limit", photoPickerRequest({{"filter", "videos"}, {"maxSelectionCount", "0"}}), {"video/*", true, 0}},
        {"no options", photoPickerRequest({}), {"image/*,video/*", false, 1}},
        {"unreadable limit", photoPickerRequest({{"maxSelectionCount", "lots"}}), {"image/*,video/*", false, 1}},
        {"any data, one file", fileImporterRequest({{"contentTypes", "data"}, {"allowsMultipleSelection", "false"}}), {"", false, 1}},
        {"public.data", fileImporterRequest({{"allowedContentTypes", "public.data"}}), {"", false, 1}},
        {"pdf and images, several", fileImporterRequest({{"allowedContentTypes", "com.adobe.pdf, public.image"}, {"allowsMultipleSelection", "true"}}),
         {".pdf,application/pdf,image/*", true, 0}},
        {"one type takes anything", fileImporterRequest({{"allowedContentTypes", "public.image,public.data"}}), {"", false, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(BrowserFilePicker, NamesFromThePageStayInsideOurDirectory) {
    struct Case {
        std::string page, mime, want;
    };
    // Both slash styles count as separators, so only the last part of a path is kept. A leading
    // dot is dropped, ".." becomes "file", and newlines, NULs and colons turn into underscores.
    // The MIME type adds an extension only where the name has no plausible one: "photo" gains
    // .png, while ".draft version" is not taken for an extension and .txt is added after it. The
    // name with a NUL is built with its length, 9, because the literal alone would end at the NUL.
    const std::vector<Case> cases = {
        {"holiday.JPG", "image/jpeg", "holiday.JPG"},
        {"../../etc/passwd", "", "passwd"},
        {"C:\\Users\\me\\report.pdf", "application/pdf", "report.pdf"},
        {"..", "", "file"},
        {".bashrc", "", "bashrc"},
        {"photo", "image/png", "photo.png"},
        {"", "image/jpeg", "file.jpg"},
        {std::string("a\nb\0c.txt", 9), "text/plain", "a_b_c.txt"},
        {"archive.tar.gz", "", "archive.tar.gz"},
        {"notes.draft version", "text/plain", "notes.draft version.txt"},
        {"需求草稿.pdf", "application/pdf", "需求草稿.pdf"},
        {"x:y.png", "image/png", "x_y.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(safeFileName(c.page, c.mime), c.want) << c.page;

    // A long name is cut on a character boundary and keeps its extension.
    std::string longName;
    // Each of these characters takes 3 bytes in UTF-8, so the name is 300 bytes before its
    // extension. With ".jpeg" taking 5 of the 120 allowed, 115 remain, room for 38 whole
    // characters (114 bytes); one more byte would split a character.
    for (int i = 0; i < 100; ++i) longName += "图";
    const auto cut = safeFileName(longName + ".jpeg", "image/jpeg");
    EXPECT_LE(cut.size(), 120u);
    EXPECT_TRUE(cut.ends_with(".jpeg")) << cut;
    EXPECT_TRUE(isValidUtf8(cut));
    // Invalid UTF-8 does not reach the file system as it came.
    EXPECT_TRUE(isValidUtf8(safeFileName("bad\xff\xfe.png", "image/png")));
}

struct PickerTest : ::testing::Test {
    std::filesystem::path root = paths::makeTempDirectory();
    std::shared_ptr<ScriptedDevicePage> page = std::make_shared<ScriptedDevicePage>();
    // Read through a callback on each use, so a test can take the page away by setting this to
    // nullptr.
    std::shared_ptr<ui::DeviceChannel> connected = page;
    int directories = 0;
    // Declared after the members its callbacks use. The 1000 bytes and 7 seconds are there to be
    // recognised again in the read requests.
    std::unique_ptr<BrowserFilePicker> picker = std::make_unique<BrowserFilePicker>(
        [this] { return connected; },
        BrowserFilePicker::Options{.maxFileBytes = 1000, .readTimeout = std::chrono::seconds(7), .makeDirectory = [this] {
                                       auto dir = root / ("pick" + std::to_string(++directories));
                                       paths::ensurePrivateDirectory(dir);
                                       return dir;
                                   }});
    ~PickerTest() override {
        // The picker deletes its picks when it goes, so it is let go while the root still exists.
        picker.reset();
        std::filesystem::remove_all(root);
    }

    // The page's answer to the chooser: these files, kept under pick 3.
    void chooses(std::vector<std::pair<std::string, std::string>> files) {
        nlohmann::json list = nlohmann::json::array();
        // The stated size of 5 matches what uploads() sends for a single-digit index: "file0" is
        // five bytes.
        for (auto& [name, type] : files) list.push_back({{"name", name}, {"type", type}, {"size", 5}});
        page->handlers["files.pick"] = ScriptedDevicePage::answers({{"pick", 3}, {"files", list}});
        page->handlers["files.release"] = ScriptedDevicePage::answers(nullptr);
    }
    // Each file's bytes: "file<index>", or the failure given for an index.
    void uploads(std::map<int, std::string> failures = {}) {
        // The failures are captured by value because the page keeps this handler after uploads()
        // has returned.
        page->handlers["files.read"] = [failures](const ui::DeviceRequest& r) -> Task<ui::DeviceReply> {
            const int index = r.args.at("index").get<int>();
            // Thrown inside the coroutine, so the failure reaches the picker when it awaits the
            // reply, as a failed request would.
            if (auto it = failures.find(index); it != failures.end()) throw ui::DeviceRequestFailed(it->second);
            co_return ui::DeviceReply{nullptr, bytesOf("file" + std::to_string(index))};
        };
    }
    ui::PieceResult pick(FilePickRequest request) { return test::runTask(picker->pick(std::move(request))); }
};

TEST_F(PickerTest, ChosenFilesAreUploadedAndWrittenUnderSafeNamesInTheirOrder) {
    chooses({{"a.jpg", "image/jpeg"}, {"../b", "image/png"}, {"a.jpg", "image/jpeg"}});
    uploads();
    auto result = pick({"image/*,video/*", true, 9});
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 3u);
    const auto dir = root / "pick1";
    // The paths keep the order of the choice. "../b" loses its directory and gains .png from its
    // type, and the second a.jpg becomes 2-a.jpg so that it does not overwrite the first.
    EXPECT_EQ(*result, (std::vector<std::string>{(dir / "a.jpg").string(), (dir / "b.png").string(), (dir / "2-a.jpg").string()}));
    // The bytes name the index they were read for, so this shows that each path holds its own
    // file, even for the two that share a name.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(contents((*result)[i]), "file" + std::to_string(i));
    // Only the owner may read or write a pick. The mask leaves out special bits such as setuid,
    // which are not part of this check.
    EXPECT_EQ(std::filesystem::status((*result)[0]).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto* ask = page->last("files.pick");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->args.at("accept"), "image/*,video/*");
    EXPECT_EQ(ask->args.at("multiple"), true);
    EXPECT_EQ(ask->maxUploadBytes, 0u) << "the choice itself carries no bytes";
    EXPECT_FALSE(ask->timeout.has_value()) << "the person takes their time to choose";
    const auto* read = page->last("files.read");
    ASSERT_NE(read, nullptr);
    // The number comes from the page's answer to files.pick and must be sent back, since an index
    // means something only within one pick.
    EXPECT_EQ(read->args.at("pick"), 3);
    EXPECT_EQ(read->maxUploadBytes, 1000u);
    EXPECT_EQ(read->timeout, std::optional<std::chrono::steady_clock::duration>(std::chrono::seconds(7)));
    // One release covers the whole pick, not one for each of the three files.
    ASSERT_EQ(page->count("files.release"), 1) << "the page lets go of the files it kept";

    picker.reset();
    EXPECT_FALSE(std::filesystem::exists(dir)) << "the picks go with the picker";
}

TEST_F(PickerTest, WhatIsNotKeptOfAChoice) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::map<int, std::string> failures;
        std::size_t maxCount;
        std::vector<std::string> kept;  // file names
        int reads;
    };
    // The limit is applied before reading: three chosen with a limit of 2 cause two reads. A
    // failed read drops only its own file, so with indexes 0 and 2 failing, all three are still
    // tried and 2.jpg is kept.
    const std::vector<Case> cases = {
        {"over the limit", {{"1.jpg", ""}, {"2.jpg", ""}, {"3.jpg", ""}}, {}, 2, {"1.jpg", "2.jpg"}, 2},
        {"too large or unreadable", {{"1.jpg", ""}, {"2.jpg", ""}, {"3.jpg", ""}}, {{0, "too-large"}, {2, "gone"}}, 9, {"2.jpg"}, 3},
        {"nothing readable", {{"1.jpg", ""}}, {{0, "timeout"}}, 9, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->asked.clear();
        chooses(c.files);
        uploads(c.failures);
        auto result = pick({"", true, c.maxCount});
        ASSERT_TRUE(result.has_value()) << "a choice was made, even if nothing of it could be kept";
        std::vector<std::string> names;
        // Only the file names are compared, because the numbered directory depends on how many
        // picks came before.
        for (const auto& p : *result) names.push_back(std::filesystem::path(p).filename().string());
        EXPECT_EQ(names, c.kept);
        EXPECT_EQ(page->count("files.read"), c.reads);
    }
}

TEST_F(PickerTest, CancelledRefusedOrAbsentPageChoosesNothing) {
    struct Case {
        const char* name;
        std::function<void(PickerTest&)> page;
    };
    // The last case answers, but without a pick number, so there would be nothing to ask the
    // page's files by.
    const std::vector<Case> cases = {
        {"cancelled", [](PickerTest& t) { t.page->handlers["files.pick"] = ScriptedDevicePage::fails("cancelled"); }},
        {"page went away", [](PickerTest& t) { t.page->handlers["files.pick"] = ScriptedDevicePage::fails("unavailable"); }},
        {"no page", [](PickerTest& t) { t.connected = nullptr; }},
        {"answer without a pick", [](PickerTest& t) { t.page->handlers["files.pick"] = ScriptedDevicePage::answers({{"files", nlohmann::json::array()}}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->asked.clear();
        page->handlers.clear();
        connected = page;
        c.page(*this);
        // Reads would succeed if they were tried, so the count of 0 below shows that the picker
        // did not ask, not that the page failed.
        uploads();
        // No value means that no choice was made, which callers can tell apart from an empty list.
        EXPECT_EQ(pick({"", false, 1}), std::nullopt);
        EXPECT_EQ(page->count("files.read"), 0);
    }
    EXPECT_EQ(directories, 0) << "nothing was written";
}

} // namespace
