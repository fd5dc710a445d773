/*
 * Names the media file errors and folds errno values into them, with separate mappings for reading
 * and writing because the same errno maps to a different code on each side.
 */
#include "core/Media/MediaFileError.hpp"

#include <cerrno>

namespace zuno {

const char* MediaFileError::what() const noexcept {
    switch (code_) {
    case Code::fileNoSuchFile: return "MediaFileError.fileNoSuchFile";
    case Code::fileReadNoPermission: return "MediaFileError.fileReadNoPermission";
    case Code::fileReadUnknown: return "MediaFileError.fileReadUnknown";
    case Code::fileReadCorruptFile: return "MediaFileError.fileReadCorruptFile";
    case Code::fileWriteNoPermission: return "MediaFileError.fileWriteNoPermission";
    case Code::fileWriteOutOfSpace: return "MediaFileError.fileWriteOutOfSpace";
    case Code::fileWriteUnknown: return "MediaFileError.fileWriteUnknown";
    }
    return "MediaFileError";
}

MediaFileError MediaFileError::fromReadErrno(int err) {
    switch (err) {
    case ENOENT:
    // ENOTDIR means a parent in the path is a plain file, as in "a.jpg/b", so the target cannot
    // exist.
    case ENOTDIR: return MediaFileError(Code::fileNoSuchFile);
    case EACCES:
    case EPERM: return MediaFileError(Code::fileReadNoPermission);
    default: return MediaFileError(Code::fileReadUnknown);
    }
}

// A read-only file system counts as no permission and an exhausted quota as out of space; ENOENT
// has no case here and becomes fileWriteUnknown.
MediaFileError MediaFileError::fromWriteErrno(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return MediaFileError(Code::fileWriteNoPermission);
    case ENOSPC:
    case EDQUOT: return MediaFileError(Code::fileWriteOutOfSpace);
    default: return MediaFileError(Code::fileWriteUnknown);
    }
}

} // namespace zuno
