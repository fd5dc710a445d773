#pragma once
#include <filesystem>
#include <stdexcept>

#include "platform/foundation/Bytes.hpp"

namespace zuno::photos {

// A picture that could not be saved: no pictures folder, not a picture, or a failed write.
class PhotoLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's pictures folder: the override when one is set, else "Pictures" under
// ZUNO_DATA_ROOT when that is set, else XDG_PICTURES_DIR from the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs), else ~/Pictures.
std::filesystem::path picturesDirectory();
void setPicturesDirectoryOverride(const std::filesystem::path& dir);
void clearPicturesDirectoryOverride();

// Saves an encoded JPEG or PNG picture as a new file in the pictures folder (made when
// missing), never replacing a file there; returns its path. Throws PhotoLibraryError.
std::filesystem::path saveImageToPictures(ByteView encoded);

} // namespace zuno::photos
