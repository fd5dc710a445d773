#include "tests/support/ClaimToken.hpp"

#include "platform/crypto/Base64.hpp"
#include "platform/crypto/SecureRandom.hpp"

namespace zuno::test {

std::string claimTokenWithPayload(std::string_view payloadJSON) {
    return crypto::base64URLEncode(bytesOf(R"({"alg":"none","typ":"JWT"})")) + "." +
           crypto::base64URLEncode(bytesOf(payloadJSON)) + "." +
           toHex(crypto::randomBytes(16));
}

std::string claimToken(std::int64_t userID) {
    return claimTokenWithPayload("{\"uid\":" + std::to_string(userID) + "}");
}

} // namespace zuno::test
