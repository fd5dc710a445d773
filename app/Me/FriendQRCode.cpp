/*
 * Writes and reads the text of a friend code; the writer adds id and handle after the prefix, and
 * the reader takes back the id alone.
 */
#include "app/Me/FriendQRCode.hpp"

#include "platform/foundation/Decimal.hpp"

#include <vector>

namespace zuno {

std::string friendQRCodePayload(std::int64_t userID, std::string_view handle) {
    if (userID <= 0) return {};
    std::string payload(friendQRCodePrefix);
    payload += std::to_string(userID);
    payload += "?id=";
    payload += handle;
    return payload;
}

std::optional<std::int64_t> parseDecimalInt64(std::string_view text) { return parseSignedDecimal(text); }

FriendQRCodeParse parseFriendQRCode(std::string_view scanned) {
    if (!scanned.starts_with(friendQRCodePrefix)) return std::string("invalid_qr_code");
    // Every occurrence of the prefix goes, not only the leading one.
    std::string rest;
    rest.reserve(scanned.size());
    for (std::size_t i = 0; i < scanned.size();) {
        // A doubled prefix before 42 therefore still leaves "42".
        if (scanned.substr(i).starts_with(friendQRCodePrefix)) {
            i += friendQRCodePrefix.size();
        } else {
            rest += scanned[i++];
        }
    }
    std::string_view first;
    std::string_view view(rest);
    // Takes the first non-empty piece between question marks: "42?id=ann" gives "42", and "?42"
    // does too. "?id=5" gives "id=5", which is not a number and is refused below.
    while (!view.empty()) {
        const auto q = view.find('?');
        const auto piece = view.substr(0, q);
        if (!piece.empty()) {
            first = piece;
            break;
        }
        if (q == std::string_view::npos) break;
        view.remove_prefix(q + 1);
    }
    if (first.empty()) return std::string("invalid_friend_target");
    if (auto id = parseDecimalInt64(first)) return *id;
    return std::string("invalid_friend_target");
}

} // namespace zuno
