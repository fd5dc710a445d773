/*
 * Covers what MeStore does with state on the device: the steps of an identity reset, switches
 * saved per user, the list of signed-in devices, and measuring and clearing storage. The reset is
 * a small state machine that is driven without a server; the switch and device tests load stores
 * from sessions of a fake server and use additional stores to see what was saved or revoked. The
 * storage tests work on real files, and one holds the measurement on another thread to watch the
 * load while it waits. Many checks compare with a value read just before the action, so they do
 * not depend on defaults or on earlier traffic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Me/MeStorage.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "platform/async/MainExecutor.hpp"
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
    // A refusal throws away the progress made so far: after the wrong text "reset", even the right
    // one is refused until the notice is shown again. The text must match exactly, so lower case
    // or a leading space fails.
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
        {{"notice", Reset::irreversibleNoticeShown()}, {"type:RESET", Reset::secondConfirmationRequired()},
         {"complete:1", Reset::blocked("identity_reset_unavailable")}, {"complete:1", Reset::blocked("missing_second_confirmation")}},
    };
    for (std::size_t i = 0; i < flows.size(); ++i) {
        // Each flow starts from a new store, because the steps of one would otherwise count for
        // the next.
        auto store = std::make_shared<MeStore>();
        for (const auto& step : flows[i]) {
            if (step.call == "notice") {
                store->showResetIrreversibleNotice();
            } else if (step.call.rfind("type:", 0) == 0) {
                // Drops the five characters of "type:" and nothing more, so "type: RESET" passes
                // on the text with its leading space.
                store->requestSecondResetConfirmation(step.call.substr(5));
            } else {
                // Declining with false uses up the pending confirmation too, which is why a
                // "complete:1" right after it is refused.
                store->completeIdentityReset(step.call == "complete:1");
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

    // Brings the store to the point where completeIdentityReset is allowed to run; without both
    // calls it would stop at the missing second confirmation.
    void confirmTwice() {
        store->showResetIrreversibleNotice();
        store->requestSecondResetConfirmation("RESET");
    }
};

TEST_F(MeStoreLocal, TheLastStepSaysTheIdentityCannotBeResetAndChangesNothing) {
    // The local and the server key get different bytes, 7 and 9, so overwriting one with the other
    // would show.
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(Bytes(32, 7), alice));
    w.accounts->setPublicKey(alice, Bytes(32, 9));
    test::runTask(store->loadCurrentAccount(session));
    const bool initialized = store->profile->identityInitialized;
    // Read after the load, so that only requests made by the reset itself would raise the count.
    const auto sent = w.server.received().size();
    confirmTwice();
    store->completeIdentityReset(true);
    EXPECT_EQ(*store->resetState, Reset::blocked("identity_reset_unavailable"));
    EXPECT_EQ(IdentityKeychain::loadPrivateKey(alice), Bytes(32, 7)) << "the key stays";
    EXPECT_EQ(w.accounts->user(alice)->publicKey, Bytes(32, 9)) << "the server's identity stays";
    EXPECT_EQ(w.server.received().size(), sent) << "nothing is asked of the server";
    EXPECT_EQ(w.accounts->callCount("identity.init"), 0);
    EXPECT_EQ(store->profile->identityInitialized, initialized);
    EXPECT_EQ(*store->lastError, std::nullopt);
}

TEST_F(MeStoreLocal, SwitchesFlipAndStayOnThisDevice) {
    const bool sound = store->notificationSettings->at("sound");
    store->toggleNotification("sound");
    // Two flips must lead back to the value read above, whatever the default is.
    store->toggleNotification("sound");
    EXPECT_EQ(store->notificationSettings->at("sound"), sound);
    store->toggleNotification("vibrate");
    EXPECT_TRUE(store->notificationSettings->at("vibrate")) << "a missing key becomes true";
    store->togglePrivacy("searchByPhone");
    EXPECT_TRUE(store->privacySettings->at("searchByPhone"));
    const auto sent = w.server.received().size();
    // This switch belongs to the server, so the local toggle must neither change it nor send
    // anything.
    store->togglePrivacy("allowFriendRequestByQR");
    EXPECT_TRUE(store->privacySettings->at("allowFriendRequestByQR")) << "the server's switch does not flip locally";
    EXPECT_EQ(w.server.received().size(), sent);

    store->togglePrivacy("searchByPhone");

    // The duplicate shows that revoking removes every match: "a" takes two entries out, while the
    // unknown "c" removes none.
    store->authorizedMiniApps = std::vector<std::string>{"a", "b", "a"};
    store->revokeMiniApp("c");
    EXPECT_EQ(store->authorizedMiniApps->size(), 3u);
    store->revokeMiniApp("a");
    EXPECT_EQ(*store->authorizedMiniApps, std::vector<std::string>{"b"});
}

TEST_F(MeStoreLocal, SwitchesKeptOnTheDeviceBelongToTheirUser) {
    // Loading first tells the store whose switches it is changing, and they are kept under that
    // user.
    test::runTask(store->loadCurrentAccount(session));
    store->toggleNotification("messagePreview");
    store->toggleNotification("sound");
    store->togglePrivacy("searchByPhone");

    // A new store and a new session share no memory with the first, so the values below must have
    // been saved on the device.
    auto again = std::make_shared<MeStore>();
    test::runTask(again->loadCurrentAccount(test::signIn(w, alice)));
    EXPECT_TRUE(again->notificationSettings->at("messagePreview")) << "kept for the same user";
    EXPECT_FALSE(again->notificationSettings->at("sound"));
    EXPECT_TRUE(again->privacySettings->at("searchByPhone"));

    const auto bob = w.addUser("bob", "Bob");
    auto other = std::make_shared<MeStore>();
    EXPECT_FALSE(other->notificationSettings->at("messagePreview")) << "no user yet: the defaults";
    test::runTask(other->loadCurrentAccount(test::signIn(w, bob)));
    EXPECT_FALSE(other->notificationSettings->at("messagePreview")) << "another user starts from the defaults";
    EXPECT_TRUE(other->notificationSettings->at("sound"));
    EXPECT_FALSE(other->privacySettings->at("searchByPhone"));
    other->toggleNotification("badge");
    EXPECT_TRUE(again->notificationSettings->at("badge"));
    // The store named again was loaded before Bob's change, so it could not show a mix-up in the
    // saved values. Only a fresh load for Alice reads them anew.
    auto third = std::make_shared<MeStore>();
    test::runTask(third->loadCurrentAccount(test::signIn(w, alice)));
    EXPECT_TRUE(third->notificationSettings->at("badge")) << "the other user's change stays theirs";
}

TEST_F(MeStoreLocal, ASignedOutDeviceLosesItsSessionAtItsNextCall) {
    // Signing in a second time as Alice gives the server a second session to list and later
    // revoke.
    auto other = test::signIn(w, alice);
    test::runTask(store->loadDevices(session));
    ASSERT_EQ(store->devices->size(), 2u);
    ASSERT_TRUE(store->devices->at(0).current);
    // Copies, because the store's list shrinks below while both rows are still needed for
    // comparison and for their ids.
    const auto own = store->devices->at(0), second = store->devices->at(1);
    ASSERT_FALSE(second.current);

    test::runTask(store->removeTrustedDevice(MeStore::currentDevice().id, session));
    EXPECT_EQ(*store->lastError, "device_revoke_client_unavailable") << "this device's own row has no server id";

    // A failed revocation has to keep the row, or a device that is still signed in would vanish
    // from the list.
    w.server.handle("device", "revoke", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    test::runTask(store->removeTrustedDevice(second.id, session));
    EXPECT_EQ(*store->lastError, "device_revoke_failed");
    EXPECT_EQ(store->devices->size(), 2u);

    // Brings back the working revoke route, so the same call can now succeed and clear the earlier
    // error.
    fake::installFakeApiRoutes(w.server, w.world);
    test::runTask(store->removeTrustedDevice(second.id, session));
    EXPECT_EQ(*store->lastError, std::nullopt);
    EXPECT_EQ(*store->devices, std::vector<TrustedDevice>{own});

    // The other session is refused from its next call on, its refresh included.
    auto otherStore = std::make_shared<MeStore>();
    test::runTask(otherStore->loadDevices(other));
    EXPECT_EQ(*otherStore->lastError, "device_list_load_failed");
    // The store reports only its general load failure, so the client is called directly to see
    // that the refusal is an authentication error. Any other ZunoError leaves refused false.
    bool refused = false;
    try {
        test::runTask(other->zuno.get()->listFriends());
    } catch (const ZunoError& e) {
        refused = e.is<ZunoError::Auth>();
    }
    EXPECT_TRUE(refused);

    test::runTask(store->removeTrustedDevice(second.id, test::signedOutSession(w)));
    EXPECT_EQ(*store->lastError, "device_revoke_client_unavailable");
}

TEST_F(MeStoreLocal, StorageIsMeasuredOffTheMainThreadAndShowsItsPlaceholderUntilThen) {
    // Holds the measurement at a known point: it cannot return its figures until the test sets
    // this promise or the wait runs out.
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> began{false};
    std::thread::id walker;
    MeStoreOptions options;
    options.measureStorage = [&] {
        // Written before began is set, and read by the test only after it has seen began, so the
        // plain variable needs no lock.
        walker = std::this_thread::get_id();
        began = true;
        // The limit keeps the measuring thread from waiting forever if the promise is not
        // fulfilled.
        released.wait_for(std::chrono::seconds(10));
        // The total is 2000 + 3000 + 1000 + 0 = 6000 bytes, shown as 6 KB; the first figure is the
        // documents' 2 KB, and the rest make up the cache's 4 KB.
        return me_storage::Figures{2000, 3000, 1000, 0};
    };
    auto measured = std::make_shared<MeStore>(MeStore::placeholderProfile(), std::nullopt, std::nullopt, options);
    bool done = false;
    // Started without waiting, since the load cannot finish before release is set further down in
    // this same function.
    asio::co_spawn(mainExecutor(), measured->loadCurrentAccount(session), [&](std::exception_ptr) { done = true; });
    ASSERT_TRUE(runUntil([&] { return began.load(); }, std::chrono::seconds(10))) << "the walk never started";
    // Lets the main executor do all it can, so the placeholder and the unfinished load below are
    // not just a matter of checking too early.
    runUntilIdle();
    EXPECT_NE(walker, std::this_thread::get_id()) << "the main thread does not walk directories";
    EXPECT_EQ(*measured->storageState, "统计中");
    EXPECT_FALSE(done);
    release.set_value();
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(*measured->storageState, "本地 6 KB · 文档 2 KB · 缓存 4 KB");
}

// Creates the missing parent directories first, as opening the stream would otherwise fail
// silently and leave no file.
void writeFile(const fs::path& p, std::size_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << std::string(bytes, 'x');
}

TEST(MeStorage, FiguresCountWhatIsOnDiskAndSkipHiddenItems) {
    const auto dir = paths::makeTempDirectory() / "sizes";
    EXPECT_EQ(me_storage::directorySize(dir), 0) << "missing counts 0";
    writeFile(dir / "a.bin", 10000);
    const auto one = me_storage::directorySize(dir);
    // Only a lower bound, as space used on disk can exceed a file's length. The checks below
    // compare with this reading instead of a fixed number.
    EXPECT_GE(one, 10000);
    // One file inside a hidden directory and one hidden file, both far larger than a.bin, so
    // counting either would be plain to see.
    writeFile(dir / ".hidden" / "big.bin", 50000);
    writeFile(dir / ".dot", 50000);
    EXPECT_EQ(me_storage::directorySize(dir), one);
    writeFile(dir / "sub" / "b.bin", 10000);
    EXPECT_GT(me_storage::directorySize(dir), one);
    // The second argument leaves out a subtree: without sub, the size is again that of a.bin
    // alone.
    EXPECT_EQ(me_storage::directorySize(dir, dir / "sub"), one);

    struct Case {
        std::int64_t bytes;
        std::string text;
    };
    // Units are decimal: 4096 bytes are 4.096 KB and show as "4 KB", and 2,345,000,000 bytes show
    // as "2.35 GB" with two decimals. Zero has a wording of its own.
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
    // Clearing has to remove links themselves without following them. Here one link leads to a
    // directory and the next to a file, both outside the cleared places.
    fs::create_directory_symlink(outside, dirs.caches / "link-out");
    fs::create_symlink(outside / "keep.txt", dirs.temporary / "file-link");

    auto store = std::make_shared<MeStore>();
    test::runTask(store->clearStorage());
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "never through a link";
    EXPECT_TRUE(fs::exists(dirs.documents / "docs" / "note.txt")) << "documents stay";
    EXPECT_FALSE(fs::exists(dirs.caches / "img"));
    EXPECT_FALSE(fs::exists(dirs.caches / ".hidden"));
    // Looks at the link itself. A plain exists would follow it and also answer false for a link
    // left behind whose target was gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dirs.caches / "link-out")));
    EXPECT_TRUE(fs::exists(dirs.caches)) << "the directory itself stays";
    // clearStorage also measures again, so the text already shows an empty cache without a
    // separate load.
    EXPECT_NE(store->storageState->find(" · 缓存 零 KB"), std::string::npos) << *store->storageState;

    // A cache directory that is itself a link is not cleared.
    const auto elsewhere = paths::dataRoot() / "elsewhere";
    writeFile(elsewhere / "x.bin", 10);
    const auto linked = paths::dataRoot() / "linked-cache";
    fs::create_directory_symlink(elsewhere, linked);
    // Listing a linked directory would reach the files behind it, so clearing has to stop at the
    // link when it is the starting point as well.
    me_storage::clearDirectoryContents(linked);
    EXPECT_TRUE(fs::exists(elsewhere / "x.bin"));
}

} // namespace
