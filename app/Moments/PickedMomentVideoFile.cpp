/*
 * Copies a picked video into a directory of the app under a new name and returns the copy's path,
 * or cleans up and throws.
 */
#include "app/Moments/PickedMomentVideoFile.hpp"

#include <system_error>

#include "core/Messaging/SendDraft.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

PickedMomentVideoFile PickedMomentVideoFile::import(const std::filesystem::path& received, const std::filesystem::path& directory) {
    paths::ensurePrivateDirectory(directory);
    std::string extension = received.extension().string();
    // A name ending in a bare dot, such as "clip.", has the extension ".", which is treated like
    // none.
    if (extension.empty() || extension == ".") extension = ".mov";
    std::filesystem::path copy = directory / (SendDraft::newClientMsgID() + extension);
    std::error_code ec;
    std::filesystem::copy_file(received, copy, std::filesystem::copy_options::none, ec);
    if (ec) {
        // A separate error code keeps the copy's own error intact for the throw.
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
        throw std::filesystem::filesystem_error("picked video copy failed", received, copy, ec);
    }
    return PickedMomentVideoFile{copy};
}

} // namespace zuno
