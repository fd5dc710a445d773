#include "core/Media/MediaFileHandle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/Media/MediaFileError.hpp"

namespace zuno {

MediaFileReader::MediaFileReader(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw MediaFileError::fromReadErrno(errno);
    // Media files are read once front to back: ask for deeper read-ahead.
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

MediaFileReader::~MediaFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t MediaFileReader::read(std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw MediaFileError::fromReadErrno(errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

MediaFileWriter::MediaFileWriter(const std::filesystem::path& path) {
    // Replace rather than truncate, so the new file is 0600 whatever the old one was and a
    // link planted at the path is not followed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw MediaFileError::fromWriteErrno(errno);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) throw MediaFileError::fromWriteErrno(errno);
}

MediaFileWriter::~MediaFileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void MediaFileWriter::write(ByteView data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw MediaFileError::fromWriteErrno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace zuno
