/*
 * Checks how an address splits into host and path, that its text parses back to an equal URL, and
 * which malformed authorities are refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"

using namespace zuno;

TEST(URL, PartsOfAddressesAndTheirText) {
    // The host keeps the brackets of an IPv6 literal but not the port. An address without an
    // authority has no host at all, and a missing path reads as empty, not as a slash.
    const struct {
        std::string text;
        std::optional<std::string> host;
        std::string path;
    } cases[] = {
        {"https://cdn.example.com/a/b.png?x=1#f", "cdn.example.com", "/a/b.png"},
        {"http://127.0.0.1:18090/v1/rpc", "127.0.0.1", "/v1/rpc"},
        {"http://[::1]:7/", "[::1]", "/"},
        {"zunora://chat/42", "chat", "/42"},
        {"mailto:ann@example.org", std::nullopt, "ann@example.org"},
        {"/relative/path", std::nullopt, "/relative/path"},
        {"https://h.example", "h.example", ""},
    };
    for (const auto& c : cases) {
        const auto url = URL::parse(c.text);
        // Parsing must succeed before url is dereferenced, hence ASSERT, which leaves the test at
        // the first row that fails.
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
        EXPECT_EQ(URL::parse(url->string()), url) << c.text << " reads back from its text";
    }
}

// A name that starts like an IPv4 literal is not that literal with the rest as its path.
TEST(URL, ANameThatStartsLikeAnAddressIsRefused) {
    // The port obeys the same rule: 80x is not port 80 followed by something else. Empty text is
    // refused, although a bare path is accepted above.
    for (const char* text : {"http://127.0.0.1x/", "http://127.0.0.1.attacker.example/avatar.png",
                             "https://10.0.0.1evil/", "http://1.2.3.4:80x/", ""})
        EXPECT_EQ(URL::parse(text), std::nullopt) << text;
}
