#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/NodeString.hpp"

namespace zuno::ui {
namespace {

// Lengths on both sides of the in-place limit and of the pool's first block sizes.
std::vector<std::string> samples() {
    std::vector<std::string> out;
    for (std::size_t n : {0, 1, 14, 15, 16, 17, 63, 64, 65, 300, 5000}) {
        std::string s(n, '?');
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + n) % 26);
        out.push_back(s);
    }
    return out;
}

TEST(NodeString, HoldsEveryLengthFromEverySource) {
    for (const auto& want : samples()) {
        SCOPED_TRACE(want.size());
        const NodeString fromString(want), fromView{std::string_view(want)}, fromChars(want.c_str());
        for (const NodeString* s : {&fromString, &fromView, &fromChars}) {
            EXPECT_EQ(s->view(), want);
            EXPECT_EQ(s->size(), want.size());
            EXPECT_EQ(s->empty(), want.empty());
            EXPECT_EQ(std::string(s->data(), s->size()), want);
            EXPECT_EQ(s->str(), want);
        }
        NodeString copy(fromString);
        EXPECT_EQ(copy, want);
        EXPECT_NE(copy.data(), fromString.data()) << "a copy has bytes of its own";
        copy = "changed";
        EXPECT_EQ(fromString, want);

        NodeString moved(std::move(copy));
        EXPECT_EQ(moved, "changed");
        EXPECT_TRUE(copy.empty());
        NodeString target("x");
        NodeString source(want);
        target = std::move(source);
        EXPECT_EQ(target, want);
        EXPECT_TRUE(source.empty());
        source = want;  // a moved-from string takes new bytes
        EXPECT_EQ(source, want);
    }
    const std::string withZero("a\0b", 3);
    EXPECT_EQ(NodeString(withZero).size(), 3u);
    EXPECT_EQ(NodeString(withZero), withZero);
    EXPECT_NE(NodeString(withZero), "a");
}

// Every length replaced by every other: in place to pooled and back, pooled blocks of the same
// and of different sizes. The sanitizer build checks each freed block's size.
TEST(NodeString, AssignmentAcrossLengths) {
    const auto all = samples();
    for (const auto& from : all)
        for (const auto& to : all) {
            NodeString s(from);
            s = to;
            EXPECT_EQ(s, to) << from.size() << " -> " << to.size();
            s = std::string_view(from);
            EXPECT_EQ(s, from) << to.size() << " -> " << from.size();
            s.clear();
            EXPECT_TRUE(s.empty());
        }
}

// A string assigned from itself, or from a view of its own bytes, must not read freed or
// overwritten bytes.
TEST(NodeString, AssignmentFromItself) {
    for (const auto& want : samples()) {
        SCOPED_TRACE(want.size());
        NodeString s(want);
        const NodeString& alias = s;
        s = alias;
        EXPECT_EQ(s, want);
        s = s.view();
        EXPECT_EQ(s, want);
        NodeString& self = s;
        s = std::move(self);
        EXPECT_EQ(s, want);
        if (want.size() < 2) continue;
        s = s.view().substr(1);  // overlapping, one byte shorter
        EXPECT_EQ(s, want.substr(1));
        s = std::string_view(s).substr(0, s.size() / 2);
        EXPECT_EQ(s, want.substr(1, (want.size() - 1) / 2));
    }
}

TEST(NodeString, ComparesLikeAString) {
    // Long strings that differ only past the in-place limit, or only in length.
    const std::string a = "conversation-row-0017", b = "conversation-row-0018";
    const NodeString na(a), nb(b), empty;
    struct Case {
        const NodeString& left;
        std::string right;
        bool equal;
    };
    const Case cases[] = {{na, a, true}, {na, b, false}, {na, a + "x", false}, {na, a.substr(0, 15), false},
                          {empty, "", true}, {empty, "a", false}, {nb, b, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.right);
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.right == c.left, c.equal);
        EXPECT_EQ(c.left == std::string_view(c.right), c.equal);
        EXPECT_EQ(c.left == c.right.c_str(), c.equal);
        EXPECT_EQ(c.left == NodeString(c.right), c.equal);
        EXPECT_EQ(c.left != c.right, !c.equal);
    }
    EXPECT_TRUE(na < nb);
    EXPECT_TRUE(empty < NodeString("a"));
    EXPECT_TRUE(NodeString("ab") > std::string_view("aa"));
    EXPECT_EQ(na, "conversation-row-0017");
}

TEST(NodeString, PrintsAndJoinsItsText) {
    const NodeString s("person.crop.circle");
    EXPECT_EQ(::testing::PrintToString(s), "person.crop.circle");
    EXPECT_EQ("[" + s + "]", "[person.crop.circle]");
    EXPECT_EQ(std::string("#") + NodeString("id") + "=" + NodeString("v"), "#id=v");
    EXPECT_TRUE(s.starts_with("person.") && s.ends_with(".circle"));
    EXPECT_EQ(s.find("crop"), 7u);
}

} // namespace
} // namespace zuno::ui
