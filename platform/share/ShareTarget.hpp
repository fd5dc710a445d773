#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/Asio.hpp"

namespace zuno::share {

// Sharing did not happen: nothing to share with, or the target refused or broke off.
class ShareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file handed over whole: its bytes, their media type and the name it is offered under.
struct SharedFile {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string contentType;
    std::string fileName;
};

// Where the app hands a file it shares: the system's share sheet on a phone; in the browser
// page, a download.
class ShareTarget {
public:
    virtual ~ShareTarget() = default;
    // Ends when the file has been handed over; throws ShareError when it was not.
    virtual Task<void> share(SharedFile file) = 0;
};

// The target the app shares with. Until one is installed it is one that shares nothing: every
// share throws ShareError.
std::shared_ptr<ShareTarget> defaultShareTarget();
// Installs the target (the browser page's, or a recording one in tests); null removes it.
void setDefaultShareTarget(std::shared_ptr<ShareTarget> target);

// An encoded picture as a file named `baseName` with the extension its first bytes show (JPEG,
// PNG, GIF, WebP); anything else is offered as opaque bytes (".bin").
SharedFile sharedPicture(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& baseName);

} // namespace zuno::share
