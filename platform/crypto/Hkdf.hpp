#pragma once
#include <cstddef>

#include "platform/foundation/Bytes.hpp"

namespace zuno::crypto {

// HKDF-SHA256 (RFC 5869): extract with `salt`, expand with `info` to `length` bytes (at most 8160).
Bytes hkdfSha256(ByteView ikm, ByteView salt, ByteView info, std::size_t length);

} // namespace zuno::crypto
