// A message text is whatever a peer sends. The markup reader and the link passes must take any
// bytes, keep the shown text free of markup they consumed, and only hand out ranges inside it
// with the addresses the bubble may open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/Conversation/Bubbles/LinkDetector.hpp"
#include "app/Conversation/Bubbles/MessageMarkup.hpp"

namespace {

// Only http, https, mailto and tel targets, in any letter case.
bool opens(std::string_view url) {
    std::string head;
    for (char c : url.substr(0, 8)) head += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return head.starts_with("http:") || head.starts_with("https:") || head.starts_with("mailto:") || head.starts_with("tel:");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto runs = zuno::parseInlineMarkup(text);
    const std::string shown = zuno::plainText(runs);
    if (shown.size() > text.size()) __builtin_trap();
    for (const auto& r : runs) {
        if (r.text.empty()) __builtin_trap();
        if (!r.style.link.empty() && !opens(r.style.link)) __builtin_trap();
    }
    std::size_t last = 0;
    for (const auto& l : zuno::detectLinksAndPhoneNumbers(shown)) {
        if (l.begin < last || l.begin >= l.end || l.end > shown.size() || !opens(l.url)) __builtin_trap();
        last = l.end;
    }
    last = 0;
    for (const auto& l : zuno::detectEmailAddresses(shown)) {
        if (l.begin < last || l.begin >= l.end || l.end > shown.size() || !l.url.starts_with("mailto:")) __builtin_trap();
        last = l.end;
    }
    return 0;
}
