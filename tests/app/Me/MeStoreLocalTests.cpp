#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Me/MeStorage.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/app/SignedInSession.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

using namespace zuno;
namespace fs = std::filesystem;

namespace {

using Reset = IdentityResetState;

TEST(MeStoreReset, EachStepNeedsTheOneBeforeIt) {
    struct Step {
        std::string call;  // "notice", "type:<text>", "complete:<0|1>"
        Reset expected;
    };
    const std::vector<std::vector<Step>> flows = {
        {{"type:RESET", Reset::blocked("missing_irreversible_notice")}},
        {{"notice", Reset::irreversibleNoticeShown()}, {"type:reset", Reset::blocked("confirmation_text_mismatch")},
         {"type:RESET", Reset::blocked("missing_irreversible_notice")}},
        {{"notice", Reset::irreversibleNoticeShown()}, {"type: RESET", Reset::blocked("confirmation_text_mismatch")}},
        {{"notice", Reset::irreversibleNoticeShown()}, {"type:RESET", Reset::secondConfirmationRequired()},
         {"type:RESET", Reset::blocked("missing_irreversible_notice")}},
        {{"notice", Reset::irreversibleNoticeShown()}, {"type:RESET", Reset::secondConfirmationRequired()},
         {"complete:0", Reset::blocked("missing_second_confirmation")}, {"complete:1", Reset::blocked("missing_second_confirmation")},
         {"notice", Reset::irreversibleNoticeShown()}},
        {{"complete:1", Reset::blocked("missing_second_confirmation")}},
    };
    for (std::size_t i = 0; i < flows.size(); ++i) {
        auto store = std::make_shared<MeStore>();
        for (const auto& step : flows[i]) {
            if (step.call == "notice") {
                store->showResetIrreversibleNotice();
            } else if (step.call.rfind("type:", 0) == 0) {
                store->requestSecondResetConfirmation(step.call.substr(5));
            } else {
                test::runTask(store->completeIdentityReset(step.call == "complete:1", nullptr));
            }
            EXPECT_EQ(*store->resetState, step.expected) << "flow " << i << " at " << step.call;
        }
        EXPECT_EQ(*store->lastError, std::nullopt) << "refusals leave the error alone";
    }
}

class MeStoreLocal : public ::testing::Test {
protected:
    fake::JoinedWorld w;
    std::int64_t alice = w.addUser("alice", "Alice");
    std::shared_ptr<ZunoSession> session = test::signIn(w, alice);
    std::shared_ptr<MeStore> store = std::make_shared<MeStore>();

    void confirmTwice() {
        store->showResetIrreversibleNotice();
        store->requestSecondResetConfirmation("RESET");
    }
};

TEST_F(MeStoreLocal, CompletingTheResetRegistersANewIdentityBeforeItSaysSo) {
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(Bytes(32, 7), alice));
    confirmTwice();
    test::runTask(store->completeIdentityReset(true, session));
    ASSERT_EQ(*store->resetState, Reset::completed());
    auto key = IdentityKeychain::loadPrivateKey(alice);
    ASSERT_TRUE(key);
    EXPECT_NE(*key, Bytes(32, 7)) << "the old key is gone";
    {
        std::lock_guard lock(w.accounts->mutex);
        EXPECT_EQ(w.accounts->users[alice].publicKey.size(), 32u) << "the server holds the new public key";
        EXPECT_EQ(w.accounts->users[alice].seedCheck, *IdentityKeychain::loadSeedCheck(alice));
    }

    // The server keeps an identity it has: a second reset is refused and changes nothing here.
    confirmTwice();
    test::runTask(store->completeIdentityReset(true, session));
    EXPECT_EQ(*store->resetState, Reset::blocked("identity_reset_failed"));
    EXPECT_EQ(IdentityKeychain::loadPrivateKey(alice), key);

    auto signedOut = test::signedOutSession(w);
    confirmTwice();
    test::runTask(store->completeIdentityReset(true, signedOut));
    EXPECT_EQ(*store->resetState, Reset::blocked("identity_reset_requires_login"));
}

TEST_F(MeStoreLocal, SwitchesFlipAndStayOnThisDevice) {
    const bool sound = store->notificationSettings->at("sound");
    store->toggleNotification("sound");
    store->toggleNotification("sound");
    EXPECT_EQ(store->notificationSettings->at("sound"), sound);
    store->toggleNotification("vibrate");
    EXPECT_TRUE(store->notificationSettings->at("vibrate")) << "a missing key becomes true";
    store->togglePrivacy("searchByPhone");
    EXPECT_TRUE(store->privacySettings->at("searchByPhone"));
    const auto sent = w.server.received().size();
    store->togglePrivacy("allowFriendRequestByQR");
    EXPECT_TRUE(store->privacySettings->at("allowFriendRequestByQR")) << "the server's switch does not flip locally";
    EXPECT_EQ(w.server.received().size(), sent);

    auto later = std::make_shared<MeStore>();
    EXPECT_TRUE(later->privacySettings->at("searchByPhone")) << "kept across stores";
    EXPECT_FALSE(later->notificationSettings->at("messagePreview"));
    store->togglePrivacy("searchByPhone");

    store->authorizedMiniApps = std::vector<std::string>{"a", "b", "a"};
    store->revokeMiniApp("c");
    EXPECT_EQ(store->authorizedMiniApps->size(), 3u);
    store->revokeMiniApp("a");
    EXPECT_EQ(*store->authorizedMiniApps, std::vector<std::string>{"b"});
}

TEST_F(MeStoreLocal, DevicesAreSignedOutOnTheServer) {
    test::runTask(store->loadDevices(session));
    ASSERT_EQ(store->devices->size(), 1u);
    const auto server = store->devices->at(0);
    auto other = server;
    other.current = false;
    const auto own = MeStore::currentDevice();
    store->devices = std::vector<TrustedDevice>{other, server, own};

    test::runTask(store->removeTrustedDevice(own.id, session));
    EXPECT_EQ(*store->lastError, "device_revoke_client_unavailable") << "this device's row has no server id";
    EXPECT_EQ(store->devices->size(), 3u);

    w.server.handle("device", "revoke", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    test::runTask(store->removeTrustedDevice(server.id, session));
    EXPECT_EQ(*store->lastError, "device_revoke_failed");
    EXPECT_EQ(store->devices->size(), 3u);

    fake::installFakeApiRoutes(w.server, w.world);
    test::runTask(store->removeTrustedDevice(server.id, session));
    EXPECT_EQ(*store->lastError, std::nullopt);
    EXPECT_EQ(*store->devices, (std::vector<TrustedDevice>{server, own})) << "rows marked current stay";
    EXPECT_TRUE(w.world.devicesOf(alice).empty());

    test::runTask(store->removeTrustedDevice(server.id, test::signedOutSession(w)));
    EXPECT_EQ(*store->lastError, "device_revoke_client_unavailable");
}

void writeFile(const fs::path& p, std::size_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << std::string(bytes, 'x');
}

TEST(MeStorage, FiguresCountWhatIsOnDiskAndSkipHiddenItems) {
    const auto dir = paths::makeTempDirectory() / "sizes";
    EXPECT_EQ(me_storage::directorySize(dir), 0) << "missing counts 0";
    writeFile(dir / "a.bin", 10000);
    const auto one = me_storage::directorySize(dir);
    EXPECT_GE(one, 10000);
    writeFile(dir / ".hidden" / "big.bin", 50000);
    writeFile(dir / ".dot", 50000);
    EXPECT_EQ(me_storage::directorySize(dir), one);
    writeFile(dir / "sub" / "b.bin", 10000);
    EXPECT_GT(me_storage::directorySize(dir), one);
    EXPECT_EQ(me_storage::directorySize(dir, dir / "sub"), one);

    struct Case {
        std::int64_t bytes;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{{0, "零 KB"}, {512, "512 字节"}, {4096, "4 KB"}, {1'500'000, "1.5 MB"}, {2'345'000'000, "2.35 GB"}})
        EXPECT_EQ(me_storage::formatBytes(c.bytes), c.text);
}

TEST(MeStorage, ClearingStaysInsideTheCacheAndTemporaryDirectories) {
    const auto dirs = me_storage::appDirectories();
    const auto outside = paths::dataRoot() / "outside";
    writeFile(outside / "keep.txt", 100);
    writeFile(dirs.documents / "docs" / "note.txt", 100);
    writeFile(dirs.caches / "img" / "a.jpg", 100);
    writeFile(dirs.caches / ".hidden", 100);
    writeFile(dirs.temporary / "job" / "t.bin", 100);
    fs::create_directory_symlink(outside, dirs.caches / "link-out");
    fs::create_symlink(outside / "keep.txt", dirs.temporary / "file-link");

    auto store = std::make_shared<MeStore>();
    store->clearStorage();
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "never through a link";
    EXPECT_TRUE(fs::exists(dirs.documents / "docs" / "note.txt")) << "documents stay";
    EXPECT_FALSE(fs::exists(dirs.caches / "img"));
    EXPECT_FALSE(fs::exists(dirs.caches / ".hidden"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dirs.caches / "link-out")));
    EXPECT_TRUE(fs::exists(dirs.caches)) << "the directory itself stays";
    EXPECT_NE(store->storageState->find(" · 缓存 零 KB"), std::string::npos) << *store->storageState;

    // A cache directory that is itself a link is not cleared.
    const auto elsewhere = paths::dataRoot() / "elsewhere";
    writeFile(elsewhere / "x.bin", 10);
    const auto linked = paths::dataRoot() / "linked-cache";
    fs::create_directory_symlink(elsewhere, linked);
    me_storage::clearDirectoryContents(linked);
    EXPECT_TRUE(fs::exists(elsewhere / "x.bin"));
}

} // namespace
