#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/ui/ElementKey.hpp"

namespace zuno::ui {
namespace {

// The page and every patch know an element by this key: "k" and the low 48 bits of the
// identity as twelve lower-case hex digits.
TEST(ElementKey, IsTheLow48BitsInLowerCaseHex) {
    const struct {
        std::uint64_t identity;
        const char* key;
    } cases[] = {
        {0, "k000000000000"},
        {0x9, "k000000000009"},
        {0xa, "k00000000000a"},
        {0xffffffffffffffff, "kffffffffffff"},
        {0xabcdef0123456789, "kef0123456789"},
        {0x0000fedcba987654, "kfedcba987654"},
        {0x1234000000000000, "k000000000000"},
    };
    // The writer puts the key straight into the page, between bytes it leaves alone.
    char page[ElementKey::kSize + 2];
    auto written = [&page](std::uint64_t id) {
        std::memset(page, '#', sizeof page);
        const char* end = ElementKey::write(page + 1, id);
        EXPECT_EQ(end, page + 1 + ElementKey::kSize);
        EXPECT_EQ(page[0], '#');
        EXPECT_EQ(page[sizeof page - 1], '#');
        return std::string_view(page + 1, ElementKey::kSize);
    };
    for (auto& c : cases) {
        EXPECT_EQ(ElementKey(c.identity).view(), c.key) << std::hex << c.identity;
        EXPECT_EQ(written(c.identity), c.key) << std::hex << c.identity;
    }
    std::mt19937_64 random(7);
    char expected[16];
    for (int i = 0; i < 10000; ++i) {
        const std::uint64_t id = random();
        std::snprintf(expected, sizeof expected, "k%012" PRIx64, id & 0xffffffffffff);
        ASSERT_EQ(ElementKey(id).view(), expected);
        ASSERT_EQ(written(id), expected);
    }
}

} // namespace
} // namespace zuno::ui
