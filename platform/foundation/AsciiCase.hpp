#pragma once
#include <string>
#include <string_view>

namespace zuno {

// ASCII letters in lower case, every other byte as it is: for names a protocol compares without
// case (hosts, schemes, header and directive names), the same on every locale.
inline std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace zuno
