/*
 * Renders a state as its case name, with the payload in brackets for the cases that have one. The
 * visitor has an overload for each alternative and no catch-all, so a new case fails to compile
 * until it is described here.
 */
#include "core/Media/MediaDownloadState.hpp"

#include <sstream>

namespace zuno {

std::string MediaDownloadState::description() const {
    struct Describe {
        std::string operator()(const Queued&) const { return "queued"; }
        std::string operator()(const ResolvingURL&) const { return "resolvingURL"; }
        std::string operator()(const FetchingKey&) const { return "fetchingKey"; }
        std::string operator()(const Downloading& d) const {
            // Stream formatting drops trailing zeros, giving "downloading(0.5)" where
            // std::to_string would give 0.500000.
            std::ostringstream os;
            os << "downloading(" << d.progress << ")";
            return os.str();
        }
        std::string operator()(const Decrypting&) const { return "decrypting"; }
        std::string operator()(const Ready& r) const { return "ready(" + r.url.string() + ")"; }
        std::string operator()(const FailedRetryable& f) const { return "failedRetryable(" + f.reason + ")"; }
        std::string operator()(const FailedForbidden&) const { return "failedForbidden"; }
        std::string operator()(const Cancelled&) const { return "cancelled"; }
    };
    return std::visit(Describe{}, value);
}

} // namespace zuno
