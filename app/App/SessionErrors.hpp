#pragma once
#include <exception>
#include <stdexcept>
#include <string>

#include "core/Messaging/ZunoError.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

// The user's database could not be opened: a fault of this device (disk, permissions, a
// damaged file), which no server answer or retry mends.
class LocalDatabaseUnavailable : public std::runtime_error {
public:
    explicit LocalDatabaseUnavailable(const std::string& detail) : std::runtime_error("local database unavailable: " + detail) {}
};

inline bool isLocalDatabaseFailure(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const LocalDatabaseUnavailable&) {
        return true;
    } catch (...) {
        return false;
    }
}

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
