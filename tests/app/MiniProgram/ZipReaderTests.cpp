/*
 * Builds ZIP archives in memory, unpacks them with ZipReader::extract into a temporary folder and
 * compares what ends up on disk. Sound archives must give exactly the expected files; bad ones
 * must throw a MiniBridgeError and leave no trace. The destination must not exist beforehand, and
 * its parent is listed afterwards to catch leftovers. Further tests call findEOCD and
 * deflateDecompress directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/MiniProgram/MiniProgramModels.hpp"
#include "app/MiniProgram/ZipReader.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/support/mini/ZipFixture.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;
using test::makeZip;
using test::ZipFixtureEntry;

Bytes text(const std::string& s) { return bytesOf(s); }

// Every regular file below `root`, by its path relative to it.
std::map<std::string, std::string> regularFilesBelow(const fs::path& root) {
    // Keys use forward slashes on every platform, and the map's sorting makes the comparison
    // independent of the order in which the directory is walked.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Folders are skipped, so an empty one would not show up in the result.
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), root).generic_string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Only the parent is created; the destination is just a path, left for extract to make. With
// nothing else in the parent, any extra entry there must come from the unpacking.
struct Unpacked {
    fs::path parent = paths::makeTempDirectory();
    fs::path destination = parent / "pkg";
};

TEST(ZipReader, LayoutsUnpackToTheFilesTheyHold) {
    const std::string big(5000, 'z');
    struct Case {
        const char* what;
        std::vector<ZipFixtureEntry> entries;
        std::map<std::string, std::string> files;
    };
    // The top folder is dropped only when every entry lies below the same one, and only one level
    // goes: "p/q/r.txt" becomes "q/r.txt". A single top-level file, or a second top folder, keeps
    // all paths as they are. Dropping "a/" and "b/" in the third row would make both files "x.js".
    const Case cases[] = {
        {"one shared top folder is dropped",
         {test::entry("app/", Bytes{}).stored(),
          test::entry("app/index.html", text("<p>hi</p>")),
          test::entry("app/js/a.js", text("a()")).stored()},
         {{"index.html", "<p>hi</p>"}, {"js/a.js", "a()"}}},
        {"a top-level file keeps every path whole",
         {test::entry("index.html", text("i")), test::entry("js/app.js", text("j"))},
         {{"index.html", "i"}, {"js/app.js", "j"}}},
        {"two top folders stay apart",
         {test::entry("a/x.js", text("1")), test::entry("b/x.js", text("2"))},
         {{"a/x.js", "1"}, {"b/x.js", "2"}}},
        {"only the first shared folder goes",
         {test::entry("p/q/r.txt", text(big))},
         {{"q/r.txt", big}}},
        {"empty files, stored and deflated",
         {test::entry("e0", Bytes{}).stored(), test::entry("e8", Bytes{}).withMethod(8)},
         {{"e0", ""}, {"e8", ""}}},
        {"names in UTF-8", {test::entry("笔记/页.html", text("x"))}, {{"页.html", "x"}}},
        {"an empty archive", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Unpacked u;
        ZipReader::extract(makeZip(c.entries), u.destination);
        // Holds for the empty archive too: it yields an empty folder, not a missing one.
        ASSERT_TRUE(fs::is_directory(u.destination));
        EXPECT_EQ(regularFilesBelow(u.destination), c.files);
        // Nothing is left beside the package directory.
        EXPECT_EQ(std::distance(fs::directory_iterator(u.parent), fs::directory_iterator()), 1);
    }
}

TEST(ZipReader, TheEndRecordIsFoundBehindAnyComment) {
    // The end record is 22 bytes long and the comment follows it, so the reader has to search
    // backwards. The comment's length is a 16-bit field, which makes 65535 the longest; the search
    // must then reach back 65557 bytes. 21 and 22 straddle the size of the record itself.
    for (const auto size : {0u, 1u, 21u, 22u, 65535u}) {
        SCOPED_TRACE(size);
        const auto zip = makeZip({test::entry("a.txt", text("x"))}, {.comment = std::string(size, 'c'), .zip64Locator = false});
        Unpacked u;
        ZipReader::extract(zip, u.destination);
        EXPECT_EQ(regularFilesBelow(u.destination), (std::map<std::string, std::string>{{"a.txt", "x"}}));
    }
    // An archive without entries is nothing but its end record, hence offset 0. 21 bytes are one
    // too few to hold a record.
    EXPECT_EQ(ZipReader::findEOCD(makeZip({})), std::optional<std::size_t>(0));
    EXPECT_EQ(ZipReader::findEOCD(Bytes(21, 0)), std::nullopt);
}

TEST(ZipReader, BadArchivesFailWholeAndLeaveNothingBehind) {
    const Bytes kilo(1000, 'k');
    const auto good = test::entry("app/index.html", text("fine"));
    auto truncatedDirectory = makeZip({good, test::entry("app/b.js", text("b"))});
    // Without a comment the end record is the last 22 bytes. Cutting the 8 bytes before it
    // shortens the central directory while the record still describes the full one.
    truncatedDirectory.erase(truncatedDirectory.end() - 30, truncatedDirectory.end() - 22);
    auto brokenLocal = makeZip({good});
    // Damages the local header's signature. The central directory still lists the entry, so the
    // fault shows only when its data is looked up.
    brokenLocal[0] = 'X';
    auto brokenDeflate = makeZip({test::entry("a", kilo)});
    // Skips the 30 fixed bytes of the local header and the one-letter name, so the byte flipped is
    // the first of the compressed data.
    brokenDeflate[30 + 1] ^= 0xFF;
    // One below 0xFFFFFFFF, the ZIP64 marker, so the size check must refuse it and not the ZIP64
    // check. DEFLATE expands by roughly 1032 to 1 at most, far too little for a kilobyte's packed
    // data to reach this size.
    auto sizeTooLarge = makeZip({test::entry("a", kilo).declaring(0xFFFFFFFE)});
    // One deflated megabyte of zeros named twenty-one times: a few kilobytes that would unpack to 21 MB.
    std::vector<test::ZipFixtureEntry> shared{test::entry("m0", Bytes(1 << 20, 0))};
    // Each added entry points at the data of entry 0. The error is expected to name m1, the first
    // entry to reuse it.
    for (int i = 1; i <= 20; ++i) shared.push_back(test::entry("m" + std::to_string(i), Bytes(1 << 20, 0)).sharingDataOf(0));
    const auto sharedBody = makeZip(shared);

    struct Case {
        const char* what;
        Bytes zip;
        std::string message; // a part of the error's text
        ZipReader::Limits limits = {};
    };
    // Many rows put a sound entry first, so a failure on a later one must also undo or hold back
    // the earlier. Size rows sit right at the edge: 1000 bytes are declared as 1001 or 999. In the
    // bomb rows, two entries of 600 bytes each fit a limit of 1000 but together make 1200, and
    // three entries exceed a limit of two. The control character row expects the newline escaped
    // as \x0a in the message.
    const std::vector<Case> cases = {
        {"21 bytes", Bytes(21, 0), "Not a valid ZIP file: EOCD not found"},
        {"not a ZIP", text(std::string(100, 'x')), "Not a valid ZIP file: EOCD not found"},
        {"method 12", makeZip({good, test::entry("app/x.bin", text("x")).withMethod(12)}),
         "Unsupported ZIP compression method 12 in app/x.bin"},
        {"dot dot", makeZip({good, test::entry("../evil", text("x"))}), "Unsafe ZIP entry name: ../evil"},
        {"dot dot after the folder", makeZip({good, test::entry("app/../../evil", text("x"))}), "Unsafe"},
        {"dot dot as a directory", makeZip({test::entry("app/../", Bytes{}).stored(), good}), "Unsafe"},
        {"absolute", makeZip({test::entry("/etc/evil", text("x"))}), "Unsafe ZIP entry name: /etc/evil"},
        {"backslash", makeZip({test::entry("app\\..\\evil", text("x"))}), "Unsafe"},
        {"empty component", makeZip({test::entry("app//evil", text("x"))}), "Unsafe"},
        {"dot component", makeZip({test::entry("app/./evil", text("x"))}), "Unsafe"},
        {"control character", makeZip({test::entry("app/a\nb", text("x"))}), "Unsafe ZIP entry name: app/a\\x0ab"},
        {"ill-formed UTF-8", makeZip({test::entry("app/\xff", text("x"))}), "Unsafe"},
        {"a link", makeZip({good, test::entry("app/link", text("/etc/passwd")).stored().withMode(0120777)}),
         "ZIP entry is a link or special file: app/link"},
        {"a fifo", makeZip({test::entry("app/fifo", Bytes{}).stored().withMode(0010644)}), "special file"},
        {"declared size too small", makeZip({test::entry("a", kilo).declaring(0)}), "DEFLATE data is longer"},
        {"declared size too large", makeZip({test::entry("a", kilo).declaring(1001)}), "DEFLATE data is shorter"},
        {"stored size disagrees", makeZip({test::entry("a", kilo).stored().declaring(999)}),
         "ZIP entry sizes do not agree: a"},
        {"deflated CRC mismatch", makeZip({good, test::entry("app/b", kilo).withCrc(1)}), "CRC-32 mismatch in app/b"},
        {"stored CRC mismatch", makeZip({test::entry("a", kilo).stored().withCrc(0)}), "CRC-32 mismatch in a"},
        {"bomb by total size", makeZip({test::entry("a", Bytes(600, 0)), test::entry("b", Bytes(600, 0))}),
         "too large when unpacked", {.maxEntries = 10, .maxTotalBytes = 1000}},
        {"bomb by entry count", makeZip({test::entry("a", Bytes{}), test::entry("b", Bytes{}), test::entry("c", Bytes{})}),
         "too many entries", {.maxEntries = 2, .maxTotalBytes = 1000}},
        {"a size no DEFLATE stream reaches", sizeTooLarge, "ZIP entry sizes do not agree"},
        {"ZIP64 locator", makeZip({good}, {.comment = "", .zip64Locator = true}), "ZIP64"},
        {"ZIP64 size marker", makeZip({test::entry("a", text("x")).stored().declaring(0xFFFFFFFF)}), "ZIP64"},
        {"duplicate names", makeZip({good, good}), "Duplicate ZIP entry: app/index.html"},
        {"encrypted", makeZip({test::entry("a", text("x")).withFlags(1)}), "Encrypted"},
        {"truncated central directory", truncatedDirectory, "Not a valid ZIP file"},
        {"broken local header", brokenLocal, "bad local header"},
        {"broken DEFLATE data", brokenDeflate, "DEFLATE"},
        {"two entries on one body", makeZip({good, test::entry("app/b", text("fine")).sharingDataOf(0)}),
         "ZIP entries overlap: app/b"},
        {"a small archive of shared bodies", sharedBody, "ZIP entries overlap: m1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Unpacked u;
        // Caught by hand because the code, the retry flag and the text are all checked. An
        // exception of another type passes this handler and fails the test.
        try {
            ZipReader::extract(c.zip, u.destination, c.limits);
            ADD_FAILURE() << "unpacked";
        } catch (const MiniBridgeError& e) {
            EXPECT_EQ(e.code, MiniBridgeErrorCode::invalidArg);
            EXPECT_FALSE(e.retryable);
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
        }
        EXPECT_FALSE(fs::exists(u.destination));
        // Stricter than the check above: partial output under another name beside the destination
        // would fail here too.
        EXPECT_TRUE(fs::is_empty(u.parent)) << "files left beside the package";
    }
}

TEST(ZipReader, AnExistingDestinationIsNeitherReplacedNorMixedInto) {
    Unpacked u;
    fs::create_directories(u.destination);
    std::ofstream(u.destination / "old.txt") << "old";
    // The archive is sound and the obstacle is on disk, so the error is a filesystem_error and not
    // a MiniBridgeError.
    EXPECT_THROW(ZipReader::extract(makeZip({test::entry("new.txt", text("new"))}), u.destination),
                 fs::filesystem_error);
    EXPECT_EQ(regularFilesBelow(u.destination), (std::map<std::string, std::string>{{"old.txt", "old"}}));
    EXPECT_EQ(std::distance(fs::directory_iterator(u.parent), fs::directory_iterator()), 1);
}

TEST(ZipReader, AFileAndAFolderOfTheSameNameFailWithoutEscaping) {
    Unpacked u;
    // Both names are well formed and differ, so neither the name check nor the duplicate check
    // stops them. The clash appears only on disk, where "a" cannot be both a file and a folder.
    EXPECT_THROW(ZipReader::extract(makeZip({test::entry("a", text("file")), test::entry("a/b", text("x"))}),
                                    u.destination),
                 fs::filesystem_error);
    EXPECT_TRUE(fs::is_empty(u.parent));
}

TEST(ZipReader, DeflateDecodesExactlyTheDeclaredSize) {
    const Bytes content(3000, 'q');
    const auto packed = test::rawDeflate(content);
    EXPECT_EQ(ZipReader::deflateDecompress(packed, 3000), content);
    // Even empty content packs to a valid stream, which must decode to zero bytes.
    EXPECT_EQ(ZipReader::deflateDecompress(test::rawDeflate({}), 0), Bytes{});
    // The declared size must match exactly: too small is refused as firmly as too large, down to
    // one byte either way.
    for (std::uint32_t wrong : {0u, 256u, 2999u, 3001u}) {
        SCOPED_TRACE(wrong);
        EXPECT_THROW(ZipReader::deflateDecompress(packed, wrong), MiniBridgeError);
    }
    EXPECT_THROW(ZipReader::deflateDecompress(text("garbage"), 10), MiniBridgeError);
    // Half the stream ends before its final block is complete, so the full size is never reached.
    EXPECT_THROW(ZipReader::deflateDecompress(ByteView(packed).first(packed.size() / 2), 3000), MiniBridgeError);
}

} // namespace
} // namespace zuno
