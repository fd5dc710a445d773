#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// POSIX file handles for streaming media bodies. Failures throw MediaFileError; closing happens
// on destruction on every path and its failure is ignored.
class MediaFileReader {
public:
    explicit MediaFileReader(const std::filesystem::path& path);
    ~MediaFileReader();
    MediaFileReader(const MediaFileReader&) = delete;
    MediaFileReader& operator=(const MediaFileReader&) = delete;

    // Fills `buffer` as far as the file allows; returns the byte count, 0 at end of file.
    std::size_t read(std::span<std::uint8_t> buffer);

private:
    int fd_ = -1;
};

class MediaFileWriter {
public:
    // Creates the file anew (replacing an existing one), readable only by the owner.
    explicit MediaFileWriter(const std::filesystem::path& path);
    ~MediaFileWriter();
    MediaFileWriter(const MediaFileWriter&) = delete;
    MediaFileWriter& operator=(const MediaFileWriter&) = delete;

    void write(ByteView data);

private:
    int fd_ = -1;
};

} // namespace zuno
