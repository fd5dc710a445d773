#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno::crypto {

// Standard alphabet with '=' padding.
std::string base64Encode(ByteView data);
// Strict: only the standard alphabet, length a multiple of 4, padding only at the end (at most
// two), no white space. Anything else gives no value.
std::optional<Bytes> base64Decode(std::string_view text);

// The URL alphabet ('-' and '_' for '+' and '/') without padding, as JSON Web Tokens and PKCE
// write it.
std::string base64URLEncode(ByteView data);
// Either alphabet, padding optional; otherwise as strict as base64Decode.
std::optional<Bytes> base64URLDecode(std::string_view text);

} // namespace zuno::crypto
