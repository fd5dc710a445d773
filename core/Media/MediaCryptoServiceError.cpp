/*
 * Turns each error case into its own name as fixed text; string literals need no allocation, so
 * what() can be noexcept, and the last return covers an out-of-range value.
 */
#include "core/Media/MediaCryptoServiceError.hpp"

namespace zuno {

const char* MediaCryptoServiceError::what() const noexcept {
    switch (case_) {
    case Case::missingOwnerWrappingKey: return "missingOwnerWrappingKey";
    case Case::missingMomentWrappingKey: return "missingMomentWrappingKey";
    case Case::missingProcessorWrappingKey: return "missingProcessorWrappingKey";
    case Case::missingPrivateUnwrapKey: return "missingPrivateUnwrapKey";
    }
    return "MediaCryptoServiceError";
}

} // namespace zuno
