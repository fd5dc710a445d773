// Page request paths come from the mini-program's own page: whatever it asks for, the answer is
// a file inside the package or a refusal, never the sibling folder or the secret beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include "app/MiniProgram/MiniSchemeHandler.hpp"
#include "fuzz/FuzzScratchFile.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& packageRoot() {
    static const fs::path root = [] {
        const fs::path base = fuzzScratchFile("base");
        fs::create_directories(base / "pkg" / "pages");
        fs::create_directories(base / "pkg2");
        std::ofstream(base / "pkg" / "index.html") << "inside";
        std::ofstream(base / "pkg" / "pages" / "a.js") << "inside";
        std::ofstream(base / "pkg2" / "index.html") << "outside";
        std::ofstream(base / "secret.txt") << "outside";
        fs::create_symlink(base / "secret.txt", base / "pkg" / "link.txt");
        return base / "pkg";
    }();
    return root;
}

bool isInside(const zuno::MiniSchemeResolvedFile& file) { return std::string(file.data.begin(), file.data.end()) == "inside"; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const zuno::MiniSchemeHandler handler(packageRoot());
    if (const auto file = handler.resolveFile(path); file && !isInside(*file)) __builtin_trap();
    const auto answer = handler.start(path);
    if (const auto* file = std::get_if<zuno::MiniSchemeResolvedFile>(&answer)) {
        if (!isInside(*file)) __builtin_trap();
    } else if (std::get<zuno::MiniSchemeFailure>(answer).code != 404) {
        __builtin_trap();
    }
    return 0;
}
