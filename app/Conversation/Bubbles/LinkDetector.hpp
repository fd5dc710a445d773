#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zuno {

// A link found in plain text: the byte range [begin, end) and the address it opens.
struct DetectedLink {
    enum class Type { link, phoneNumber, email };
    Type type = Type::link;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string url;

    bool operator==(const DetectedLink&) const = default;
};

// Web addresses and phone numbers in ascending order, never overlapping:
// - addresses with "http://" or "https://", addresses starting "www." and bare host names
//   under a known top-level domain ("x.cn/a"); one without a scheme opens with "https://";
//   trailing sentence punctuation and unbalanced closing brackets are not part of it;
// - phone numbers of 7 to 15 digits, with an optional leading "+", an area code in
//   parentheses and single blanks or hyphens between groups of at least two digits; dates such
//   as 2024-01-15 are not numbers; the address is "tel:" and the digits and plus signs.
// Only ASCII addresses are found: a link ends where other script starts.
std::vector<DetectedLink> detectLinksAndPhoneNumbers(std::string_view text);

// E-mail addresses: [A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,} in any letter case, leftmost and
// longest first, as a regular-expression search would find them; "mailto:" and the match.
std::vector<DetectedLink> detectEmailAddresses(std::string_view text);

} // namespace zuno
