#pragma once
#include <exception>

namespace zuno {

// The platform file errors the media code reports: failures to open, read or write a file, and
// the two format failures of the encrypted media body (`fileWriteUnknown` on the writing side,
// `fileReadCorruptFile` on the reading side). Carries no path and no file contents.
class MediaFileError : public std::exception {
public:
    enum class Code {
        fileNoSuchFile,
        fileReadNoPermission,
        fileReadUnknown,
        fileReadCorruptFile,
        fileWriteNoPermission,
        fileWriteOutOfSpace,
        fileWriteUnknown,
    };

    explicit MediaFileError(Code code) : code_(code) {}
    Code code() const noexcept { return code_; }
    const char* what() const noexcept override;

    // Maps an errno of open/read to the reading codes, and of open/write to the writing codes.
    static MediaFileError fromReadErrno(int err);
    static MediaFileError fromWriteErrno(int err);

    friend bool operator==(const MediaFileError& a, const MediaFileError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

} // namespace zuno
