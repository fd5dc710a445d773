/*
 * Turns a captured exception into text by rethrowing it and letting the catch clauses sort it by
 * type.
 */
#include "platform/net/ErrorDescription.hpp"

#include <system_error>

#include "platform/net/NetError.hpp"

namespace zuno {

std::string describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const NetError& e) {
        return std::string("NetError.") + netErrorKindName(e.kind) + "(" + e.what() + ")";
    } catch (const std::system_error& e) {
        // Must stay ahead of the std::exception clause, which would also match and lose the code.
        return "system_error(" + std::to_string(e.code().value()) + ", " + e.code().message() + ")";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace zuno
