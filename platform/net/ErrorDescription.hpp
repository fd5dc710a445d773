#pragma once
#include <exception>
#include <string>

namespace zuno {

// A stable text naming a failure's kind and values: "NetError.<kind>(<what>)",
// "system_error(<code>, <message>)", any other exception's what(), or "unknown error".
// None of these carries an address. `error` must not be null.
std::string describeError(const std::exception_ptr& error);

} // namespace zuno
