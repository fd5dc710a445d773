/*
 * Drives MomentsStore against a scripted account service and checks how covers and profiles are
 * loaded, uploaded, cached and reported in errors. A test usually fills the fake's maps or failure
 * fields, runs a store task to its end with runTask, then reads the store's fields and what the
 * fake recorded. User 9 is the harness's current user, so its cover reaches both the momentCover
 * fields and the per-user map, while another user's cover reaches the map alone. Address
 * resolution and body snippets are checked with plain tables.
 */
#include <gtest/gtest.h>

#include "app/Moments/MomentsStore.hpp"
#include "tests/app/Moments/MomentsFakes.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::moments {
namespace {

using zuno::test::runTask;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Builds a store for user 9 whose constructor services are all null, so the tests can exercise
// only what the account service and the base address provide. The downloader is null too: cover
// bytes come through the account service's fetch.
struct CoverHarness {
    std::shared_ptr<fakes::FakeAccountService> account = std::make_shared<fakes::FakeAccountService>();
    std::shared_ptr<MomentsStore> store = std::make_shared<MomentsStore>(nullptr, nullptr, nullptr, nullptr, 9);
    CoverHarness() {
        store->setAccountService(account);
        store->setMediaDownloader(nullptr, "http://media.test/api/");
    }
};

TEST(MomentsCover, MediaRemoteURLResolvesPathsAndRefusesOtherSchemes) {
    struct Case {
        std::optional<std::string> base;
        std::string path;
        std::optional<std::string> url;
    };
    // A relative path replaces whatever follows the base's last slash, so a base ending in /api/
    // keeps that segment and one ending in /api loses it. A leading slash replaces the whole path.
    // An absolute https address works without a base, but a relative one then gives nullopt. A
    // file scheme is refused in the base as well as in the path.
    const Case cases[] = {
        {"http://media.test/api/", "", std::nullopt},
        {"http://media.test/api/", "objects/1.jpg", "http://media.test/api/objects/1.jpg"},
        {"http://media.test/api/", "/objects/1.jpg", "http://media.test/objects/1.jpg"},
        {"http://media.test/api", "objects/1.jpg", "http://media.test/objects/1.jpg"},
        {"http://media.test/api/", "https://cdn.test/a.png?sig=1", "https://cdn.test/a.png?sig=1"},
        {std::nullopt, "https://cdn.test/a.png", "https://cdn.test/a.png"},
        {std::nullopt, "objects/1.jpg", std::nullopt},
        {"http://media.test/api/", "file:///etc/passwd", std::nullopt},
        {"http://media.test/api/", "javascript:alert(1)", std::nullopt},
        {"http://media.test/api/", "data:image/png;base64,AAAA", std::nullopt},
        {"file:///srv/", "objects/1.jpg", std::nullopt},
        {"http://media.test/api/", "bad path with spaces", std::nullopt},
    };
    for (const auto& c : cases) {
        auto store = std::make_shared<MomentsStore>();
        store->setMediaDownloader(nullptr, c.base);
        EXPECT_EQ(store->mediaRemoteURL(c.path), c.url) << c.path << " against " << c.base.value_or("nil");
    }
}

TEST(MomentsCover, HttpBodySnippet) {
    Bytes longText(600, 'a');
    // The body is 511 + 3 = 514 bytes. Cutting at 512 keeps one byte of the last character, which
    // is not valid UTF-8, so the fallback text appears and gives the size of the whole body, not
    // of the cut.
    Bytes cutInside = text(std::string(511, 'b') + "\xE4\xB8\xAD");  // a 3-byte character across byte 512
    // A newline becomes a space but a carriage return stays, so "\r\n" ends up as "\r ". The
    // 600-byte body is cut to 512 with nothing added to mark the cut.
    const std::pair<Bytes, std::string> cases[] = {
        {{}, "<empty>"},
        {text("denied\nby\r\npolicy"), "denied by\r policy"},
        {longText, std::string(512, 'a')},
        {cutInside, "<514 bytes non-utf8>"},
        {Bytes{0xFF, 0xFE}, "<2 bytes non-utf8>"},
        {text("中文"), "中文"},
    };
    for (const auto& [body, snippet] : cases) EXPECT_EQ(MomentsStore::httpBodySnippet(body), snippet);
}

TEST(MomentsCover, LoadingTheOwnCoverFetchesItsPicture) {
    CoverHarness h;
    h.account->covers[9] = MomentCoverResult{9, 41, "/objects/41"};
    // The response is keyed by the resolved address: "/objects/41" is rooted, so the base's api/
    // segment is dropped. The store's momentCoverURL still holds the unresolved form the server
    // sent.
    h.account->responses["http://media.test/objects/41"] = HttpResponse{200, {}, text("JPEG")};
    runTask(h.store->loadMomentCover(9));
    EXPECT_EQ(h.store->momentCoverURL.get(), "/objects/41");
    EXPECT_EQ(h.store->momentCoverMediaFileID.get(), 41);
    EXPECT_EQ(h.store->momentCoverPreviewData.get(), std::optional<Bytes>(text("JPEG")));
    EXPECT_EQ(h.store->momentCoverPreviewDataFor(9), std::optional<Bytes>(text("JPEG")));
    EXPECT_EQ(h.store->momentCoverState.get(), "idle");  // loading does not touch the upload state

    // Another user's cover fills that user's entry only.
    h.account->covers[5] = MomentCoverResult{5, 50, "https://cdn.test/5.jpg"};
    h.account->responses["https://cdn.test/5.jpg"] = HttpResponse{200, {}, text("FIVE")};
    runTask(h.store->loadMomentCover(5));
    EXPECT_EQ(h.store->momentCoverPreviewDataFor(5), std::optional<Bytes>(text("FIVE")));
    EXPECT_EQ(h.store->momentCoverURL.get(), "/objects/41");

    // A 404 clears the own picture but keeps the per-user entries.
    zuno::test::LogCapture log;
    // With its entry gone, the fake's fetch answers this address with a 404 response instead of
    // throwing. The cover reply itself still succeeds, so the failure arises in fetching the
    // picture.
    h.account->responses.erase("http://media.test/objects/41");
    runTask(h.store->loadMomentCover(9));
    EXPECT_EQ(h.store->momentCoverPreviewData.get(), std::nullopt);
    EXPECT_TRUE(h.store->momentCoverPreviewDataByUserID->contains(9));
    EXPECT_TRUE(log.contains("[MomentsCover] hydrate failed url=/objects/41 error=ZunoError.network(moment cover HTTP 404)"));
}

TEST(MomentsCover, LoadsThatChangeNothing) {
    struct Case {
        const char* name;
        std::int64_t user;
        bool service;
        MomentCoverResult reply;
    };
    const Case cases[] = {
        {"user 0", 0, true, {0, 1, "/x"}},
        {"no client", 9, false, {9, 1, "/x"}},
        {"reply about someone else", 9, true, {8, 1, "/x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoverHarness h;
        h.store->momentCoverError = std::string("old");
        if (!c.service) h.store->setAccountService(nullptr);
        // The map is keyed by the user asked for, while the reply carries its own user ID. That is
        // how the last case can answer a request for 9 with a cover of user 8.
        h.account->covers[c.user] = c.reply;
        runTask(h.store->loadMomentCover(c.user));
        EXPECT_EQ(h.store->momentCoverURL.get(), "");
        EXPECT_TRUE(h.account->fetched.empty());
        // Only the third case clears the old error, because it has both a positive user ID and a
        // service. Its reply is then dropped for naming the wrong user, so the URL stays empty and
        // no picture is fetched. The other two cases leave the error as it was.
        EXPECT_EQ(h.store->momentCoverError.get(),
                  c.user > 0 && c.service ? std::nullopt : std::optional<std::string>("old"));
    }
}

TEST(MomentsCover, AnEmptyOrUnusableAddressRemovesThePicture) {
    for (const std::string url : {"", "relative/no-base.jpg", "ftp://x/y.jpg"}) {
        CoverHarness h;
        // Without a base the relative address cannot be resolved, so it ends like the empty one
        // and the ftp one. All three remove the own picture and the per-user entry, unlike a 404,
        // which keeps the entry.
        h.store->setMediaDownloader(nullptr, std::nullopt);
        h.store->momentCoverPreviewData = text("old");
        h.store->momentCoverPreviewDataByUserID = std::map<std::int64_t, Bytes>{{9, text("old")}};
        h.account->covers[9] = MomentCoverResult{9, 0, url};
        runTask(h.store->loadMomentCover(9));
        EXPECT_EQ(h.store->momentCoverPreviewData.get(), std::nullopt) << url;
        EXPECT_TRUE(h.store->momentCoverPreviewDataByUserID->empty()) << url;
        EXPECT_TRUE(h.account->fetched.empty()) << url;
    }
}

// Follows a successful upload through its four server steps: presign, put, confirm and profile
// update. The fake's default replies already agree on ID 41 and "/objects/41", so nothing has to
// be arranged first.
TEST(MomentsCover, UploadPresignsPutsConfirmsAndSetsTheCover) {
    zuno::test::LogCapture log;
    CoverHarness h;
    runTask(h.store->setMomentCoverImage(text("JPEGDATA"), "image/jpeg", "jpg"));
    EXPECT_EQ(h.store->momentCoverState.get(), "ready");
    EXPECT_EQ(h.store->momentCoverError.get(), std::nullopt);
    ASSERT_EQ(h.account->presigns.size(), 1u);
    const auto& request = h.account->presigns[0];
    EXPECT_TRUE(request.clientRequestID.starts_with("moment-cover-"));
    EXPECT_EQ(request.fileType, 1);
    EXPECT_EQ(request.scope, 5);
    // "JPEGDATA" is 8 bytes, and the size must be known at presign time, before anything is sent.
    EXPECT_EQ(request.fileSize, 8);
    EXPECT_EQ(request.contentHash, "");
    ASSERT_EQ(h.account->puts.size(), 1u);
    EXPECT_EQ(h.account->puts[0].url, h.account->presign.uploadURL);
    EXPECT_EQ(h.account->puts[0].contentType, "image/jpeg");
    EXPECT_EQ(h.account->puts[0].body, text("JPEGDATA"));
    EXPECT_EQ(h.account->puts[0].file.extension(), ".jpg");
    // The fake read the body from this path during the put, so the file existed then. The store
    // must have removed it by the time its task ends.
    EXPECT_FALSE(std::filesystem::exists(h.account->puts[0].file));
    EXPECT_EQ(h.account->updates, (std::vector<std::pair<std::int64_t, std::string>>{{41, "/objects/41"}}));
    EXPECT_EQ(h.store->momentCoverURL.get(), "/objects/41");
    // The preview holds the bytes that were passed in. The fake has no response for the cover's
    // address, so they could not have come from a fetch.
    EXPECT_EQ(h.store->momentCoverPreviewDataFor(9), std::optional<Bytes>(text("JPEGDATA")));
    EXPECT_TRUE(log.contains("[MomentsCover] set succeeded mediaFileID=41 url=/objects/41"));
    EXPECT_FALSE(log.contains("sig=x"));  // no presigned query in the log
}

TEST(MomentsCover, UploadFailuresNameTheirStep) {
    struct Case {
        const char* name;
        std::function<void(fakes::FakeAccountService&)> arrange;
        const char* contains;
    };
    // Each case breaks one step and expects a message naming it. The match is on a substring, so
    // the timeout text can stop at its opening bracket without fixing how the duration is printed.
    // "JPEG" gives bytes=4, and the body "no\nway" appears as "no way". A missing upload address
    // fails even with instantReady set, and a confirmed ID of 0 fails although an address is
    // present.
    const Case cases[] = {
        {"presign fails", [](auto& a) { a.presignFailure = ZunoError::timeout(60); },
         "ZunoError.network(moment_cover_failed step=presign bytes=4 contentType=image/jpeg error=ZunoError.timeout("},
        {"no upload address", [](auto& a) { a.presign.uploadURL = ""; a.presign.instantReady = true; },
         "ZunoError.payload(moment_cover_failed step=presign reason=missing_upload_url mediaFileID=41 bytes=4)"},
        {"put refused", [](auto& a) { a.putResponse = HttpResponse{403, {}, text("no\nway")}; },
         "moment_cover_failed step=put status=403 mediaFileID=41 bytes=4 body=no way"},
        {"put refused, empty body", [](auto& a) { a.putResponse = HttpResponse{500, {}, {}}; }, " body=<empty>"},
        {"confirm fails", [](auto& a) { a.confirmFailure = ZunoError::server(500, "x"); },
         "moment_cover_failed step=confirm mediaFileID=41 bytes=4 error=ZunoError.server(500, x)"},
        {"confirm without address", [](auto& a) { a.confirmed.url = ""; a.presign.uploadPath = ""; },
         "ZunoError.payload(moment_cover_failed step=confirm reason=missing_confirmed_url mediaFileID=41 presignID=41 bytes=4)"},
        {"confirm without id", [](auto& a) { a.confirmed.id = 0; },
         "reason=missing_confirmed_url mediaFileID=0 presignID=41"},
        {"profile update fails", [](auto& a) { a.updateFailure = ZunoError::network("down"); },
         "moment_cover_failed step=update_profile mediaFileID=41 bytes=4 url=/objects/41 error=ZunoError.network(down)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoverHarness h;
        // A known earlier address lets the test show that a failure at any step listed here leaves
        // the current cover address in place.
        h.store->momentCoverURL = std::string("/old");
        c.arrange(*h.account);
        runTask(h.store->setMomentCoverImage(text("JPEG"), "image/jpeg", "jpg"));
        EXPECT_EQ(h.store->momentCoverState.get(), "failed");
        ASSERT_TRUE(h.store->momentCoverError.get());
        EXPECT_NE(h.store->momentCoverError.get()->find(c.contains), std::string::npos) << *h.store->momentCoverError.get();
        EXPECT_EQ(h.store->momentCoverURL.get(), "/old");
        // The temporary file must go on failure too. When presign fails no put was recorded, so
        // the loop has nothing to check.
        for (const auto& put : h.account->puts) EXPECT_FALSE(std::filesystem::exists(put.file));
    }
}

TEST(MomentsCover, PrepareChecksLeaveTheStateAlone) {
    CoverHarness h;
    // An empty image and a missing service are caught before the upload begins: the error is set,
    // yet the state stays idle. A selection error, further down, does move the state to failed.
    runTask(h.store->setMomentCoverImage({}, "image/jpeg", "jpg"));
    EXPECT_EQ(h.store->momentCoverState.get(), "idle");
    EXPECT_EQ(h.store->momentCoverError.get(), std::optional<std::string>("moment_cover_failed step=prepare reason=empty_image bytes=0"));
    h.store->setAccountService(nullptr);
    runTask(h.store->setMomentCoverImage(text("x"), "image/jpeg", "jpg"));
    EXPECT_EQ(h.store->momentCoverError.get(), std::optional<std::string>("moment_cover_failed step=prepare reason=client_unavailable"));
    h.store->setMomentCoverSelectionError("moment_cover_failed step=decode");
    EXPECT_EQ(h.store->momentCoverState.get(), "failed");

    // With no user the bytes show but no entry is made.
    CoverHarness anonymous;
    // The service is still set, so the upload can run. Only the per-user entry depends on having a
    // user ID.
    anonymous.store->setCurrentUserID(0);
    runTask(anonymous.store->setMomentCoverImage(text("x"), "image/jpeg", "jpg"));
    EXPECT_EQ(anonymous.store->momentCoverPreviewData.get(), std::optional<Bytes>(text("x")));
    EXPECT_TRUE(anonymous.store->momentCoverPreviewDataByUserID->empty());
}

TEST(MomentsProfiles, ProfilesMergeTrimmedAndRenameAuthors) {
    CoverHarness h;
    Moment own;
    own.id = 1;
    own.authorID = 9;
    own.author = "我";
    Moment other;
    other.id = 2;
    other.authorID = 42;
    other.author = "用户42";
    // The moments must be in the store before the profiles arrive, because the test expects a
    // profile to rename the authors of moments already held.
    h.store->moments = std::vector<Moment>{own, other};

    h.account->profiles[9] = UserSearchResult{9, "me", " \n Ann \t", "/a/9.png", 0, false};
    runTask(h.store->loadUserProfile(9));
    EXPECT_EQ(h.store->userProfilesByID.get().at(9), (MomentUserProfile{9, "Ann", "/a/9.png"}));
    EXPECT_EQ(h.store->moments.get()[0].author, "Ann");

    // A name of spaces trims to nothing, and the avatar is empty too. Neither may overwrite the
    // stored values, so Ann and her avatar survive the second load.
    h.account->profiles[9] = UserSearchResult{9, "me", "  ", "", 0, false};
    runTask(h.store->loadUserProfile(9));
    EXPECT_EQ(h.store->userProfilesByID.get().at(9), (MomentUserProfile{9, "Ann", "/a/9.png"}));

    // A blank name must not replace the author already shown, whereas " Bo " is trimmed and then
    // does. User ID 0 is never cached.
    h.store->updateCachedUserProfile(42, "", "");
    EXPECT_EQ(h.store->moments.get()[1].author, "用户42");
    h.store->updateCachedUserProfile(42, " Bo ", "");
    EXPECT_EQ(h.store->moments.get()[1].author, "Bo");
    h.store->updateCachedUserProfile(0, "Nobody", "");
    EXPECT_FALSE(h.store->userProfilesByID->contains(0));

    // The fake has no profile 77 and throws a 404 server error. The task must absorb it, since
    // runTask is called here with no expectation of a throw.
    runTask(h.store->loadUserProfile(77));  // fails: logged only
    EXPECT_FALSE(h.store->userProfilesByID->contains(77));
    EXPECT_EQ(h.store->avatarURL(9), std::optional<std::string>("http://media.test/a/9.png"));
    // User 42 was given a name but an empty avatar, and user 77 has no profile. Both give nullopt
    // instead of an address that leads nowhere.
    EXPECT_EQ(h.store->avatarURL(42), std::nullopt);
    EXPECT_EQ(h.store->avatarURL(77), std::nullopt);
}

} // namespace
} // namespace zuno::moments
