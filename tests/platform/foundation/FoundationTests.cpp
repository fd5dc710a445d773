/*
 * Exercises the small platform services: UTF-8 checking and repair, hex text, private directories
 * and files, stored preferences, and notifications. The path and preference tests work on real
 * files under the data root, and the root override they touch is shared by the whole process, so a
 * test that moves it has to put it back. The others keep their state in local objects.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/foundation/Utf8.hpp"

using namespace zuno;

// The number of replacements matters: a cut-off but so far well-formed sequence gives one U+FFFD,
// while bytes that could never begin or continue a sequence give one each, so the three surrogate
// bytes give three.
TEST(Utf8, LenientDecodingReplacesEachIllFormedSequence) {
    struct Case { std::string in; std::string out; };
    const Case cases[] = {
        {"abc", "abc"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE4\xBD", "\xEF\xBF\xBD"},                       // truncated 3-byte sequence: one replacement
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong form: two
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUtf8Lenient(c.in), c.out) << toHex(bytesOf(c.in));
        // Repair leaves valid text untouched, so validity must agree with "nothing changed". This
        // holds because no input here contains U+FFFD itself.
        EXPECT_EQ(isValidUtf8(c.in), c.in == c.out);
    }
}

// The check reads ASCII a word at a time: a bad or multi-byte sequence is found wherever it
// falls against those words, and a sequence cut short by the end is not taken as whole.
TEST(Utf8, ValidityHoldsAtEveryPlaceInALongAsciiRun) {
    // Twenty letters span more than two 8-byte words, so moving the piece from 0 to 20 puts it at
    // each offset within a word and across word borders.
    const std::string ascii(20, 'a');
    struct Piece { std::string bytes; bool valid; };
    const Piece pieces[] = {
        {"\xFF", false}, {"\xE4\xBD", false}, {"\xC0\xAF", false}, {"\xE4\xBD\xA0", true}, {"\xF0\x9F\x91\x8D", true},
    };
    for (const auto& p : pieces)
        for (std::size_t at = 0; at <= ascii.size(); ++at) {
            const std::string text = ascii.substr(0, at) + p.bytes + ascii.substr(at);
            EXPECT_EQ(isValidUtf8(text), p.valid) << toHex(bytesOf(p.bytes)) << " at " << at;
            // Cut inside the sequence at the very end.
            if (p.bytes.size() > 1) {
                // Dropping the last byte leaves an unfinished or already bad sequence, so even the
                // pieces that are valid when whole must fail here.
                EXPECT_FALSE(isValidUtf8(ascii.substr(0, at) + p.bytes.substr(0, p.bytes.size() - 1)));
            }
        }
}

TEST(Hex, RoundTripsAndRejectsBadDigits) {
    // Spaces between byte pairs are skipped; an odd number of digits or a non-hex letter throws.
    EXPECT_EQ(fromHex("01 02 ff"), (Bytes{1, 2, 255}));
    EXPECT_EQ(toHex(Bytes{0xab, 0x01}), "ab01");
    EXPECT_THROW(fromHex("0g"), std::invalid_argument);
    EXPECT_THROW(fromHex("012"), std::invalid_argument);
}

TEST(Paths, RootsArePrivateAndAtomicWritesAre0600) {
    auto root = paths::dataRoot();
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto file = root / "x" / "f.json";
    paths::writeFileAtomically(file, "one");
    // The second write goes over an existing file, so the mode check below covers replacement as
    // well as creation. The test never makes the folder x itself.
    paths::writeFileAtomically(file, "two");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(paths::isInside(root, file));
    // The path begins with root/x as text but resolves to root/y, so a plain prefix comparison
    // would wrongly accept it.
    EXPECT_FALSE(paths::isInside(root / "x", root / "x" / ".." / "y"));
    auto t1 = paths::makeTempDirectory(), t2 = paths::makeTempDirectory();
    EXPECT_NE(t1, t2);
}

TEST(UserDefaults, PersistsAcrossInstances) {
    auto file = paths::dataRoot() / "defaults-test.json";
    {
        // The inner scope destroys this instance before the file is opened again, so what the
        // second one reads can only have come from disk.
        UserDefaults d(file);
        d.set("zunora.device_id", "abc");
        d.set("flag", true);
        d.set("gone", 1);
        d.remove("gone");
    }
    UserDefaults again(file);
    EXPECT_EQ(again.string("zunora.device_id"), "abc");
    EXPECT_TRUE(again.boolean("flag"));
    EXPECT_FALSE(again.value("gone").has_value());
}

// The shared preferences are those of the data root in force: a new root starts empty, and the
// root before keeps what was set under it.
TEST(UserDefaults, TheSharedOnesFollowTheDataRoot) {
    // The override names the folder above the data root, so the parent is what has to be passed
    // back to return to the first root.
    const auto first = paths::dataRoot().parent_path();
    UserDefaults::standard().set("zunora.shared-probe", "first");
    const auto second = first / "another-root";
    paths::setRootOverride(second);
    EXPECT_FALSE(UserDefaults::standard().value("zunora.shared-probe").has_value());
    UserDefaults::standard().set("zunora.shared-probe", "second");
    // Returns to the original root, which later tests also depend on. A failed EXPECT does not
    // leave the test, so this line is still reached.
    paths::setRootOverride(first);
    EXPECT_EQ(UserDefaults::standard().string("zunora.shared-probe"), "first");
    // Reads the second root's file through a separate instance, showing that the value was written
    // there and not just held in memory.
    EXPECT_EQ(UserDefaults(second / "data" / "user-defaults.json").string("zunora.shared-probe"), "second");
}

TEST(NotificationCenter, DeliversByNameUntilTheObservationEnds) {
    NotificationCenter center;
    int hits = 0;
    {
        // The observation is declared after the center and so ends first. Only the first post
        // counts: ignoring names would add 5, and outliving the scope would add another 2.
        NotificationObservation obs(center, "a", [&](const Notification& n) { hits += n.userInfo.value("n", 0); });
        center.post("a", {{"n", 2}});
        center.post("b", {{"n", 5}});
    }
    center.post("a", {{"n", 2}});
    EXPECT_EQ(hits, 2);
}
