#pragma once
#include <filesystem>
#include <string>

namespace zuno {

// What the page of one data folder is found at, kept across launches so that a tab left open
// finds the app again when it is started anew: the secret of its address and the port it was
// served on last. Kept in "page-address" (0600) in the data folder.
struct PageAddress {
    std::string secret;
    unsigned short port = 0;  // 0: none kept yet

    bool operator==(const PageAddress&) const = default;
};

std::filesystem::path pageAddressFile(const std::filesystem::path& dataFolder);

// The kept address, or one with a fresh secret when none is kept, the file is not this user's
// alone or does not hold an address, or `renew` asks for a fresh one (`--new-secret`, which keeps
// the port); a fresh one is kept at once. When the folder takes no file, the fresh one serves this
// launch only.
PageAddress loadPageAddress(const std::filesystem::path& dataFolder, bool renew);

// Keeps the address, with the port the page is served on now.
void keepPageAddress(const std::filesystem::path& dataFolder, const PageAddress& address);

} // namespace zuno
