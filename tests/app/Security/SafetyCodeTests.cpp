// The safety code two people compare, and how a fetched peer key stands to the kept one.
#include <gtest/gtest.h>

#include "app/Security/PeerKeyBook.hpp"
#include "app/Security/SafetyCode.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {
namespace {

// An empty string passes as well, so this says nothing about length.
bool allDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The second call swaps the two people, as the other phone would, so the code must not depend on
// which of them is passed first.
TEST(SafetyCode, BothPeopleSeeTheSameSixtyDigitsAndAnyKeyChangeShows) {
    const Bytes alice(32, 0x11), bob(32, 0x22), mallory(32, 0x33);
    const auto onAlicesPhone = safetyCode::forPair(4, alice, 9, bob);
    const auto onBobsPhone = safetyCode::forPair(9, bob, 4, alice);
    EXPECT_EQ(onAlicesPhone, onBobsPhone);
    // The length is asserted before the halves are cut: substr(30) throws on a string shorter than
    // that.
    ASSERT_EQ(onAlicesPhone.size(), 60u);
    EXPECT_TRUE(allDigits(onAlicesPhone));
    // The lower user id's half comes first, and each half is that person's own digits.
    EXPECT_EQ(onAlicesPhone.substr(0, 30), safetyCode::digitsFor(4, alice));
    EXPECT_EQ(onAlicesPhone.substr(30), safetyCode::digitsFor(9, bob));

    // In the third row Alice's half stays as it was and 10 still sorts after 4, so the code can
    // differ only if the user id goes into Bob's digits along with his key.
    const struct {
        const char* name;
        std::string code;
    } differing[] = {{"another key for Bob", safetyCode::forPair(4, alice, 9, mallory)},
                     {"another key for Alice", safetyCode::forPair(4, mallory, 9, bob)},
                     {"Bob's key under another id", safetyCode::forPair(4, alice, 10, bob)}};
    for (const auto& d : differing) EXPECT_NE(d.code, onAlicesPhone) << d.name;
    // Only the changed person's half moves.
    EXPECT_EQ(differing[0].code.substr(0, 30), onAlicesPhone.substr(0, 30));
}

// A space parts the groups, and a line break replaces it after the fourth group only when more
// digits follow: twenty digits end without one, sixty make twelve groups on three lines. A last
// group that is not full stays short, like the 67 of 1234567.
TEST(SafetyCode, ShownInGroupsOfFiveFourToALine) {
    const struct {
        std::string digits, shown;
    } cases[] = {
        {"", ""},
        {"12345", "12345"},
        {"1234567", "12345 67"},
        {"12345678901234567890", "12345 67890 12345 67890"},
        {std::string(60, '7'), "77777 77777 77777 77777\n77777 77777 77777 77777\n77777 77777 77777 77777"},
    };
    for (const auto& c : cases) EXPECT_EQ(safetyCode::grouped(c.digits), c.shown) << c.digits;
}

TEST(PeerKeyBook, AFetchedKeyIsFirstSameOrChanged) {
    const DBPeerKey kept{.peerUserId = 9, .publicKey = Bytes(32, 1), .firstSeenAtMs = 5};
    const struct {
        const char* name;
        std::optional<DBPeerKey> kept;
        Bytes fetched;
        PeerKeyBook::Verdict verdict;
    } cases[] = {
        {"nothing kept", std::nullopt, Bytes(32, 1), PeerKeyBook::Verdict::firstUse},
        {"the kept key", kept, Bytes(32, 1), PeerKeyBook::Verdict::same},
        {"one byte differs", kept, [] { Bytes b(32, 1); b[31] = 2; return b; }(), PeerKeyBook::Verdict::changed},
        {"a shorter key", kept, Bytes(31, 1), PeerKeyBook::Verdict::changed},
    };
    for (const auto& c : cases) EXPECT_EQ(PeerKeyBook::judge(c.kept, c.fetched), c.verdict) << c.name;

    // Kept for chat 5: the chat is known as sealed for the peer from the first use, and a change
    // is kept with the chat's notice.
    LocalDatabase db(std::nullopt);
    // These calls share one database and depend on their order, since each is judged against the
    // key the one before it left. The last argument is the time that ends up in the stored row.
    EXPECT_EQ(PeerKeyBook::remember(db, 5, 9, Bytes(32, 1), 100), PeerKeyBook::Verdict::firstUse);
    EXPECT_EQ(db.sealedDirectChatPeer(5), 9);
    EXPECT_EQ(PeerKeyBook::remember(db, 5, 9, Bytes(32, 1), 200), PeerKeyBook::Verdict::same);
    // Seeing the same key again at 200 leaves the row alone: first seen stays 100, and a change
    // time of 0 means the key has not changed.
    EXPECT_EQ(*db.peerKey(9), (DBPeerKey{.peerUserId = 9, .publicKey = Bytes(32, 1), .firstSeenAtMs = 100, .changedAtMs = 0}));
    EXPECT_TRUE(db.keyNotices().empty());
    EXPECT_EQ(PeerKeyBook::remember(db, 5, 9, Bytes(32, 3), 300), PeerKeyBook::Verdict::changed);
    // A change replaces the key and stamps 300, but the first-seen time still dates from the first
    // key.
    EXPECT_EQ(*db.peerKey(9), (DBPeerKey{.peerUserId = 9, .publicKey = Bytes(32, 3), .firstSeenAtMs = 100, .changedAtMs = 300}));
    EXPECT_EQ(db.keyNotices(), (std::vector<DBKeyNotice>{{5, 9, 300}}));
    // The key taken in at 300 is now the kept one, so meeting it again is no change and adds no
    // second notice.
    EXPECT_EQ(PeerKeyBook::remember(db, 5, 9, Bytes(32, 3), 400), PeerKeyBook::Verdict::same);
    EXPECT_EQ(db.keyNotices().size(), 1u);
}

} // namespace
} // namespace zuno
