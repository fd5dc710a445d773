#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Paths.hpp"
#include "platform/keychain/SecretStore.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;

class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = paths::dataRoot() / "secret-tests" / info->name();
        fs::remove_all(dir);
    }
    static mode_t modeOf(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 0777;
    }
    fs::path dir;
};

TEST_F(SecretStoreTest, RoundTripReplaceAndRemove) {
    SecretStore store(dir);
    EXPECT_FALSE(store.get("svc", "7"));
    ASSERT_TRUE(store.set("svc", "7", bytesOf("first")));
    ASSERT_TRUE(store.set("svc", "7", bytesOf("second")));
    EXPECT_EQ(store.get("svc", "7"), bytesOf("second"));

    // Items are keyed by the exact (service, account) pair.
    EXPECT_FALSE(store.get("svc", "70"));
    EXPECT_FALSE(store.get("svc7", ""));
    EXPECT_FALSE(store.get("other", "7"));

    // Binary values and the empty value survive; an empty value is present, not absent.
    const Bytes binary = {0, 0xff, '\n', 0, 0x80};
    ASSERT_TRUE(store.set("svc", "bin", binary));
    EXPECT_EQ(store.get("svc", "bin"), binary);
    ASSERT_TRUE(store.set("svc", "empty", {}));
    EXPECT_EQ(store.get("svc", "empty"), Bytes());

    EXPECT_TRUE(store.remove("svc", "7"));
    EXPECT_FALSE(store.get("svc", "7"));
    EXPECT_TRUE(store.remove("svc", "7")); // already gone
    EXPECT_EQ(store.get("svc", "bin"), binary);

    // A second store over the same directory (a restarted process) reads the same items.
    EXPECT_EQ(SecretStore(dir).get("svc", "bin"), binary);
}

TEST_F(SecretStoreTest, DirectoryAndFilesArePrivate) {
    SecretStore store(dir);
    ASSERT_TRUE(store.set("zunora.identity.priv", "1", Bytes(32, 9)));
    EXPECT_EQ(modeOf(dir), 0700u);
    const fs::path item = store.itemPath("zunora.identity.priv", "1");
    EXPECT_EQ(modeOf(item), 0600u);
    // Nothing but the one item is left in the directory (no temporary files).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    EXPECT_EQ(SecretStore::standard().directory(), paths::dataRoot() / "keychain");
}

TEST_F(SecretStoreTest, OutsideTextCannotShapeThePath) {
    SecretStore store(dir);
    for (const std::string& account : std::vector<std::string>{"../../escape", "/etc/passwd", std::string("a\0b", 3), "..", ""}) {
        const fs::path p = store.itemPath("svc/..", account);
        EXPECT_EQ(p.parent_path(), dir) << account;
        ASSERT_TRUE(store.set("svc/..", account, bytesOf(account)));
        EXPECT_EQ(store.get("svc/..", account), bytesOf(account));
    }
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape"));
}

TEST_F(SecretStoreTest, CrashBeforeRenameLeavesOldValueReadable) {
    SecretStore store(dir);
    ASSERT_TRUE(store.set("svc", "u", bytesOf("old value")));
    // A writer that died after writing its temporary sibling but before the rename.
    const fs::path item = store.itemPath("svc", "u");
    {
        std::ofstream partial(dir / ("." + item.filename().string() + ".Ab12Cd"), std::ios::binary);
        partial << "new va";
    }
    EXPECT_EQ(store.get("svc", "u"), bytesOf("old value"));
    // The next write still goes through and wins.
    ASSERT_TRUE(store.set("svc", "u", bytesOf("new value")));
    EXPECT_EQ(store.get("svc", "u"), bytesOf("new value"));
}

TEST_F(SecretStoreTest, ConcurrentWritersNeverTearAValue) {
    SecretStore store(dir);
    constexpr int writers = 6, rounds = 40;
    constexpr std::size_t size = 64 * 1024;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0}, failedWrites{0};

    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int r = 0; r < rounds; ++r) {
                // Every value is one byte repeated, so a mix of two writes is visible.
                if (!store.set("svc", "shared", Bytes(size, static_cast<std::uint8_t>(w * rounds + r))))
                    ++failedWrites;
                if (!store.set("svc", "own" + std::to_string(w), Bytes(16, static_cast<std::uint8_t>(r))))
                    ++failedWrites;
            }
        });
    }
    std::thread reader([&] {
        while (!stop) {
            if (auto v = store.get("svc", "shared")) {
                ++reads;
                if (v->size() != size || std::set<std::uint8_t>(v->begin(), v->end()).size() != 1) ++torn;
            }
        }
    });
    for (auto& t : threads) t.join();
    stop = true;
    reader.join();

    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
    auto last = store.get("svc", "shared");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size(), size);
    for (int w = 0; w < writers; ++w) EXPECT_EQ(store.get("svc", "own" + std::to_string(w)), Bytes(16, rounds - 1));
    // Every temporary file was renamed into place.
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().extension(), ".item") << e.path();
}

TEST_F(SecretStoreTest, FailuresReadAsFalseOrAbsent) {
    // The store's directory is taken by a plain file: nothing can be written or read there.
    fs::create_directories(dir.parent_path());
    std::ofstream(dir) << "not a directory";
    SecretStore store(dir);
    EXPECT_FALSE(store.set("svc", "a", bytesOf("y")));
    EXPECT_FALSE(store.get("svc", "a"));
    fs::remove(dir);

    // An item path that is a directory (not a regular file) reads as absent.
    SecretStore ok(dir);
    fs::create_directories(ok.itemPath("svc", "b"));
    EXPECT_FALSE(ok.get("svc", "b"));
}

} // namespace
} // namespace zuno
