// A scanned code is any text a QR code can hold: the scan screen's router must sort every text
// into one of its four routes, handle a text once until another comes, and send only friend
// codes on to the store's parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/Me/FriendQRCode.hpp"
#include "app/Me/ScannedCodeRoute.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zuno::ScannedCodeRouter router;
    const auto route = router.route(text);
    if (!route != text.empty()) __builtin_trap();  // the empty text is the one handled before any
    if (router.route(text)) __builtin_trap();
    if (!route) return 0;
    if (route->looksUpFriend != text.starts_with(zuno::friendQRCodePrefix)) __builtin_trap();
    if (route->looksUpFriend == route->localError.has_value()) __builtin_trap();
    if (route->looksUpFriend) {
        const auto parsed = zuno::parseFriendQRCode(text);
        if (const auto* error = std::get_if<std::string>(&parsed); error && *error != "invalid_friend_target") __builtin_trap();
    }
    return 0;
}
