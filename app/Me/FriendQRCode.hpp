#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zuno {

// The friend code: "zunora://user/" + user id + "?id=" + handle.
inline constexpr std::string_view friendQRCodePrefix = "zunora://user/";

// The code a signed-in user shows: empty while the id is not positive. The handle goes in as
// stored (not escaped); scanners read only the id.
std::string friendQRCodePayload(std::int64_t userID, std::string_view handle);

// A scanned text read as a friend code: the user id, or the stable code of the refusal
// ("invalid_qr_code" without the prefix, "invalid_friend_target" without a decimal 64-bit id
// as the first piece after it).
using FriendQRCodeParse = std::variant<std::int64_t, std::string>;
FriendQRCodeParse parseFriendQRCode(std::string_view scanned);

// A decimal signed 64-bit integer: an optional "+" or "-" and one or more digits, nothing else.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);

} // namespace zuno
