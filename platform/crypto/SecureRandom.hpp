#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/foundation/Bytes.hpp"

namespace zuno::crypto {

// The system's secure random source. Throws CryptoError(randomFailure) if it fails.
void fillRandom(std::span<std::uint8_t> out);
Bytes randomBytes(std::size_t count);
std::uint64_t randomUInt64();

} // namespace zuno::crypto
