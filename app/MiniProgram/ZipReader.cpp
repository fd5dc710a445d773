/*
 * Reads a ZIP archive from memory and unpacks its files into a new directory. extract first lets
 * readCentralDirectory check the whole directory, then takes each entry's bytes, checks their size
 * and CRC-32, and writes them into a staging directory that is renamed at the end. Archive faults
 * are thrown through fail, and failed system calls as filesystem errors. Once staging exists,
 * either kind passes through the catch block in extract, which removes it.
 */
#include "app/MiniProgram/ZipReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>
#include <system_error>

#include <zlib.h>

#include "app/MiniProgram/MiniProgramModels.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/foundation/Utf8.hpp"

namespace zuno {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(std::string message) { throw MiniBridgeError(MiniBridgeErrorCode::invalidArg, std::move(message)); }

// Callers check that the bytes are there.
std::uint16_t read16(ByteView d, std::size_t at) {
    // ZIP stores numbers low byte first: the bytes 34 12 read as 0x1234.
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
std::uint32_t read32(ByteView d, std::size_t at) {
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
           (static_cast<std::uint32_t>(d[at + 2]) << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

// Entry names go into error texts, which may be logged: control bytes are escaped.
std::string printable(std::string_view name) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A relative path of plain components: no root, no backslash, no ".", ".." or empty component.
// A directory record ends with one "/".
bool safeName(std::string_view name) {
    // The empty test comes first because front() and back() need at least one byte.
    if (name.empty() || name.front() == '/' || !isValidUtf8(name)) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    // Only one slash is dropped, so "a//" becomes "a/" and is refused for its empty last
    // component.
    if (name.back() == '/') name.remove_suffix(1);
    std::size_t start = 0;
    // The bound includes size() so that an empty part after a final slash is still seen. For "a/b"
    // the parts start at 0 and 2, then start becomes 4 and the loop ends.
    while (start <= name.size()) {
        const auto end = std::min(name.find('/', start), name.size());
        const auto part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Unix file type bits of the external attributes, when the archive was made on Unix.
constexpr std::uint32_t typeMask = 0170000, regularType = 0100000, directoryType = 0040000;

// A 32-bit field with all bits set means that the real value is in a ZIP64 record, which this
// reader refuses.
constexpr std::uint32_t zip64Marker = 0xFFFFFFFF;
// DEFLATE cannot expand a byte into more than about 1032.
constexpr std::uint64_t maxDeflateRatio = 1032;

void writeNewFile(const fs::path& file, ByteView bytes) {
    // O_EXCL makes an existing name an error instead of overwriting it. Names that differ only in
    // case pass the duplicate check, but on a case-insensitive file system the second one fails
    // here.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw fs::filesystem_error("cannot create file", file, std::error_code(errno, std::generic_category()));
    std::size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from what was done. Empty content
    // skips it and leaves an empty file.
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved before close can change it. A write of zero bytes sets no errno, so
            // EIO stands in.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            throw fs::filesystem_error("cannot write file", file, std::error_code(err, std::generic_category()));
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report a write error that was delayed until now, so its result counts as well.
    if (::close(fd) != 0)
        throw fs::filesystem_error("cannot write file", file, std::error_code(errno, std::generic_category()));
}

} // namespace

std::optional<std::size_t> ZipReader::findEOCD(ByteView data) {
    if (data.size() < 22) return std::nullopt;
    // Searches backwards because an archive comment may follow the 22-byte record. The condition
    // tests before it decrements, so offset 0 is tried too: with 22 bytes, at starts at 1 and the
    // body sees 0.
    for (std::size_t at = data.size() - 22 + 1; at-- > 0;)
        if (read32(data, at) == eocdSig) return at;
    return std::nullopt;
}

// Works in stages, each relying on the one before: the end record gives the directory's range, the
// walk checks each record in it, the local headers are checked for range and overlap, and last the
// output paths are set. Nothing is decompressed here, so the limits apply to declared sizes, which
// entryData and extract later hold the content to.
std::vector<ZipReader::CentralEntry> ZipReader::readCentralDirectory(ByteView data, Limits limits) {
    const auto eocd = findEOCD(data);
    if (!eocd) fail("Not a valid ZIP file: EOCD not found");
    // The ZIP64 locator is 20 bytes long and sits right before the end record; the first test
    // keeps the subtraction from wrapping.
    if (*eocd >= 20 && read32(data, *eocd - 20) == zip64LocatorSig) fail("ZIP64 archives are not supported");
    const auto declaredCount = read16(data, *eocd + 10);
    // Held in 64 bits so that the range check below cannot wrap: offset 0xFFFFFFF0 plus size 0x20
    // would be 0x10 in 32 bits.
    const std::uint64_t dirSize = read32(data, *eocd + 12);
    const std::uint64_t dirOffset = read32(data, *eocd + 16);
    if (declaredCount == 0xFFFF || dirSize == zip64Marker || dirOffset == zip64Marker)
        fail("ZIP64 archives are not supported");
    if (read16(data, *eocd + 4) != 0 || read16(data, *eocd + 6) != 0)
        fail("Not a valid ZIP file: multi-part archive");
    if (dirOffset + dirSize > *eocd) fail("Not a valid ZIP file: central directory out of range");

    struct Raw {
        CentralEntry entry;
        bool directory;
    };
    std::vector<Raw> raw;
    std::set<std::string> names;
    std::uint64_t total = 0;
    const std::size_t end = static_cast<std::size_t>(dirOffset + dirSize);
    std::size_t at = static_cast<std::size_t>(dirOffset);
    while (at < end) {
        // A record has 46 fixed bytes, then its name, extra field and comment. The fixed part must
        // fit before its lengths are read, and the full length must fit before the name is copied.
        if (end - at < 46 || read32(data, at) != centralDirSig) fail("Not a valid ZIP file: bad central directory record");
        const std::uint16_t madeBy = read16(data, at + 4);
        const std::uint16_t flags = read16(data, at + 8);
        const std::size_t nameLength = read16(data, at + 28);
        const std::size_t recordLength = 46 + nameLength + read16(data, at + 30) + read16(data, at + 32);
        if (recordLength > end - at) fail("Not a valid ZIP file: bad central directory record");
        // Folder records count too: with the default limit, the 4097th record fails.
        if (raw.size() + 1 > limits.maxEntries) fail("ZIP archive has too many entries");

        CentralEntry e;
        e.name.assign(reinterpret_cast<const char*>(data.data() + at + 46), nameLength);
        e.compressionMethod = read16(data, at + 10);
        e.crc32 = read32(data, at + 16);
        e.compressedSize = read32(data, at + 20);
        e.uncompressedSize = read32(data, at + 24);
        e.localHeaderOffset = read32(data, at + 42);
        const std::uint32_t attributes = read32(data, at + 38);
        at += recordLength;

        if (!safeName(e.name)) fail("Unsafe ZIP entry name: " + printable(e.name));
        if (!names.insert(e.name).second) fail("Duplicate ZIP entry: " + printable(e.name));
        const bool directory = e.name.back() == '/';
        // A high byte of 3 means made on Unix, with the file mode in the upper 16 bits of the
        // attributes. Attributes 0x81A40000 give mode 0100644, a regular file; a link has type
        // 0120000 and fails. Type 0 says nothing and is accepted.
        if ((madeBy >> 8) == 3) {
            const auto type = (attributes >> 16) & typeMask;
            if (type != 0 && type != (directory ? directoryType : regularType))
                fail("ZIP entry is a link or special file: " + printable(e.name));
        }
        if (flags & 0x1) fail("Encrypted ZIP entries are not supported: " + printable(e.name));
        if (e.compressedSize == zip64Marker || e.uncompressedSize == zip64Marker || e.localHeaderOffset == zip64Marker)
            fail("ZIP64 archives are not supported");
        if (!directory) {
            if (e.compressionMethod != 0 && e.compressionMethod != 8)
                fail("Unsupported ZIP compression method " + std::to_string(e.compressionMethod) + " in " +
                     printable(e.name));
            // Stored data must have equal sizes. For DEFLATE, 100 compressed bytes may declare at
            // most 100 * 1032 + 64 = 103264 bytes. This matters because deflateDecompress
            // allocates its buffer from the declared size.
            const bool plausible = e.compressionMethod == 0
                                       ? e.compressedSize == e.uncompressedSize
                                       : e.uncompressedSize <= std::uint64_t(e.compressedSize) * maxDeflateRatio + 64;
            if (!plausible) fail("ZIP entry sizes do not agree: " + printable(e.name));
            total += e.uncompressedSize;
            if (total > limits.maxTotalBytes) fail("ZIP archive is too large when unpacked");
        }
        raw.push_back({std::move(e), directory});
    }
    // The walk is bounded by the directory's byte size, so the declared count is a separate check
    // on it.
    if (raw.size() != declaredCount) fail("Not a valid ZIP file: entry count mismatch");

    // Each entry's local header and data are its own bytes before the central directory: entries
    // that share or overlap bytes would let a small archive unpack into many times its size.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans; // [start, end) of each entry
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto& e = raw[i].entry;
        const std::uint64_t start = e.localHeaderOffset;
        // The 30 fixed bytes of the local header must lie before the directory; this is tested
        // first, so the reads stay inside the data.
        if (start + 30 > dirOffset || read32(data, static_cast<std::size_t>(start)) != localFileSig)
            fail("Not a valid ZIP file: bad local header for " + printable(e.name));
        // The name and extra lengths come from the local header, since its extra field may differ
        // in length from the one in the directory.
        const std::uint64_t end = start + 30 + read16(data, static_cast<std::size_t>(start + 26)) +
                                  read16(data, static_cast<std::size_t>(start + 28)) + e.compressedSize;
        if (end > dirOffset) fail("Not a valid ZIP file: data out of range for " + printable(e.name));
        spans.emplace_back(start, end);
        order.push_back(i);
    }
    // The directory may list entries in any order. Once sorted by start, comparing neighbours is
    // enough: [0, 50) and [40, 90) fail because 40 < 50, while [50, 90) would pass. Gaps are
    // allowed.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return spans[a].first < spans[b].first; });
    for (std::size_t k = 1; k < order.size(); ++k)
        if (spans[order[k]].first < spans[order[k - 1]].second) fail("ZIP entries overlap: " + printable(raw[order[k]].entry.name));

    // A folder is dropped only when every name starts with that same folder.
    std::optional<std::string> shared;
    // "pkg/", "pkg/a.js" and "pkg/img/b.png" share "pkg", so the files become "a.js" and
    // "img/b.png". One name without a slash, or with another first folder, ends the search and
    // keeps all names whole. Folder records take part in this as well.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto& name = raw[i].entry.name;
        const auto slash = name.find('/');
        const auto first = slash == std::string::npos ? std::optional<std::string>{} : name.substr(0, slash);
        if (!first || (i > 0 && first != shared)) {
            shared.reset();
            break;
        }
        shared = first;
    }
    std::vector<CentralEntry> files;
    for (auto& r : raw) {
        if (r.directory) continue;
        // The path cannot come out empty: a file name has no final slash, so something follows the
        // shared folder.
        r.entry.path = shared ? r.entry.name.substr(shared->size() + 1) : r.entry.name;
        files.push_back(std::move(r.entry));
    }
    return files;
}

namespace {

// The entry's stored bytes inside the archive.
ByteView entrySlice(ByteView data, const ZipReader::CentralEntry& entry) {
    // Checks the bounds again because entryData is public and may be given an entry that did not
    // come from this archive's directory.
    const std::uint64_t local = entry.localHeaderOffset;
    if (local + 30 > data.size() || read32(data, local) != ZipReader::localFileSig)
        fail("Not a valid ZIP file: bad local header for " + printable(entry.name));
    const std::uint64_t start = local + 30 + read16(data, local + 26) + read16(data, local + 28);
    if (start + entry.compressedSize > data.size()) fail("Not a valid ZIP file: data out of range for " + printable(entry.name));
    return data.subspan(static_cast<std::size_t>(start), entry.compressedSize);
}

// Takes the unpacked bytes, since the declared size and CRC-32 both describe the content before
// compression.
void checkContent(ByteView content, const ZipReader::CentralEntry& entry) {
    if (content.size() != entry.uncompressedSize) fail("ZIP entry size mismatch in " + printable(entry.name));
    if (::crc32_z(0, content.data(), content.size()) != entry.crc32) fail("CRC-32 mismatch in " + printable(entry.name));
}

} // namespace

Bytes ZipReader::entryData(ByteView data, const CentralEntry& entry) {
    const auto slice = entrySlice(data, entry);
    Bytes out = entry.compressionMethod == 0 ? Bytes(slice.begin(), slice.end())
                                             : deflateDecompress(slice, entry.uncompressedSize);
    checkContent(out, entry);
    return out;
}

// Inflates into a buffer sized from the declared length, so a stream cannot make it grow. Callers
// should have bounded expectedSize first, as readCentralDirectory does.
Bytes ZipReader::deflateDecompress(ByteView compressed, std::uint32_t expectedSize) {
    // One byte of room beyond the declared size shows a stream that runs longer.
    Bytes out(std::size_t(expectedSize) + 1);
    z_stream z{};
    // Negative window bits select raw DEFLATE, without the zlib header and trailer, which ZIP
    // entries do not have.
    if (::inflateInit2(&z, -MAX_WBITS) != Z_OK) fail("DEFLATE decompression failed");
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.next_out = out.data();
    int rc = Z_OK;
    std::size_t inLeft = compressed.size(), outLeft = out.size();
    // zlib counts in 32 bits; feed it in pieces.
    while (rc == Z_OK) {
        // inflate advances next_in and next_out itself, so only the counts are set again each
        // round; what is left in them afterwards shows how much was used.
        const auto inChunk = static_cast<uInt>(std::min<std::size_t>(inLeft, 1u << 30));
        const auto outChunk = static_cast<uInt>(std::min<std::size_t>(outLeft, 1u << 30));
        z.avail_in = inChunk;
        z.avail_out = outChunk;
        rc = ::inflate(&z, Z_NO_FLUSH);
        inLeft -= inChunk - z.avail_in;
        outLeft -= outChunk - z.avail_out;
        if (rc == Z_OK && z.avail_in == inChunk && z.avail_out == outChunk) break; // no progress
    }
    ::inflateEnd(&z);
    // Only Z_STREAM_END marks a complete stream. With a declared size of 10 the buffer holds 11
    // bytes: a 12-byte stream fills it without ending, which leaves outLeft at 0.
    if (rc != Z_STREAM_END) {
        if (outLeft == 0) fail("DEFLATE data is longer than its declared size");
        fail("DEFLATE decompression failed");
    }
    const auto produced = out.size() - outLeft;
    if (produced != expectedSize) fail("DEFLATE data is shorter than its declared size");
    out.resize(produced);
    return out;
}

void ZipReader::extract(ByteView data, const fs::path& destination, Limits limits) {
    // Runs before the disk is touched, so an archive with a bad directory creates nothing.
    const auto entries = readCentralDirectory(data, limits);
    // A bare name such as "pkg" has no parent path, so the current directory is used.
    const auto parent = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    paths::ensurePrivateDirectory(parent);
    // The status of the link itself is read, so even a dangling link counts as existing.
    if (fs::exists(fs::symlink_status(destination)))
        throw fs::filesystem_error("package directory exists", destination, std::make_error_code(std::errc::file_exists));

    // Staging lies beside the destination because rename cannot cross file systems. For "/d/pkg"
    // the pattern is "/d/.pkg.XXXXXX", and mkdtemp replaces the X's in place.
    auto pattern = (parent / ("." + destination.filename().string() + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw fs::filesystem_error("cannot make a directory", pattern, std::error_code(errno, std::generic_category()));
    const fs::path staging = pattern;
    try {
        // Every folder is made once, inside the fresh staging directory only.
        std::set<std::string> made;
        for (const auto& e : entries) {
            // Parents come before children: "a/b/c.js" makes "a", then "a/b".
            for (auto slash = e.path.find('/'); slash != std::string::npos; slash = e.path.find('/', slash + 1)) {
                const auto folder = e.path.substr(0, slash);
                if (!made.insert(folder).second) continue;
                const auto dir = staging / folder;
                // If a file named "a" was already written, an entry "a/b" fails here, because
                // mkdir does not accept an existing name.
                if (::mkdir(dir.c_str(), 0700) != 0)
                    throw fs::filesystem_error("cannot make a directory", dir, std::error_code(errno, std::generic_category()));
            }
            const auto target = staging / e.path;
            if (e.compressionMethod == 0) {
                // Stored bytes are checked and written straight from the archive.
                const auto slice = entrySlice(data, e);
                checkContent(slice, e);
                writeNewFile(target, slice);
            } else {
                writeNewFile(target, entryData(data, e));
            }
        }
        // One rename publishes the whole tree, so a half-written package is not seen at the
        // destination.
        if (::rename(staging.c_str(), destination.c_str()) != 0)
            throw fs::filesystem_error("cannot move the package into place", destination,
                                       std::error_code(errno, std::generic_category()));
    } catch (...) {
        // The error code overload keeps a failed cleanup from throwing, so the original error is
        // the one passed on.
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
}

} // namespace zuno
