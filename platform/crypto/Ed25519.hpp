#pragma once
#include "platform/foundation/Bytes.hpp"

namespace zuno::crypto {

// Ed25519 (RFC 8032) verification of `signature` (64 bytes) over `message` with a raw 32-byte
// public key. Malformed keys or signatures verify as false.
bool ed25519Verify(ByteView publicKey, ByteView message, ByteView signature);

} // namespace zuno::crypto
