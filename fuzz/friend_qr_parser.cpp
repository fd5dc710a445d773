// A scanned friend code is any text a QR code can hold: the parser must give an id or one of
// its two refusal codes, and an id it gives must come back from the code made for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/Me/FriendQRCode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = zuno::parseFriendQRCode(text);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        if (*error != "invalid_qr_code" && *error != "invalid_friend_target") __builtin_trap();
        if ((*error == "invalid_qr_code") == text.starts_with(zuno::friendQRCodePrefix)) __builtin_trap();
        return 0;
    }
    const std::int64_t id = std::get<std::int64_t>(parsed);
    if (id > 0 && zuno::parseFriendQRCode(zuno::friendQRCodePayload(id, text)) != zuno::FriendQRCodeParse{id}) __builtin_trap();
    return 0;
}
