#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The "application/x-www-form-urlencoded" form of name-value pairs: the query of an address
// and the body of a posted form.
namespace zuno::form {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Every byte outside A-Z a-z 0-9 "-._~" is percent-encoded (a space as "%20").
std::string percentEncode(std::string_view text);
// Decodes each "%XY" escape (either case); "+" stays as it is. A malformed escape gives none.
std::optional<std::string> percentDecode(std::string_view text);
// "a=1&b=x%20y", in the given order.
std::string encode(const Fields& fields);
// Splits at "&" and the first "=", turns "+" into a space and decodes percent escapes. A
// malformed escape gives none; empty pieces are skipped; a piece without "=" has an empty value.
std::optional<Fields> decode(std::string_view text);
// The value of the first field of that name.
std::optional<std::string> value(const Fields& fields, std::string_view name);

} // namespace zuno::form
