/*
 * Maps each error kind to a fixed name that matches its enumerator.
 */
#include "platform/net/NetError.hpp"

namespace zuno {

const char* netErrorKindName(NetError::Kind kind) {
    switch (kind) {
    case NetError::Kind::connection: return "connection";
    case NetError::Kind::upgradeRefused: return "upgradeRefused";
    case NetError::Kind::insecureCredentials: return "insecureCredentials";
    case NetError::Kind::invalidURL: return "invalidURL";
    case NetError::Kind::tooLarge: return "tooLarge";
    case NetError::Kind::cancelled: return "cancelled";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

} // namespace zuno
