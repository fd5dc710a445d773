#pragma once
#include <exception>
#include <string>

#include "core/Messaging/ZunoError.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

// Whether the server refused the credentials (as opposed to being unreachable or failing).
inline bool isAuthRefusal(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ZunoError& z) {
        return z.is<ZunoError::Auth>();
    } catch (...) {
        return false;
    }
}

// An error's description, safe for one log line.
inline std::string describeForLog(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& err) {
        return escapeForLog(err.what());
    } catch (...) {
        return "unknown error";
    }
}

} // namespace zuno
