/*
 * Builds the message once, at construction, from the case held: a tcp failure reads
 * "unavailable(tcp)".
 */
#include "core/Transport/TransportError.hpp"

namespace zuno {

TransportError::TransportError(Case c) : value(c) {
    if (const auto* u = std::get_if<Unavailable>(&value)) {
        text_ = "unavailable(" + std::string(rawValue(u->kind)) + ")";
    } else {
        text_ = "noReachableTransport";
    }
}

} // namespace zuno
