#include "app/MiniProgram/MiniPackageSignature.hpp"

#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Ed25519.hpp"

namespace zuno {

namespace {

// One text per byte string: the platform decoder lets unused low bits through ("QR==" and
// "QQ==" read alike), so the decoding must encode back to the same text.
std::optional<Bytes> canonicalBase64(std::string_view text) {
    auto bytes = crypto::base64Decode(text);
    if (!bytes || crypto::base64Encode(*bytes) != text) return std::nullopt;
    return bytes;
}

} // namespace

bool verifyMiniPackageSignature(ByteView data, std::string_view signatureBase64, std::string_view publicKeyBase64) {
    const auto signature = canonicalBase64(signatureBase64);
    if (!signature || signature->size() != 64) return false;
    const auto key = canonicalBase64(publicKeyBase64);
    if (!key || key->size() != 32) return false;
    return crypto::ed25519Verify(*key, data, *signature);
}

std::optional<std::string> miniPackageSigner(ByteView data, std::string_view signatureBase64,
                                             const std::vector<std::string>& trustedKeys) {
    for (const auto& key : trustedKeys)
        if (verifyMiniPackageSignature(data, signatureBase64, key)) return key;
    return std::nullopt;
}

} // namespace zuno
