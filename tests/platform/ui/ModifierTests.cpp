#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Color.hpp"
#include "platform/ui/Node.hpp"
#include "platform/ui/NumberText.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Views.hpp"

using namespace zuno::ui;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(const ModArgs& a) {
    Pairs out;
    for (auto& [k, v] : a) out.emplace_back(std::string(k), std::string(v));
    return out;
}

ModArgs argsOf(const Pairs& pairs) {
    ModArgs a;
    for (auto& [k, v] : pairs) a.emplace_back(k, v);
    return a;
}

// Lists that stay inline, that outgrow it, and values long enough to need multi-byte lengths.
const std::vector<Pairs> kLists = {
    {},
    {{"max", "1"}},
    {{"edges", "insets"}, {"top", "5"}, {"leading", "14"}, {"bottom", "5"}, {"trailing", "14"}},
    {{"shape", "corners(12,tltrbrbl)"}, {"radius", "12"}, {"type", "4"}, {"tl", "1"}, {"tr", "1"}, {"br", "0"}, {"bl", "1"}},
    {{"payload", std::string(300, 'x')}, {"", ""}, {"after", "long"}},
    {{"value", std::string(20000, 'y')}},
    // Exactly the inline room, one byte over it, and the first heap block's room and one over.
    {{"k", std::string(37, 'a')}},
    {{"k", std::string(38, 'a')}},
    {{"k", std::string(61, 'a')}},
    {{"k", std::string(62, 'a')}},
    // Known keys past the plain form's room, mixed with others, growing pair by pair to the heap.
    {{"width", "320"}, {"height", "44"}, {"minWidth", "0"}, {"maxWidth", "inf"}, {"alignment", "leading"}, {"z", ""}},
    {{"top", "1"}, {"custom", "2"}, {"top", "3"}, {"leading", "4"}, {"bottom", "5"}, {"trailing", "6"}, {"top", "7"},
     {"leading", "8"}, {"bottom", "9"}, {"trailing", "10"}, {"top", "11"}, {"leading", "12"}, {"bottom", "13"},
     {"trailing", "14"}, {"top", "15"}, {"leading", "16"}, {"bottom", "17"}, {"trailing", "18"}, {"top", "19"}},
    {{"k", std::string(20, 'a')}, {"k", std::string(30, 'b')}},
    // Keys and values of every short length class, and the last one-byte length.
    {{"ab", "abc"}, {"abcd", "abcdefg"}, {"abcdefgh", "abcdefghi"}, {"0123456789abcdef", "0123456789abcdefg"}},
    {{"k", std::string(127, 'c')}, {std::string(127, 'd'), "v"}, {"k", std::string(128, 'e')}, {"x", "y"}},
};

TEST(ModArgs, KeepsPairsInOrderThroughCopyAndMove) {
    for (auto& list : kLists) {
        SCOPED_TRACE(list.size());
        ModArgs a = argsOf(list);
        EXPECT_EQ(pairsOf(a), list);
        EXPECT_EQ(a.size(), list.size());
        EXPECT_EQ(a.empty(), list.empty());

        ModArgs copy(a);
        EXPECT_EQ(pairsOf(copy), list);
        EXPECT_TRUE(copy == a);
        ModArgs moved(std::move(copy));
        EXPECT_EQ(pairsOf(moved), list);
        EXPECT_TRUE(copy.empty()) << "a moved-from list is empty";

        // Assignment over a list of another size, both ways round.
        for (auto& other : kLists) {
            ModArgs target = argsOf(other);
            target = a;
            EXPECT_EQ(pairsOf(target), list);
            ModArgs source = argsOf(list);
            ModArgs into = argsOf(other);
            into = std::move(source);
            EXPECT_EQ(pairsOf(into), list);
            into.emplace_back("extra", "1");  // still usable after taking another's buffer
            EXPECT_EQ(pairsOf(into).back(), (std::pair<std::string, std::string>{"extra", "1"}));
        }
    }
}

// Pairs appended at once give the very bytes (and the same place, inline or not) as the same
// pairs appended one by one, and the list grows on from there alike.
TEST(ModArgs, AppendingAtOnceGivesTheBytesOfOneByOne) {
    std::vector<Pairs> lists = kLists;
    // Plain form at the inline room and one past it, with a known key and with another; the
    // compact form at the inline room and one past it.
    lists.push_back({{"width", std::string(33, '1')}});
    lists.push_back({{"width", std::string(34, '1')}});
    lists.push_back({{"zz", std::string(36, 'a')}});
    lists.push_back({{"zz", std::string(37, 'a')}});
    lists.push_back({{"width", std::string(38, '1')}});
    lists.push_back({{"width", std::string(39, '1')}});
    lists.push_back({{"edges", "insets"}, {"top", "5"}, {"leading", "14"}, {"bottom", "5"}, {"trailing", "1"}});
    lists.push_back({{"top", "1"}, {"q", std::string(32, 'q')}});
    lists.push_back({{"top", "1"}, {"q", std::string(33, 'q')}});
    for (auto& list : lists) {
        SCOPED_TRACE(::testing::PrintToString(list));
        std::vector<ModArg> views;
        for (auto& [k, v] : list) views.push_back({ModKey::of(k), v});
        const ModArgs oneByOne = argsOf(list);

        ModArgs atOnce;
        atOnce.append(views);
        EXPECT_EQ(atOnce.bytes(), oneByOne.bytes());
        EXPECT_EQ(atOnce.isInline(), oneByOne.isInline());
        EXPECT_EQ(pairsOf(atOnce), list);

        // The rest of a list after some pairs of it.
        for (std::size_t split = 1; split < views.size(); ++split) {
            ModArgs rest = argsOf(Pairs(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(split)));
            rest.append(std::span(views).subspan(split));
            EXPECT_EQ(rest.bytes(), oneByOne.bytes()) << "split at " << split;
        }

        // Growing on: a list at once keeps room where one by one would.
        ModArgs grown = oneByOne;
        const std::string big(100, 'g');
        for (const std::string_view v : {std::string_view("1"), std::string_view(big), std::string_view("2")}) {
            atOnce.emplace_back("top", v);
            grown.emplace_back("top", v);
            EXPECT_EQ(atOnce.bytes(), grown.bytes());
        }
    }
}

// What the builders record, key numbers worked out when compiled: the pairs they mean, in the
// bytes those pairs appended one by one give.
TEST(ModArgs, BuildersRecordTheBytesOfTheirPairs) {
    struct Case {
        View view;
        Pairs pairs;  // of the view's last modifier
    };
    const Case cases[] = {
        {Text("a").padding(EdgeInsets{5, 14, 5, 14}),
         {{"edges", "insets"}, {"top", "5"}, {"leading", "14"}, {"bottom", "5"}, {"trailing", "14"}}},
        {Text("a").padding(Edges::horizontal, 16), {{"edges", "horizontal"}, {"length", "16"}}},
        {Text("a").listRowInsets(EdgeInsets{8, 16.5, 8, 1e6}),
         {{"top", "8"}, {"leading", "16.5"}, {"bottom", "8"}, {"trailing", "1e+06"}}},
        {Text("a").shadow(Color::black(), 8, -0.0, 2), {{"radius", "8"}, {"x", "-0"}, {"y", "2"}}},
        {Text("a").lineLimit(1, 3), {{"min", "1"}, {"max", "3"}}},
        {Text("a").animation(Animation::easeInOut(0.25)),
         {{"curve", Animation::easeInOut(0.25).describe()}, {"css", Animation::easeInOut(0.25).cssTiming()}}},
        {Text("a").tabItem(std::string(30, 't'), "person.crop.circle.badge.checkmark"),
         {{"title", std::string(30, 't')}, {"symbol", "person.crop.circle.badge.checkmark"}}},
        {HStack(StackOptions{.spacing = 4, .alignment = Alignment::top}, {}), {{"alignment", "top"}, {"spacing", "4"}}},
        {Text("a").offset(12.5, 3.25), {{"x", "12.5"}, {"y", "3.25"}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pairs));
        ASSERT_FALSE(c.view->mods.empty());
        const ModArgs& recorded = c.view->mods.back().args;
        EXPECT_EQ(pairsOf(recorded), c.pairs);
        EXPECT_EQ(recorded.bytes(), argsOf(c.pairs).bytes());
    }
}

// A key or value handed in from the list itself stays readable while the list is rewritten in
// the compact form or moves to a larger buffer.
TEST(ModArgs, TakesAPairFromItself) {
    for (auto& list : kLists) {
        if (list.empty()) continue;
        SCOPED_TRACE(list.size());
        ModArgs a = argsOf(list);
        Pairs expected = list;
        for (int i = 0; i < 6; ++i) {
            std::string_view key, value;
            if (i % 2) {
                key = a.begin()->first;
                value = a.begin()->second;
            } else {
                for (auto& [k, v] : a) key = value = v;  // the last value, as key and value
            }
            expected.emplace_back(std::string(key), std::string(value));
            a.emplace_back(key, value);
            EXPECT_EQ(pairsOf(a), expected);
        }
    }
}

// The arguments the builders record for the common modifiers stay in the modifier itself.
TEST(ModArgs, CommonModifiersStayInline) {
    const View views[] = {
        Text("a").padding(EdgeInsets{5, 14, 5, 14}),
        Text("a").padding(EdgeInsets{12.5, 16.25, 12.5, 16.25}),
        Text("a").padding(Edges::horizontal, 16),
        Text("a").frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading}),
        Text("a").frame(FrameSpec{.minWidth = 44, .maxWidth = 320, .minHeight = 44, .maxHeight = 120, .alignment = Alignment::topLeading}),
        Text("a").frame(40, 40),
        Text("a").font(Font::headline()),
        Text("a").font(Font::system(17, "semibold", "rounded")),
        Text("a").foregroundColor(Color::gray()).background(Color::black()).cornerRadius(12).lineLimit(1, 3),
        Text("a").clipShape(ShapeSpec::corners(12, true, true, false, true)),
        Text("a").shadow(Color::black(), 8, 0, 2).opacity(0.5).offset(-12.5, 3.25),
        Text("a").multilineTextAlignment(Alignment::trailing).fixedSize(true, false),
        Text("a").listRowInsets(EdgeInsets{8, 16, 8, 16}),
    };
    for (auto& v : views)
        for (auto& m : v->mods) EXPECT_TRUE(m.args.isInline()) << m.name() << ": " << m.args.bytes().size() << " bytes";
}

TEST(ModArgs, LookupFindsTheFirstPairWithTheKey) {
    ModArgs a{{"x", "1"}, {"y", ""}, {"x", "2"}, {"xx", "3"}};
    std::string_view v;
    ASSERT_TRUE(a.lookup("x", v));
    EXPECT_EQ(v, "1");
    ASSERT_TRUE(a.lookup("y", v));
    EXPECT_EQ(v, "") << "an empty value is still there";
    ASSERT_TRUE(a.lookup("xx", v));
    EXPECT_EQ(v, "3");
    EXPECT_FALSE(a.lookup("z", v));
    EXPECT_FALSE(a.lookup("", v));

    Mod m{"frame", std::move(a)};
    EXPECT_EQ(m.arg("x"), "1");
    EXPECT_EQ(m.argv("z", "fallback"), "fallback");
    EXPECT_TRUE(m.has("y"));
    EXPECT_FALSE(m.has("z"));
}

TEST(ModArgs, EqualOnlyWithTheSamePairsInTheSameOrder) {
    EXPECT_TRUE((ModArgs{{"a", "1"}, {"b", "2"}} == ModArgs{{"a", "1"}, {"b", "2"}}));
    EXPECT_FALSE((ModArgs{{"a", "1"}, {"b", "2"}} == ModArgs{{"b", "2"}, {"a", "1"}}));
    EXPECT_FALSE((ModArgs{{"ab", ""}} == ModArgs{{"a", "b"}})) << "lengths keep key and value apart";
    EXPECT_FALSE((ModArgs{{"a", "1"}} == ModArgs{}));
}

TEST(Modifiers, KnownNamesGetTheirKindAndOthersKeepTheirName) {
    struct Case {
        std::string name;
        ModKind kind;
    };
    const Case cases[] = {
        {"padding", ModKind::padding},
        {"navigationBarBackButtonHidden", ModKind::navigationBarBackButtonHidden},
        {"interactiveDismissDisabled", ModKind::interactiveDismissDisabled},
        {"textContentType", ModKind::other},
        {"Padding", ModKind::other},
        {"", ModKind::other},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;  // the modifier must not point into the caller's string
        Mod m{name, {{"value", "1"}}};
        name.assign(name.size(), '?');
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.name(), c.name);
        EXPECT_EQ(Mod(c.kind).name(), c.kind == ModKind::other ? "" : c.name);
    }

    // Lookup by name or kind gives the last of them, as later modifiers override earlier ones.
    Node n(Kind::text);
    n.mods.emplace_back("textContentType", ModArgs{{"value", "username"}});
    n.mods.emplace_back(ModKind::padding, ModArgs{{"length", "4"}});
    n.mods.emplace_back("textContentType", ModArgs{{"value", "password"}});
    n.mods.emplace_back("padding", ModArgs{{"length", "8"}});
    ASSERT_NE(n.mod("textContentType"), nullptr);
    EXPECT_EQ(n.mod("textContentType")->arg("value"), "password");
    EXPECT_EQ(n.mod("padding"), n.mod(ModKind::padding));
    EXPECT_EQ(n.mod(ModKind::padding)->arg("length"), "8");
    EXPECT_EQ(n.mod("textcontenttype"), nullptr);
    EXPECT_EQ(n.mod(ModKind::frame), nullptr);
}

} // namespace

// Numbers go into arguments (and from there into the page) as printf's "%g" writes them; whole
// numbers take a shorter way that must not change a byte.
TEST(ModArgs, NumbersAreWrittenAsPrintfGeneralFormat) {
    const double values[] = {0,     -0.0,    1,      14,       -14,      0.5,  2.25,   1.0 / 3,  999999,
                             -999999, 1e6,   1234567, 1e-5,    123456.5, 5e20, -2.5e-7, 12.0000001,
                             9,       10,    99,      99.5,    100,      0.25, 9.9999999, 99.9999999, -1};
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", v);
        EXPECT_EQ(numberText(v), expected) << v;
        EXPECT_EQ(NumberText(v).view(), expected) << v;
    }
    EXPECT_EQ(numberText(infinity), "inf");
    EXPECT_EQ(NumberText(infinity).view(), "inf");
}

// Counts (line limits, badges, column counts) are written in full, never in exponent form.
TEST(ModArgs, CountsAreWrittenInFull) {
    const long long values[] = {0, 7, -1, 999999, 1000000, 2147483647, -9223372036854775807LL - 1};
    for (long long v : values) EXPECT_EQ(NumberText::integer(v).view(), std::to_string(v)) << v;
    EXPECT_EQ(Text("a").lineLimit(1000000)->mod(ModKind::lineLimit)->arg("max"), "1000000");
    EXPECT_EQ(Text("a").badge(2000000)->mod(ModKind::badge)->arg("value"), "2000000");
}

// Colours grow by moving into a larger block, which must not lose one handed in from the list.
TEST(ModColors, GrowsCopiesAndCompares) {
    ModColors c;
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.begin(), c.end());
    c.push_back(Color::named("a-named-colour-longer-than-a-short-string", Color::gray()));
    for (int i = 0; i < 5; ++i) c.push_back(c[c.size() - 1]);
    ASSERT_EQ(c.size(), 6u);
    for (auto& x : c) EXPECT_EQ(x, c.front());
    EXPECT_EQ(c.front().name, "a-named-colour-longer-than-a-short-string");

    ModColors copy(c);
    EXPECT_TRUE(copy == c);
    copy.push_back(Color::black());
    EXPECT_FALSE(copy == c);
    ModColors moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.size(), 7u);
    moved = c;
    EXPECT_TRUE(moved == c);
    moved = ModColors{};
    EXPECT_TRUE(moved.empty());
    EXPECT_FALSE(moved == c);

    EXPECT_THROW((void)c.at(6), std::out_of_range);
    EXPECT_EQ((ModColors{Color::black(), Color::gray()}).at(1), Color::gray());
    EXPECT_TRUE(ModColors(std::vector<Color>{}).empty());
}

// The page's colours read as a formatted print writes them, to the rounding of the last place.
TEST(CssColor, WritesWhatAFormattedPrintWrites) {
    auto printed = [](const Color& c) {
        auto ch = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
        char buf[64];
        std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.3f)", ch(c.red), ch(c.green), ch(c.blue), std::clamp(c.alpha, 0.0, 1.0));
        return std::string(buf);
    };
    // Every alpha on a fine grid past both ends, where a third place must round half-way cases
    // from the exact binary value; and channels from below black to past white.
    for (int i = -200; i <= 10200; ++i) {
        const Color c{0.5, 0.1235, 1.0, i / 10000.0};
        ASSERT_EQ(cssColor(c, ColorScheme::light), printed(c)) << i;
    }
    for (double v : {-0.5, 0.0, 0.001, 0.00196, 0.5, 0.998, 1.0, 7.0})
        EXPECT_EQ(cssColor(Color{v, 1 - v, v / 2, 0.25}, ColorScheme::light), printed(Color{v, 1 - v, v / 2, 0.25})) << v;
    EXPECT_EQ(cssColor(Color{1, 0, 0, 1}, ColorScheme::light), "rgba(255,0,0,1.000)");
}
