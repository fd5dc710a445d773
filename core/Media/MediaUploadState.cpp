/*
 * Turns an upload state into short text by visiting its variant; cases that carry data add it in
 * brackets.
 */
#include "core/Media/MediaUploadState.hpp"

#include <sstream>

namespace zuno {

std::string MediaUploadState::description() const {
    // There is no catch-all overload, so a case added to the variant will not compile until it
    // gets its text here.
    struct Describe {
        std::string operator()(const Picked&) const { return "picked"; }
        std::string operator()(const Hashing&) const { return "hashing"; }
        std::string operator()(const CheckingInstantUpload&) const { return "checkingInstantUpload"; }
        std::string operator()(const Presigning&) const { return "presigning"; }
        std::string operator()(const Uploading& u) const {
            std::ostringstream out;
            // A stream drops trailing zeros, so 0.5 gives "uploading(0.5)" and 0.0 gives
            // "uploading(0)"; std::to_string would print six decimals.
            out << "uploading(" << u.progress << ")";
            return out.str();
        }
        std::string operator()(const Confirming&) const { return "confirming"; }
        std::string operator()(const Processing&) const { return "processing"; }
        std::string operator()(const Ready& r) const { return "ready(" + std::to_string(r.mediaFileID) + ")"; }
        std::string operator()(const FailedRetryable& f) const { return "failedRetryable(" + f.reason + ")"; }
        std::string operator()(const FailedPermanent& f) const { return "failedPermanent(" + f.reason + ")"; }
        std::string operator()(const Cancelled&) const { return "cancelled"; }
    };
    return std::visit(Describe{}, value);
}

} // namespace zuno
