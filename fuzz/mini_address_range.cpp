// The host of a program's fetch address is the program's text: whatever reads as an IP address
// is judged the same however it is written, and an IPv4 address written as IPv6 never escapes
// the range of the IPv4 one, however it is carried.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "app/MiniProgram/MiniAddressRange.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto range = zuno::miniAddressRange(text);
    if (!range) return 0;
    if (zuno::rawValue(*range) == "unknown") __builtin_trap();
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(text, ec);
    if (ec) __builtin_trap(); // a range only for an address
    if (zuno::miniAddressRange(address.to_string()) != range) __builtin_trap();
    if (address.is_v4())
        for (const char* carrier : {"::ffff:", "::ffff:0:", "64:ff9b::"})
            if (zuno::miniAddressRange(carrier + address.to_string()) != range) __builtin_trap();
    return 0;
}
