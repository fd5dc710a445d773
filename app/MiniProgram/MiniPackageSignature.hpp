#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Whether `signatureBase64` is an Ed25519 signature by `publicKeyBase64` (a raw 32-byte key) over
// `data`, byte for byte. Both texts must be canonical standard Base64: full final group with its
// "=", no other character, no line break, unused bits zero. Every failure is false.
bool verifyMiniPackageSignature(ByteView data, std::string_view signatureBase64, std::string_view publicKeyBase64);

// The first of `trustedKeys` (Base64 public keys) under which the signature holds, if any.
std::optional<std::string> miniPackageSigner(ByteView data, std::string_view signatureBase64,
                                             const std::vector<std::string>& trustedKeys);

} // namespace zuno
