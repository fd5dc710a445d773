#include "app/App/DataFolderCheck.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

namespace {

// Making the folder can succeed where writing in it cannot (a read-only file system, a folder
// of another user that was already private): a file is made and removed again.
void writeProbe(const std::filesystem::path& folder) {
    std::string name = (folder / ".write-check-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "create a file in " + folder.string());
    ::close(fd);
    ::unlink(name.c_str());
}

} // namespace

std::optional<std::string> dataFolderProblem() {
    try {
        writeProbe(paths::dataRoot());
        writeProbe(paths::cacheRoot());
        return std::nullopt;
    } catch (const std::exception& e) {
        return "the app's data folder cannot be written (" + escapeForLog(e.what()) +
               "). Make the folder writable for this user, or set ZUNO_DATA_ROOT to a folder that is.";
    }
}

} // namespace zuno
