#include "tests/support/ClaimToken.hpp"

#include "platform/crypto/Base64.hpp"
#include "platform/crypto/SecureRandom.hpp"

namespace zuno::test {

namespace {
std::string base64URL(std::string_view text) {
    auto s = crypto::base64Encode(bytesOf(text));
    for (auto& c : s) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    while (!s.empty() && s.back() == '=') s.pop_back();
    return s;
}
} // namespace

std::string claimTokenWithPayload(std::string_view payloadJSON) {
    return base64URL(R"({"alg":"none","typ":"JWT"})") + "." + base64URL(payloadJSON) + "." +
           toHex(crypto::randomBytes(16));
}

std::string claimToken(std::int64_t userID) {
    return claimTokenWithPayload("{\"uid\":" + std::to_string(userID) + "}");
}

} // namespace zuno::test
