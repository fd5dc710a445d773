#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Bounds against archive bombs; the defaults leave room for any real package.
struct ZipLimits {
    std::size_t maxEntries = 4096;
    std::uint64_t maxTotalBytes = 128ull << 20;
};

// Unpacks a mini-program package: a ZIP archive held whole in memory, entries stored (0) or
// deflated (8). Anything it cannot vouch for fails the whole package: a package that unpacks
// half would run half.
class ZipReader {
public:
    static constexpr std::uint32_t localFileSig = 0x04034B50;
    static constexpr std::uint32_t centralDirSig = 0x02014B50;
    static constexpr std::uint32_t eocdSig = 0x06054B50;
    static constexpr std::uint32_t dataDescSig = 0x08074B50;
    static constexpr std::uint32_t zip64LocatorSig = 0x07064B50;

    using Limits = ZipLimits;

    // One file entry as the central directory describes it; `path` is where it goes below the
    // destination (a shared leading folder already dropped).
    struct CentralEntry {
        std::string name;
        std::string path;
        std::uint16_t compressionMethod = 0;
        std::uint32_t crc32 = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t uncompressedSize = 0;
        std::uint32_t localHeaderOffset = 0;
        bool operator==(const CentralEntry&) const = default;
    };

    // Writes the archive's files into `destination`, which must not exist yet: they go to a
    // private sibling directory first, renamed into place only when every entry is written.
    // On any failure nothing is left at `destination` or beside it. Errors are MiniBridgeError
    // (invalidArg) for the archive, filesystem errors as the platform reports them.
    static void extract(ByteView data, const std::filesystem::path& destination, Limits limits = {});

    // The central directory's file entries, checked (names confined, no links, no ZIP64, sizes
    // within the limits). Directory records are left out.
    static std::vector<CentralEntry> readCentralDirectory(ByteView data, Limits limits = {});

    // The entry's bytes: its data checked against the declared size and CRC-32.
    static Bytes entryData(ByteView data, const CentralEntry& entry);

    // Offset of the end-of-central-directory record nearest the end, if any.
    static std::optional<std::size_t> findEOCD(ByteView data);

    // Raw DEFLATE that must decode to exactly `expectedSize` bytes and end there.
    static Bytes deflateDecompress(ByteView compressed, std::uint32_t expectedSize);
};

} // namespace zuno
