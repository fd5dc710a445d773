#include <gtest/gtest.h>

#include <string>

#include "platform/ui/TagBuffer.hpp"

namespace zuno::ui {
namespace {

// A piece put earlier can be appended again (style values are joined from earlier ones) while
// the buffer grows under it; everything must read as a plain string built the same way.
TEST(TagBuffer, AppendsMatchAStringAcrossGrowthAndSelfViews) {
    TagBuffer b;
    std::string expected;
    const std::string pieces[] = {"", "a", "abc", "abcd", "abcdefg", "abcdefgh", "0123456789abcdef", "0123456789abcdefg",
                                  std::string(300, 'x')};
    for (int round = 0; round < 18; ++round) {
        const auto& p = pieces[round % std::size(pieces)];
        b += p;
        expected += p;
        b += ' ';
        expected += ' ';
        // The last few bytes and the first half of what is there, as views of the buffer itself.
        const std::size_t tail = std::min<std::size_t>(b.size(), 5);
        b += b.view(b.size() - tail, tail);
        expected += expected.substr(expected.size() - tail);
        b += b.view(0, b.size() / 2);
        expected += expected.substr(0, expected.size() / 2);
        ASSERT_EQ(b.view(), expected) << "round " << round;
    }
    b.clear();
    b.lit("x=\"");
    b.escaped("1<2");
    b.escaped("a\"b&c'd>e");
    b.escaped("plain");
    b += '"';
    EXPECT_EQ(b.view(), "x=\"1&lt;2a&quot;b&amp;c&#39;d&gt;eplain\"");
}

} // namespace
} // namespace zuno::ui
