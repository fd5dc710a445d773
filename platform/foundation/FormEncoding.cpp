/*
 * Turns name-value pairs into form text and back. Encoding escapes each name and value before
 * joining them; decoding splits on the separators first and only then unescapes, so an escaped "&"
 * or "=" stays inside its field. One malformed component discards the whole decoded result.
 */
#include "platform/foundation/FormEncoding.hpp"

#include <algorithm>

#include "platform/foundation/HexDigit.hpp"

namespace zuno::form {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// "+" is a space in a form; "%2B" stays a plus.
std::optional<std::string> decodeComponent(std::string_view text) {
    std::string spaced(text);
    // Must come before percent-decoding: afterwards a plus from "%2B" would look the same as one
    // that means a space.
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return percentDecode(spaced);
}

} // namespace

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must be there: for "%4", i + 2 is 2, equal to the size, so the text is
            // refused.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexDigitValue(text[i + 1]);
            const int lo = hexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, which is '/'.
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        out += c;
    }
    return out;
}

std::string percentEncode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes from 0x80 up index the digit table correctly: 0xC3 becomes "%C3".
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

std::string encode(const Fields& fields) {
    std::string out;
    for (const auto& [name, v] : fields) {
        if (!out.empty()) out += '&';
        out += percentEncode(name);
        out += '=';
        out += percentEncode(v);
    }
    return out;
}

std::optional<Fields> decode(std::string_view text) {
    Fields fields;
    while (!text.empty()) {
        const auto amp = text.find('&');
        // Without a '&', amp is npos and substr takes all that is left.
        const auto piece = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        // "a=1&&b=2" gives two fields.
        if (piece.empty()) continue;
        const auto eq = piece.find('=');
        auto name = decodeComponent(piece.substr(0, eq));
        auto v = decodeComponent(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
        if (!name || !v) return std::nullopt;
        fields.emplace_back(std::move(*name), std::move(*v));
    }
    return fields;
}

std::optional<std::string> value(const Fields& fields, std::string_view name) {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return std::nullopt;
}

} // namespace zuno::form
