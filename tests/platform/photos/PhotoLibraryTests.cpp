/*
 * Exercises saving images into the pictures folder and finding that folder. The saving tests
 * redirect it with an override shared by the whole process and clear that again before they end.
 * The lookup test sets no override and steers the answer through environment variables and a
 * user-dirs.dirs file in a temporary home.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/foundation/Paths.hpp"
#include "platform/photos/PhotoLibrary.hpp"

using namespace zuno;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty Bytes, so it shows up as a mismatch with the
// expected image.
Bytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Sets an environment variable for one scope.
struct ScopedEnv {
    std::string name;
    // Empty means the variable was not set, which differs from set to an empty string; the
    // destructor then unsets it again.
    std::optional<std::string> old;
    ScopedEnv(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
        // Copied into a string at once, because the setenv or unsetenv that follows may invalidate
        // the pointer.
        if (const char* v = std::getenv(name.c_str())) old = v;
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    ~ScopedEnv() {
        if (old) ::setenv(name.c_str(), old->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

// Neither array is a complete picture. They only begin like a JPEG and a PNG, which is enough for
// saving to accept them and choose the extension.
const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9};
const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};

} // namespace

TEST(PhotoLibrary, SavesNewPrivateFilesAndNeverReplacesOne) {
    fs::path dir = paths::makeTempDirectory() / "Pictures" / "nested";
    photos::setPicturesDirectoryOverride(dir);
    fs::path a = photos::saveImageToPictures(jpeg);
    fs::path b = photos::saveImageToPictures(jpeg);
    fs::path c = photos::saveImageToPictures(png);
    // Cleared ahead of the checks, so an ASSERT that returns early cannot leave the override
    // behind for later tests.
    photos::clearPicturesDirectoryOverride();

    EXPECT_EQ(a.parent_path(), dir);
    EXPECT_EQ(a.extension(), ".jpg");
    EXPECT_EQ(c.extension(), ".png");
    EXPECT_NE(a, b);
    EXPECT_EQ(readAll(a), jpeg);
    EXPECT_EQ(readAll(b), jpeg);
    EXPECT_EQ(readAll(c), png);
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PhotoLibrary, FailuresAreReportedNotHidden) {
    fs::path root = paths::makeTempDirectory();
    photos::setPicturesDirectoryOverride(root / "ok");
    EXPECT_THROW(photos::saveImageToPictures(Bytes{'G', 'I', 'F', '8'}), photos::PhotoLibraryError) << "not JPEG or PNG";
    EXPECT_THROW(photos::saveImageToPictures(Bytes{}), photos::PhotoLibraryError);
    // A plain file where a parent folder is needed makes creation fail even for root, which a
    // permission bit would not.
    std::ofstream(root / "file") << "x";
    photos::setPicturesDirectoryOverride(root / "file" / "Pictures");
    EXPECT_THROW(photos::saveImageToPictures(jpeg), photos::PhotoLibraryError) << "the folder cannot be made";
    photos::clearPicturesDirectoryOverride();
}

TEST(PhotoLibrary, PicturesFolderComesFromTheUserDirsFile) {
    fs::path home = paths::makeTempDirectory();
    fs::create_directories(home / ".config");
    // This variable outranks HOME, as the end of the test shows, so it must be unset for the table
    // to have effect.
    ScopedEnv root("ZUNO_DATA_ROOT", std::nullopt);
    ScopedEnv h("HOME", home.string());
    ScopedEnv cfg("XDG_CONFIG_HOME", std::nullopt);
    struct Case {
        std::optional<std::string> line;
        fs::path expected;
    };
    // A relative path and the home folder itself both fall back to Pictures under home.
    for (const Case& c : {Case{std::nullopt, home / "Pictures"}, Case{"XDG_PICTURES_DIR=\"$HOME/Bilder\"", home / "Bilder"},
                          Case{"XDG_PICTURES_DIR=\"/srv/shared pics\"", "/srv/shared pics"},
                          Case{"XDG_PICTURES_DIR=\"relative\"", home / "Pictures"},
                          Case{"XDG_PICTURES_DIR=\"$HOME\"", home / "Pictures"}}) {
        fs::remove(home / ".config" / "user-dirs.dirs");
        // The entry for another folder comes first, so the lookup has to pick its line by key.
        if (c.line) std::ofstream(home / ".config" / "user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" << *c.line << "\n";
        EXPECT_EQ(photos::picturesDirectory(), c.expected) << c.line.value_or("(no file)");
    }
    // A second guard on the same variable: destroyed first, it brings back the unset state, and
    // then the outer one restores the original value.
    ScopedEnv dataRoot("ZUNO_DATA_ROOT", (home / "profile").string());
    EXPECT_EQ(photos::picturesDirectory(), home / "profile" / "Pictures");
}
