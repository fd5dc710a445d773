// The token endpoint's answer of an outside sign-in provider, and the nonce of the ID token in it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "app/Onboarding/OidcTokenResponse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto response = zuno::OidcTokenResponse::decode(text);
        if (response.idToken && response.idToken->size() > size) __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
    // The input as an ID token: a nonce, if any, came out of its middle part.
    const auto nonce = zuno::OidcTokenResponse::idTokenNonce(text);
    if (nonce && nonce->size() > size) __builtin_trap();
    return 0;
}
