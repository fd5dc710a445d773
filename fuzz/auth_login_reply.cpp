// Server replies of the login family (session, conflict, the identity an account already has)
// and the persisted token JSON.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/Auth/AuthClient.hpp"
#include "core/Auth/Tokens.hpp"
#include "core/Messaging/ZunoError.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zuno::ByteView input(data, size);
    try {
        auto r = zuno::AuthClient::decodeLoginRespToLoginResult(input);
        const auto* s = r.as<zuno::LoginResult::Success>();
        // Every field came out of the input (a malformed UTF-8 byte may grow to a 3-byte U+FFFD).
        if (!s || s->seedCheck.size() > size || s->tokens.access.size() + s->tokens.refresh.size() > 3 * size)
            __builtin_trap();
    } catch (const zuno::ZunoError&) {
    }
    try {
        auto r = zuno::AuthClient::decodeAccountConflict(input);
        const auto* c = r.as<zuno::LoginResult::Conflict>();
        if (!c || c->mergeToken.size() + c->nickname.size() + c->provider.size() > 3 * size) __builtin_trap();
    } catch (const zuno::ZunoError&) {
    }
    try {
        const auto published = zuno::AuthClient::decodePublishedIdentity(input);
        if (published.seedCheck.size() > size) __builtin_trap();
    } catch (const zuno::ZunoError&) {
    }
    try {
        const auto t = zuno::Tokens::decodeJSON(std::string_view(reinterpret_cast<const char*>(data), size));
        // What decodes re-encodes to the same tokens.
        const auto again = zuno::Tokens::decodeJSON(t.encodeJSON());
        if (again.access != t.access || again.refresh != t.refresh) __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
