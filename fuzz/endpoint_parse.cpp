// Server-supplied addresses: parse() refuses cleanly or yields parts a connection can use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/Endpoint.hpp"
#include "platform/net/NetError.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    try {
        const auto e = zuno::Endpoint::parse(url);
        if (e.host.empty() || e.target.empty() || e.target.front() != '/') __builtin_trap();
        if (e.target.find('#') != std::string::npos) __builtin_trap();
        for (char c : e.host + e.target)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) __builtin_trap();
        if (e.port.empty() || e.port.size() > 5) __builtin_trap();
        unsigned long port = 0;
        for (char c : e.port) {
            if (c < '0' || c > '9') __builtin_trap();
            port = port * 10 + static_cast<unsigned long>(c - '0');
        }
        if (port == 0 || port > 65535) __builtin_trap();
        // A loopback host is one of the three accepted forms, whatever the URL around it.
        if (e.isLoopback() && e.hostKind == zuno::Endpoint::HostKind::name && e.host != "localhost") __builtin_trap();
        if (e.isLoopback() && e.hostKind == zuno::Endpoint::HostKind::ipv4 && !e.host.starts_with("127.")) __builtin_trap();
    } catch (const zuno::NetError&) {
    }
    return 0;
}
