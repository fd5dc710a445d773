/*
 * Writes ZIP archives byte by byte in memory, so that tests can also get headers that disagree
 * with the data. Each entry appends a local header and body to the output and a matching record to
 * a separate central directory buffer. That buffer is appended once the entries are done, followed
 * by the end record that locates it.
 */
#include "tests/support/mini/ZipFixture.hpp"

#include <stdexcept>

#include <zlib.h>

namespace zuno::test {

namespace {

// Low byte first, as ZIP requires: put32 of 0x04034B50 gives 50 4B 03 04. Bits above 16 are
// dropped.
void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putText(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

} // namespace

Bytes rawDeflate(ByteView data) {
    z_stream z{};
    // Negative window bits leave out the zlib header and checksum, which ZIP's method 8 does not
    // have.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // With room for the worst case, a single Z_FINISH call can complete the stream; a result other
    // than Z_STREAM_END is an error.
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

Bytes makeZip(const std::vector<ZipFixtureEntry>& entries, const ZipFixtureOptions& options) {
    Bytes out, central;
    std::vector<std::uint32_t> offsets;
    for (const auto& e : entries) {
        const Bytes body = e.method == 8 ? rawDeflate(e.data) : e.data;
        // Size and CRC describe the uncompressed data unless declared otherwise; the body and its
        // compressed length stay true.
        const auto crc = e.declaredCrc.value_or(static_cast<std::uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size()))));
        const auto size = e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size()));
        // Only an earlier entry can be shared: at() throws for the entry itself or a later one.
        // The offset is recorded again, so sharing with an entry that itself shares works too.
        const auto offset = e.sameDataAs ? offsets.at(*e.sameDataAs) : static_cast<std::uint32_t>(out.size());
        offsets.push_back(offset);
        if (!e.sameDataAs) {
            put32(out, 0x04034B50);
            put16(out, 20);
            put16(out, e.flags);
            put16(out, e.method);
            put32(out, 0); // time and date
            put32(out, crc);
            put32(out, static_cast<std::uint32_t>(body.size()));
            put32(out, size);
            put16(out, static_cast<std::uint32_t>(e.name.size()));
            put16(out, 0);
            putText(out, e.name);
            out.insert(out.end(), body.begin(), body.end());
        }

        put32(central, 0x02014B50);
        // High byte 3 marks a Unix host, so readers take the mode from the upper half of the
        // external attributes: 0120777 is 0xA1FF, stored as 0xA1FF0000.
        put16(central, e.unixMode ? (3u << 8) | 20 : 20);
        put16(central, 20);
        put16(central, e.flags);
        put16(central, e.method);
        put32(central, 0);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(body.size()));
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, e.unixMode ? *e.unixMode << 16 : 0);
        put32(central, offset);
        putText(central, e.name);
    }
    // Must be taken before the directory is appended, while the size is still its start.
    const auto dirOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // The 20-byte locator belongs directly before the end record. It points to offset 0, and no
    // zip64 end record is written.
    if (options.zip64Locator) {
        put32(out, 0x07064B50);
        put32(out, 0);
        put32(out, 0);
        put32(out, 0);
        put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, dirOffset);
    put16(out, static_cast<std::uint32_t>(options.comment.size()));
    putText(out, options.comment);
    return out;
}

} // namespace zuno::test
