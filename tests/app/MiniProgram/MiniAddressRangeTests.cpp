// Which addresses a mini program's fetch may reach: global unicast only, and an IPv6 address that
// carries an IPv4 one is judged by the IPv4 address.
#include <gtest/gtest.h>

#include "app/MiniProgram/MiniAddressRange.hpp"

namespace zuno {
namespace {

TEST(MiniAddressRange, OnlyGlobalUnicastAddressesArePublic) {
    struct Case {
        const char* address;
        // The text that rawValue gives for the expected range, so renaming a range's text breaks
        // these rows too.
        const char* range;
    };
    const Case cases[] = {
        // IPv4, each block at its edges and just outside them.
        {"0.0.0.0", "unspecified"},
        {"0.255.255.255", "unspecified"},
        {"1.0.0.0", "public"},
        {"10.0.0.1", "private"},
        {"11.0.0.1", "public"},
        {"100.63.255.255", "public"},
        {"100.64.0.0", "shared"},
        {"100.127.255.255", "shared"},
        {"100.128.0.0", "public"},
        {"127.0.0.1", "loopback"},
        {"169.254.169.254", "link-local"},
        {"172.16.0.1", "private"},
        {"172.32.0.1", "public"},
        {"192.0.0.8", "reserved"},
        {"192.0.1.1", "public"},
        {"192.0.2.1", "reserved"},
        {"192.88.99.1", "reserved"},
        {"192.168.0.1", "private"},
        {"198.17.255.255", "public"},
        {"198.18.0.1", "reserved"},
        {"198.19.255.255", "reserved"},
        {"198.20.0.0", "public"},
        {"198.51.100.7", "reserved"},
        {"203.0.113.9", "reserved"},
        {"223.255.255.255", "public"},
        {"224.0.0.1", "multicast"},
        {"239.255.255.250", "multicast"},
        {"240.0.0.1", "reserved"},
        {"255.255.255.255", "reserved"},
        {"8.8.8.8", "public"},
        // IPv6 of its own.
        {"::", "unspecified"},
        {"::1", "loopback"},
        {"fc00::1", "private"},
        {"fdff:ffff::1", "private"},
        {"fe80::1", "link-local"},
        {"febf:ffff::1", "link-local"},
        {"fec0::1", "reserved"},
        {"ff02::1", "multicast"},
        {"ff0e::1", "multicast"},
        {"100::1", "reserved"},
        {"1fff:ffff::1", "reserved"},
        {"4000::1", "reserved"},
        {"2001:db8::1", "reserved"},
        {"2001:2::1", "reserved"},
        {"3fff::1", "reserved"},
        {"3fff:1000::1", "public"},
        {"2001:200::1", "public"},
        {"2001:4860:4860::8888", "public"},
        {"2606:4700::1111", "public"},
        // IPv6 carrying IPv4: mapped, compatible, translated, NAT64, 6to4, Teredo.
        {"::ffff:127.0.0.1", "loopback"},
        {"::ffff:8.8.8.8", "public"},
        {"::127.0.0.1", "loopback"},
        {"::10.1.2.3", "private"},
        {"::8.8.8.8", "public"},
        {"::ffff:0:169.254.169.254", "link-local"},
        {"64:ff9b::7f00:1", "loopback"},
        {"64:ff9b::a9fe:a9fe", "link-local"},
        {"64:ff9b::6440:1", "shared"},
        {"64:ff9b::808:808", "public"},
        {"64:ff9b:1::808:808", "reserved"},
        {"2002:7f00:1::1", "loopback"},
        {"2002:c0a8:101::1", "private"},
        {"2002:808:808::1", "public"},
        // Teredo: relay 65.54.227.120; far end stored inverted (127.0.0.1, 192.168.1.1, 8.8.8.8).
        {"2001:0:4136:e378:8000:63bf:80ff:fffe", "loopback"},
        {"2001:0:4136:e378:8000:63bf:3f57:fefe", "private"},
        {"2001:0:4136:e378:8000:63bf:f7f7:f7f7", "public"},
        {"2001:0:a00:1:8000:63bf:f7f7:f7f7", "private"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto range = miniAddressRange(c.address);
        // An empty result means the text was not read as an address. Asserting here stops the test
        // before the next line dereferences it.
        ASSERT_TRUE(range);
        EXPECT_EQ(rawValue(*range), c.range);
    }
    // Near misses must give no range at all instead of a guess: a host name, an octet above 255, a
    // bracketed literal as URLs write it, and IPv4 parts with too few or too many octets.
    for (const char* notAnAddress : {"", "example.com", "256.0.0.1", "[::1]", "1.2.3", "::ffff:1.2.3.4.5"})
        EXPECT_FALSE(miniAddressRange(notAnAddress)) << notAnAddress;
}

} // namespace
} // namespace zuno
