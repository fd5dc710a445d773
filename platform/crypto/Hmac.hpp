#pragma once
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno::crypto {

// HMAC-SHA256 (RFC 2104) of `data` under `key`.
Sha256Digest hmacSha256(ByteView key, ByteView data);

} // namespace zuno::crypto
