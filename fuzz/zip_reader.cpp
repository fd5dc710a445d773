// A mini-program package archive: its directory, every entry's data, and the unpacking itself
// into a scratch folder, which must stay confined to the package directory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "app/MiniProgram/MiniProgramModels.hpp"
#include "app/MiniProgram/ZipReader.hpp"
#include "fuzz/FuzzScratchFile.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zuno::ByteView bytes(data, size);
    // Small limits keep each input cheap: at most 64 entries and 1,048,576 bytes in total. The
    // listing and the extraction below share them.
    const zuno::ZipReader::Limits limits{.maxEntries = 64, .maxTotalBytes = 1 << 20};
    try {
        for (const auto& e : zuno::ZipReader::readCentralDirectory(bytes, limits)) {
            const fs::path p(e.path);
            if (p.is_absolute() || e.path.empty()) __builtin_trap();
            // The path is compared part by part, so "a/../b" traps while "a..b" passes.
            for (const auto& part : p)
                if (part == "..") __builtin_trap();
            // Caught per entry, so one refused entry does not keep the later ones from being read.
            try {
                if (zuno::ZipReader::entryData(bytes, e).size() != e.uncompressedSize) __builtin_trap();
            } catch (const zuno::MiniBridgeError&) {
            }
        }
    } catch (const zuno::MiniBridgeError&) {
    }

    static const fs::path root = fuzzScratchFile("root");
    std::error_code ec;
    // The root is shared by all inputs; leftovers of the previous one would trip the checks below.
    fs::remove_all(root, ec);
    const auto destination = root / "pkg";
    try {
        zuno::ZipReader::extract(bytes, destination, limits);
        // Nothing but the package directory appears in the root.
        for (const auto& e : fs::directory_iterator(root))
            if (e.path() != destination) __builtin_trap();
        // The iterator does not follow directory links by default, so a link is reported as an
        // entry itself.
        for (const auto& e : fs::recursive_directory_iterator(destination))
            if (e.is_symlink()) __builtin_trap();
    } catch (const zuno::MiniBridgeError&) {
        // A refused archive must leave nothing behind: the root may be missing or empty, but even
        // a partly filled "pkg" traps.
        if (fs::exists(root) && !fs::is_empty(root)) __builtin_trap();
    } catch (const fs::filesystem_error&) {
        if (fs::exists(root) && !fs::is_empty(root)) __builtin_trap();
    }
    return 0;
}
