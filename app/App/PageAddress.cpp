/*
 * Reads and writes the small text file that holds a page's secret and its port, one line each.
 * Loading uses the file only when its type, owner, mode and secret pass the checks. Otherwise, or
 * when a renewal is asked for, it makes a new secret and writes it back through keepPageAddress
 * before returning.
 */
#include "app/App/PageAddress.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <optional>

#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/ui/WebAccess.hpp"

namespace zuno {

namespace {

// Exactly 64 lowercase hex digits. A capital letter or a stray character at the end makes the
// whole file count as not kept.
bool isSecret(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// "<secret>\n<port>\n", in a file only this user may read.
std::optional<PageAddress> readKept(const std::filesystem::path& file) {
    struct stat info {};
    // lstat judges a symbolic link itself, so a link fails the regular-file test below. Mode 0600
    // & 077 is 0 and passes; 0640 & 077 is 040 and is refused.
    if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        logLine("[boot] the kept page address is not this user's alone: a new one is made");
        return std::nullopt;
    }
    std::ifstream in(file);
    PageAddress kept;
    std::string port;
    if (!std::getline(in, kept.secret) || !std::getline(in, port) || !isSecret(kept.secret)) return std::nullopt;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), kept.port);
    // A bad port does not cost the secret: "80a" stops before the end and "70000" overflows an
    // unsigned short, and both become 0.
    if (ec != std::errc() || end != port.data() + port.size()) kept.port = 0;
    return kept;
}

} // namespace

std::filesystem::path pageAddressFile(const std::filesystem::path& dataFolder) { return dataFolder / "page-address"; }

PageAddress loadPageAddress(const std::filesystem::path& dataFolder, bool renew) {
    const auto kept = readKept(pageAddressFile(dataFolder));
    if (kept && !renew) return *kept;
    // A new secret asked for keeps the port: only the secret was worth renewing.
    PageAddress fresh{ui::WebAccess::newSecret(), kept ? kept->port : static_cast<unsigned short>(0)};
    keepPageAddress(dataFolder, fresh);
    return fresh;
}

void keepPageAddress(const std::filesystem::path& dataFolder, const PageAddress& address) {
    // A failed write is logged and goes no further, so the caller still has its address in memory.
    try {
        paths::writeFileAtomically(pageAddressFile(dataFolder), address.secret + "\n" + std::to_string(address.port) + "\n");
    } catch (const std::exception& e) {
        logLine("[boot] the page address could not be kept: " + escapeForLog(e.what()));
    }
}

} // namespace zuno
