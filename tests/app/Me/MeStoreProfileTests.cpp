/*
 * Checks how the Me store saves a nickname, bio and avatar, from the limits on the input to what
 * the server and the observers end up with. The rule tests need no account: a forced failure or
 * the returned picture shows the outcome. The fixture tests sign a user in to a fake server, load
 * the account, run a save to its end, then compare the store's profile, the server's records and
 * the posted notifications. Some of them replace a server handler once the account has loaded, so
 * the order of loading, handler and save matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Me/AvatarImage.hpp"
#include "app/Me/MeStore.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/media/Image.hpp"
#include "platform/media/PngEncoder.hpp"
#include "platform/net/HttpClient.hpp"
#include "tests/app/SignedInSession.hpp"

using namespace zuno;

namespace {

// Here n counts copies of s, not bytes or characters, so 32 families are 32 whole sequences; zero
// gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A picture whose outer quarters (left and right, or top and bottom) are red and middle green.
Bytes banded(int width, int height) {
    media::Image image{width, height, Bytes(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // At 1000 by 500 red covers x below 250 and from 750 on, so the centred 500 square is
            // exactly the green part; 400 by 800 does the same with rows 200 to 599. A square
            // picture takes the second branch and gets its bands at top and bottom.
            const bool outer = width > height ? (x < width / 4 || x >= width * 3 / 4) : (y < height / 4 || y >= height * 3 / 4);
            auto* p = image.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = outer ? 255 : 0;
            p[1] = outer ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    // PNG is lossless, so colour drift in the avatar checks can come only from the scaling and the
    // JPEG step.
    return *media::encodePng(image);
}

TEST(MeStoreProfileRules, NamesAndBiosAreCountedInUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::string nickname, bio;
        bool valid;
    };
    // The family is three emoji tied by two joiners, five code points and 18 bytes; the accented
    // letter is an e with a combining acute, two code points and three bytes. Each must count as
    // one: by bytes, 32 accented letters would come to 96 and be refused.
    const std::string family = "👨‍👩‍👧", accented = "e\xCC\x81";
    // Both limits are inclusive, 32 for the name and 140 for the bio, and the name is measured
    // after its outer blanks and line breaks are dropped. A name with nothing left is refused,
    // while an empty bio is fine.
    const std::vector<Case> table = {
        {"three blanks", "   ", "", false},
        {"one letter in blanks", "  a  ", "", true},
        {"30 letters and 3 leading blanks", "   " + repeat("a", 30), "", true},
        {"32 letters in blanks and line breaks", " \n" + repeat("a", 32) + "\t  ", "", true},
        {"33 letters in blanks", " " + repeat("a", 33) + " ", "", false},
        {"32 emoji", repeat("😀", 32), "", true},
        {"33 emoji", repeat("😀", 33), "", false},
        {"32 family emoji", repeat(family, 32), "", true},
        {"32 letters with combining marks", repeat(accented, 32), "", true},
        {"bio of 140", "a", repeat("字", 140), true},
        {"bio of 141", "a", repeat("字", 141), false},
        {"bio of 140 combining", "a", repeat(accented, 140), true},
    };
    for (const auto& c : table) {
        // A new store for each case keeps one case's error from passing for the next one's.
        auto store = std::make_shared<MeStore>();
        // A forced failure comes after the limits: it tells which step refused.
        test::runTask(store->updateProfile(nullptr, c.nickname, c.bio, true));
        EXPECT_EQ(*store->lastError, c.valid ? "profile_update_failed_retry_available" : "profile_validation_failed") << c.name;
        // A refused save and a failed one both leave the profile as it started.
        EXPECT_EQ(store->profile.get(), MeStore::placeholderProfile()) << c.name;
    }
}

TEST(MeStoreProfileRules, AvatarIsTheCentredSquareAt512) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{{1000, 500}, {400, 800}, {100, 100}}) {
        auto jpeg = avatarJPEGData(banded(w, h));
        ASSERT_TRUE(jpeg) << w << "x" << h;
        auto image = media::decodeImage(*jpeg);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 512);
        EXPECT_EQ(image->height, 512);
        if (w == h) continue;  // nothing is cut off a square
        // The cut-off quarters were red: every corner of the avatar lies in the green middle.
        for (auto [x, y] : std::vector<std::pair<int, int>>{{4, 4}, {507, 4}, {4, 507}, {507, 507}}) {
            // The points lie 4 pixels in from the edges (507 is 511 - 4), and the thresholds of
            // 200 and 60 leave room for JPEG loss.
            const auto* p = image->rgba.data() + (static_cast<std::size_t>(y) * 512 + x) * 4;
            EXPECT_GT(p[1], 200) << w << "x" << h << " at " << x << "," << y;
            EXPECT_LT(p[0], 60) << w << "x" << h << " at " << x << "," << y;
        }
    }
    // Bytes that can't be decoded give an empty result, not a blank avatar.
    EXPECT_FALSE(avatarJPEGData(bytesOf("not a picture")));
}

// The members depend on their order of declaration: the world comes before the user, the user
// before the session, and the list before the observer whose callback fills it. Destruction runs
// backwards, so the observer is gone before the list it writes to.
class MeStoreProfile : public ::testing::Test {
protected:
    fake::JoinedWorld w;
    std::int64_t alice = w.addUser("alice", "Alice");
    std::shared_ptr<ZunoSession> session = test::signIn(w, alice);
    std::shared_ptr<MeStore> store = std::make_shared<MeStore>();
    std::vector<nlohmann::json> posted;
    NotificationObservation observer{NotificationCenter::defaultCenter(), zunoProfileDidChange,
                                     [this](const Notification& n) { posted.push_back(n.userInfo); }};

    // The observer already listens at this point, so loading the account must post nothing for the
    // count of one in the save test to hold.
    void SetUp() override { test::runTask(store->loadCurrentAccount(session)); }
    std::string accountNickname() {
        // The account records are shared with the fake server, so they are read under their mutex.
        std::lock_guard lock(w.accounts->mutex);
        return w.accounts->users[alice].nickname;
    }
};

TEST_F(MeStoreProfile, SavedProfileIsTrimmedKeptAndAnnounced) {
    test::runTask(store->updateProfile(session, "  小爱 ", " 新签名\n", false));
    EXPECT_EQ(*store->lastError, std::nullopt);
    EXPECT_EQ(store->profile->nickname, "小爱");
    EXPECT_EQ(store->profile->bio, "新签名");
    EXPECT_EQ(accountNickname(), "小爱");
    // The account record and the chat world hold the name separately, so a save has to reach both.
    EXPECT_EQ(w.world.user(alice)->nickname, "小爱") << "friends see the new name";
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["userID"], alice);
    EXPECT_EQ(posted[0]["nickname"], "小爱");
}

TEST_F(MeStoreProfile, AnOlderAccountAnswerDoesNotUndoTheSave) {
    const auto stale = [](const test::FakeRequest&) {
        // The values are written without field names, so their order is the whole format; the last
        // string is the outdated nickname.
        Bytes out;
        BinlogCodec::appendString(out, "alice@example.test");
        BinlogCodec::appendInt64(out, 1);
        BinlogCodec::appendInt64(out, 0);
        BinlogCodec::appendString(out, "alice");
        BinlogCodec::appendInt64(out, 0);
        BinlogCodec::appendString(out, "Old Name");
        return test::FakeReply::ok(std::move(out));
    };
    // Installed only after SetUp has loaded the account, so the old name can't reach the store
    // before the save starts.
    w.server.handle("user", "account_info", stale);
    test::runTask(store->updateProfile(session, "New Name", "", false));
    EXPECT_EQ(store->profile->nickname, "New Name");
}

TEST_F(MeStoreProfile, ASaveFallsBackToTheServerClientOnlyWhenThereIsOne) {
    int accountCalls = 0;
    // One handler serves both routes: the HTTP call fails with 500, while the same method through
    // the server client succeeds.
    w.server.handle("user", "update_me", [&](const test::FakeRequest& r) {
        if (r.overHttp) {
            ++accountCalls;
            return test::FakeReply::status(500);
        }
        // The handler must change the world itself, or the nickname checked below would stay as it
        // was.
        w.world.updateMe(alice, "ByClient", "", "");
        return test::FakeReply::ok();
    });
    test::runTask(store->updateProfile(session, "ByClient", "", false));
    // The HTTP route is tried once and not repeated before the fallback.
    EXPECT_EQ(accountCalls, 1);
    EXPECT_EQ(*store->lastError, std::nullopt);
    EXPECT_EQ(w.world.user(alice)->nickname, "ByClient");

    // The client is closed before the session lets go of it. With the pointer null there is no
    // second route, so the 500 becomes the save's error and the last saved name stays.
    test::runTask(session->zuno.get()->close());
    session->zuno = nullptr;
    test::runTask(store->updateProfile(session, "Nobody", "", false));
    EXPECT_EQ(*store->lastError, "profile_update_failed_retry_available");
    EXPECT_EQ(store->profile->nickname, "ByClient");
}

TEST_F(MeStoreProfile, AvatarIsUploadedSavedAndServedBack) {
    std::vector<std::optional<std::string>> states;
    auto sub = store->avatarUploadState.subscribe([&](const std::optional<std::string>& s) { states.push_back(s); });
    test::runTask(store->updateAvatar(session, banded(800, 600)));
    runUntilIdle();
    EXPECT_EQ(*store->lastError, std::nullopt);
    EXPECT_EQ(*store->avatarUploadState, std::nullopt);
    const std::string url = store->profile->avatarURL;
    // A search with rfind from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(url.rfind(w.server.baseURL() + "avatars/", 0), 0u) << url;
    {
        // The inner block frees the mutex before the request for the picture goes out.
        std::lock_guard lock(w.accounts->mutex);
        EXPECT_EQ(w.accounts->users[alice].avatarURL, url) << "the absolute address is saved";
    }
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back()["avatarURL"], url);

    auto served = test::runTask(performHttp(HttpRequest{"GET", url, {}, {}}));
    EXPECT_EQ(served.status, 200);
    auto image = media::decodeImage(served.body);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 512);
    auto uploads = w.server.receivedHttp();
    ASSERT_FALSE(uploads.empty());
    // The upload is expected at the front because the GET above was sent after it.
    EXPECT_EQ(uploads.front().target, "/v1/avatar");
    EXPECT_EQ(uploads.front().contentType, "image/jpeg");
}

TEST_F(MeStoreProfile, AvatarFailuresBecomeCodesAndKeepTheProfile) {
    struct Case {
        const char* name;
        test::FakeReply reply;
        std::string code;
    };
    // Four statuses have codes of their own. The 500 and 502 are written into the code, followed
    // by the body's words, trimmed and joined by an underscore; an empty body adds nothing. A 200
    // still fails when the url is empty, absent or not in JSON.
    const std::vector<Case> table = {
        {"413", test::FakeReply::http(413), "avatar_upload_too_large"},
        {"401", test::FakeReply::http(401), "avatar_upload_requires_login"},
        {"415", test::FakeReply::http(415), "avatar_upload_type_unsupported"},
        {"400", test::FakeReply::http(400), "avatar_image_invalid"},
        {"500 with words", test::FakeReply::http(500, bytesOf(" internal error \n")), "avatar_upload_http_500_internal_error"},
        {"502 empty", test::FakeReply::http(502), "avatar_upload_http_502"},
        {"empty url", test::FakeReply::http(200, bytesOf(R"({"url":""})")), "avatar_upload_empty_url"},
        {"no url", test::FakeReply::http(200, bytesOf(R"({"other":"x"})")), "avatar_upload_failed_retry_available"},
        {"not json", test::FakeReply::http(200, bytesOf("<html>")), "avatar_upload_failed_retry_available"},
    };
    // The variable is a copy, so later changes in the store can't alter what the cases are
    // compared with.
    const auto before = store->profile.get();
    for (const auto& c : table) {
        // The handler keeps its own copy of the reply, and each round replaces the handler of the
        // round before.
        w.server.handleHttp("/v1/avatar", [reply = c.reply](const test::FakeHttpRequest&) { return reply; });
        test::runTask(store->updateAvatar(session, banded(64, 64)));
        EXPECT_EQ(*store->lastError, c.code) << c.name;
        EXPECT_EQ(*store->avatarUploadState, std::nullopt) << c.name;
        EXPECT_EQ(store->profile.get(), before) << c.name;
    }
    // The last handler still answers with HTML, which would give the retry code, so this code
    // shows that the picture itself was refused.
    test::runTask(store->updateAvatar(session, bytesOf("no picture")));
    EXPECT_EQ(*store->lastError, "avatar_image_invalid");
}

TEST_F(MeStoreProfile, NoTokenMeansNoUpload) {
    auto signedOut = test::signedOutSession(w);
    // The picture is a good one, so the refusal comes from the session and not from the image.
    test::runTask(store->updateAvatar(signedOut, banded(64, 64)));
    EXPECT_EQ(*store->lastError, "avatar_upload_requires_login");
    EXPECT_TRUE(w.server.receivedHttp().empty());
}

} // namespace
