// The token endpoint's answer of an outside sign-in provider.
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
    return 0;
}
