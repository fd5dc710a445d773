#pragma once
#include <exception>
#include <string_view>

namespace zuno {

// An error that names where it comes from and carries a number, as the platform's errors do;
// sign-in failures are reported to the user by these two values.
class DomainError : public std::exception {
public:
    virtual std::string_view domain() const noexcept = 0;
    virtual long code() const noexcept = 0;
};

} // namespace zuno
