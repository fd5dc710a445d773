#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace zuno::test {

// g++ 12 destroys a braced temporary (an aggregate, a `{}` argument) or a lambda's copied
// captures twice when the awaited operation of the same full-expression throws. What awaits
// builds such values in named locals first.
struct AwaitTemporary {
    std::size_t offset; // in the scanned text
    std::string what;
};

// Every braced temporary and every lambda with a copying capture in a full-expression that
// holds co_await. `code` is code only (see codeOnly): no comments, no literal contents.
std::vector<AwaitTemporary> temporariesAcrossAwaits(const std::string& code);

} // namespace zuno::test
