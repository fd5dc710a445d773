// The account record comes from the account server: any payload must decode or fail with the
// decode error, never crash or read past its end.
#include <cstddef>
#include <cstdint>

#include "app/Settings/AccountInfo.hpp"
#include "core/Messaging/ZunoError.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto info = zuno::AccountInfo::decode(zuno::ByteView(data, size));
        if (info.loginMethods.size() > size) __builtin_trap();
        (void)info.canUnbind("apple");
    } catch (const zuno::ZunoError& e) {
        if (!e.is<zuno::ZunoError::Payload>()) __builtin_trap();
    }
    return 0;
}
