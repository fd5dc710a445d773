#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno::test {

// One entry of an archive made for tests; the optional fields lie about the entry on purpose.
struct ZipFixtureEntry {
    std::string name;
    Bytes data;
    std::uint16_t method = 8; // 0 stored, 8 deflated; others are written as stored bytes
    std::optional<std::uint32_t> declaredSize;
    std::optional<std::uint32_t> declaredCrc;
    std::optional<std::uint32_t> unixMode; // e.g. 0120777 for a link; made on Unix when set
    std::uint16_t flags = 0;
    // Writes no bytes of its own: its central record points at entry `sameDataAs`'s local header
    // and data, as overlapping-entry archives do.
    std::optional<std::size_t> sameDataAs;

    ZipFixtureEntry stored() && { method = 0; return std::move(*this); }
    ZipFixtureEntry withMethod(std::uint16_t m) && { method = m; return std::move(*this); }
    ZipFixtureEntry declaring(std::uint32_t size) && { declaredSize = size; return std::move(*this); }
    ZipFixtureEntry withCrc(std::uint32_t crc) && { declaredCrc = crc; return std::move(*this); }
    ZipFixtureEntry withMode(std::uint32_t mode) && { unixMode = mode; return std::move(*this); }
    ZipFixtureEntry withFlags(std::uint16_t f) && { flags = f; return std::move(*this); }
    ZipFixtureEntry sharingDataOf(std::size_t index) && { sameDataAs = index; return std::move(*this); }
};

// A deflated entry holding `data`.
inline ZipFixtureEntry entry(std::string name, Bytes data) {
    ZipFixtureEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

struct ZipFixtureOptions {
    std::string comment;
    bool zip64Locator = false;
};

// A ZIP archive of the entries in order, with its central directory and end record.
Bytes makeZip(const std::vector<ZipFixtureEntry>& entries, const ZipFixtureOptions& options = {});

// Raw DEFLATE of the bytes at the default level.
Bytes rawDeflate(ByteView data);

} // namespace zuno::test
