/*
 * Produces the texts of both error classes.
 */
#include "core/Messaging/ZunoError.hpp"

namespace zuno {

const char* AuthError::what() const noexcept {
    // These numbers are positions in AuthError::Case, so reordering its alternatives means
    // reordering this switch.
    switch (value.index()) {
    case 0: return "accountConflict";
    case 1: return "tokenInvalid";
    case 2: return "requiresLogin";
    default: return "sessionReplaced";
    }
}

ZunoError::ZunoError(Case c) : value(std::move(c)) {
    // There is no catch-all overload, so a new ZunoError case does not compile until it is
    // described here.
    struct Describe {
        std::string operator()(const Network& n) const { return "network(" + n.reason + ")"; }
        std::string operator()(const Auth& a) const { return std::string("auth(") + a.error.what() + ")"; }
        std::string operator()(const Server& s) const {
            return "server(" + std::to_string(s.code) + ", " + s.kind + ")";
        }
        std::string operator()(const Payload& p) const { return "payload(" + p.reason + ")"; }
        std::string operator()(const Timeout& t) const { return "timeout(" + std::to_string(t.after) + ")"; }
    };
    description_ = std::visit(Describe{}, value);
}

} // namespace zuno
