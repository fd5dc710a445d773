/*
 * Renders small views to HTML and checks the markup as text: escaping, links, styles, layers and
 * controls. Most tests hand a lambda to renderHtml, which builds a throwaway host and renderer and
 * returns the finished string. The patch tests keep a host alive instead, attach a PatchRecorder
 * to it, change a State and settle, then inspect the patches of that render or apply them to a
 * PageModel and compare with a page written from scratch. The recorder has to be attached, and any
 * earlier page taken, before the State changes. Symbol tests also read the installed icon font's
 * list and capture the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Log.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/Symbols.hpp"
#include "platform/ui/TestHost.hpp"
#include "platform/ui/WindowCover.hpp"
#include "tests/platform/ui/PageModel.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// Runs make again at each render, so whatever the function captures by reference has to outlive
// the host holding this component.
struct Screen : Component {
    std::function<View()> make;
    explicit Screen(std::function<View()> f) : make(std::move(f)) {}
    View body() override { return make(); }
};

// The host and the renderer live only for this call, so no result depends on an earlier render.
// The host is gone before the caller goes on, which lets callers pass lambdas that capture their
// locals by reference.
std::string renderHtml(std::function<View()> f) {
    TestHost t(std::make_shared<Screen>(std::move(f)));
    return HtmlRenderer::toHtml(HtmlRenderer().render(t.host()));
}

bool contains(const std::string& s, const std::string& x) { return s.find(x) != std::string::npos; }

// The attribute names of every tag in the markup, read the way a browser tokenises them.
std::vector<std::string> attributeNames(const std::string& html) {
    // Quoted values are skipped whole, so a name turns up here only if it stands outside quotes.
    // For example, <a id="x>y" b> yields id and b, while a value that broke out of its quotes
    // would add names of its own, such as onerror.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < html.size(); ++i) {
        // Closing tags carry no attributes, and a '<' as the last byte opens nothing.
        if (html[i] != '<' || i + 1 >= html.size() || html[i + 1] == '/') continue;
        std::size_t j = i + 1;
        while (j < html.size() && !isspace(static_cast<unsigned char>(html[j])) && html[j] != '>') ++j;  // tag name
        for (;;) {
            while (j < html.size() && isspace(static_cast<unsigned char>(html[j]))) ++j;
            if (j >= html.size() || html[j] == '>') break;
            std::size_t start = j;
            while (j < html.size() && html[j] != '=' && html[j] != '>' && !isspace(static_cast<unsigned char>(html[j]))) ++j;
            names.push_back(html.substr(start, j - start));
            if (j < html.size() && html[j] == '=') {
                ++j;
                if (j < html.size() && html[j] == '"') {
                    // The value ends at the next double quote, whatever lies between, including
                    // '>' and spaces. If no quote follows, the rest of the markup is one value, so
                    // the names found so far are the result.
                    j = html.find('"', j + 1);
                    if (j == std::string::npos) return names;
                    ++j;
                } else {
                    while (j < html.size() && !isspace(static_cast<unsigned char>(html[j])) && html[j] != '>') ++j;
                }
            }
        }
        // Scanning resumes at the end of the tag, so a '<' inside a quoted value is not taken for
        // a new tag.
        i = j;
    }
    return names;
}

TEST(HtmlEscaping, TextsAndAttributesFromDataRenderInert) {
    // The text tries a script tag, then closes a quoted attribute and its tag with "> to plant an
    // image with a handler. The final &amp; shows whether text that already looks escaped is
    // escaped again.
    const std::string hostile = "<script>alert('x')</script>\"><img src=x onerror=alert(1)>&amp;";
    std::string text(hostile);
    auto html = renderHtml([&] {
        return VStack({Text(hostile),
                       Button(hostile, [] {}).accessibilityIdentifier(hostile).accessibilityLabel(hostile),
                       TextField(hostile, Binding<std::string>::constant(hostile)),
                       Label(hostile, "trash"),
                       Toggle(hostile, Binding<bool>::constant(true)),
                       Picker<std::string>(hostile, Binding<std::string>::constant("a"), {{"a", hostile}})});
    });
    EXPECT_FALSE(contains(html, "<script")) << html;
    EXPECT_FALSE(contains(html, "<img")) << html;
    // The attributes the renderer writes for these controls. Any other name, such as src or
    // onerror, means that part of the text left its quotes and became markup.
    const std::set<std::string> ours = {"id", "data-k", "class", "style", "data-testid", "aria-label", "aria-hidden",
                                        "type", "role", "tabindex", "data-a", "value", "placeholder", "data-symbol",
                                        "checked", "selected"};
    for (auto& name : attributeNames(html)) EXPECT_TRUE(ours.count(name)) << "attribute from data: " << name << "\n" << html;
    // The text must still be readable as typed, so escaping is checked in full and not only by the
    // absence of tags.
    EXPECT_TRUE(contains(html, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;&gt;&lt;img"));
    EXPECT_TRUE(contains(html, "&amp;amp;")) << "an entity in data is shown, not decoded";
}

TEST(HtmlEscaping, OnlyWebMailAndPhoneLinksBecomeLinks) {
    struct Case {
        std::string url;
        bool link;
    };
    // The refused addresses include mixed case, a leading space, which browsers strip before
    // reading the scheme, the app's own scheme and an empty string. Refusal therefore has to come
    // from a list of accepted schemes, not from spotting one spelling.
    const Case cases[] = {
        {"https://example.org/a?b=1&c=2", true},
        {"http://example.org/", true},
        {"mailto:a@example.org", true},
        {"tel:+8612345", true},
        {"javascript:alert(1)", false},
        {"JaVaScRiPt:alert(1)", false},
        {" javascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"vbscript:msgbox", false},
        {"file:///etc/passwd", false},
        {"zunora://user/1", false},
        {"", false},
    };
    for (auto& c : cases) {
        auto html = renderHtml([&] {
            TextRun run;
            run.text = "run";
            run.link = c.url;
            // A link view and a linked run of rich text stand on one page, so for a refused
            // address neither of them may produce an anchor.
            return VStack({Link("link", c.url), RichText({run})});
        });
        EXPECT_EQ(contains(html, "<a "), c.link) << c.url << "\n" << html;
        // These are the spellings from the table as they would look if copied into an attribute,
        // so the check also covers an address written into some element other than an anchor.
        EXPECT_FALSE(contains(html, "href=\"javascript") || contains(html, "href=\"JaVa") || contains(html, "href=\" java") ||
                     contains(html, "href=\"data:"))
            << c.url;
        // An accepted link must also keep the opened page from reaching back to this one and from
        // learning where the visit came from.
        if (c.link) {
            EXPECT_TRUE(contains(html, "rel=\"noopener noreferrer\"")) << c.url;
        }
    }
}

TEST(HtmlAttributes, AnElementHiddenFromReadersForSeveralReasonsSaysSoOnce) {
    // A symbol is hidden from screen readers by itself, by .accessibilityHidden() and by being
    // transparent: any of them together still make one attribute, which the page parses once.
    struct Case {
        const char* what;
        std::function<View()> view;
        // How many aria-hidden attributes the whole markup should hold. Only the plain text has
        // none; full transparency alone is enough to hide a text.
        std::size_t hidden;
    };
    const Case cases[] = {
        {"text", [] { return Text("x"); }, 0},
        {"symbol", [] { return SystemImage("star"); }, 1},
        {"symbol hidden", [] { return SystemImage("star").accessibilityHidden(); }, 1},
        {"symbol transparent", [] { return SystemImage("star").opacity(0); }, 1},
        {"symbol hidden and transparent", [] { return SystemImage("star").accessibilityHidden().opacity(0); }, 1},
        {"text hidden and transparent", [] { return Text("x").accessibilityHidden().opacity(0); }, 1},
        {"text transparent", [] { return Text("x").opacity(0); }, 1},
    };
    for (const auto& c : cases) {
        const auto html = renderHtml([&] { return VStack({c.view()}); });
        std::size_t count = 0;
        // Each search starts one past the previous match, so a second attribute on the same
        // element is counted too. A plain contains check could not tell one from two.
        for (auto at = html.find("aria-hidden="); at != std::string::npos; at = html.find("aria-hidden=", at + 1)) ++count;
        EXPECT_EQ(count, c.hidden) << c.what << "\n" << html;
    }
}

TEST(HtmlEscaping, ImagesLoadOnlyFromWebAddresses) {
    for (std::string url : {"javascript:alert(1)", "data:image/svg+xml,<svg onload=alert(1)>", "file:///x.png", "https://"}) {
        auto html = renderHtml([&] { return AsyncImage(url, [](int, const std::string&) { return Text("placeholder"); }); });
        EXPECT_FALSE(contains(html, "<img")) << url;
        EXPECT_TRUE(contains(html, "placeholder")) << url;
    }
    auto html = renderHtml([] { return AsyncImage("https://cdn.example.org/a.png?x=1&y='2'", [](int, const std::string&) { return EmptyView(); }); });
    EXPECT_TRUE(contains(html, "<img")) << html;
    // An accepted address is still escaped inside src: & becomes &amp; and the single quotes
    // become &#39;, which a browser turns back into the original address.
    EXPECT_TRUE(contains(html, "src=\"https://cdn.example.org/a.png?x=1&amp;y=&#39;2&#39;\"")) << html;
}

TEST(HtmlEscaping, SnippetMarkersBecomeStyledSpansAroundEscapedText) {
    struct Case {
        std::string snippet, expected;
    };
    // Only the b markers have meaning. Other tags inside or outside them are escaped as text, a
    // marker left open is closed at the end so that the spans balance, and a closing marker
    // without an opening one is dropped.
    const Case cases[] = {
        {"你好<b>世界</b>", "你好<span class=\"hl\">世界</span>"},
        {"<b>a<i>b</i></b>c", "<span class=\"hl\">a&lt;i&gt;b&lt;/i&gt;</span>c"},
        {"x <b><script>y</script></b>", "x <span class=\"hl\">&lt;script&gt;y&lt;/script&gt;</span>"},
        {"no markers & <em>", "no markers &amp; &lt;em&gt;"},
        {"<b>unclosed", "<span class=\"hl\">unclosed</span>"},
        {"</b>stray", "stray"},
    };
    for (auto& c : cases) {
        auto html = renderHtml([&] { return SnippetText(c.snippet); });
        // The '>' before and the closing span after pin the expected text to the whole content of
        // the element, so leftovers at either end would fail the check.
        EXPECT_TRUE(contains(html, ">" + c.expected + "</span>")) << c.snippet << "\n" << html;
    }
}

TEST(HtmlEscaping, SpecialBytesAreEscapedOrDroppedWhereverTheyStand) {
    // Long texts are scanned in blocks: a special byte first, last, across a block's end or
    // after a full block must be found like one in a short text.
    const std::string block = "abcdefghijklmnop";
    struct Case {
        std::string text, escaped;
    };
    // The block is 16 bytes long. Fifteen letters and '&' put the special byte at index 15, the
    // last of the first 16, and the quote at index 31; a full block followed by \x02 puts it at
    // index 16, the first byte after. Strings with control bytes give their length where they are
    // built. In the first case the escape byte goes but the printable "[31m" behind it stays.
    const Case cases[] = {
        {std::string("a\x01\x1b[31mb\x7f\tc\nd", 13), "a[31mb\tc\nd"},
        {block + block, block + block},
        {"<" + block, "&lt;" + block},
        {block + ">", block + "&gt;"},
        {block.substr(0, 15) + "&" + block.substr(0, 15) + "'", block.substr(0, 15) + "&amp;" + block.substr(0, 15) + "&#39;"},
        {block + std::string("\x02", 1) + block + "\"", block + block + "&quot;"},
        {std::string("x\x7f", 2) + block, "x" + block},
        {"tabs\tand\nline\r\nbreaks stay in a long text", "tabs\tand\nline\r\nbreaks stay in a long text"},
        {"会话 12 — 最后一条消息 <84> & \"more\"", "会话 12 — 最后一条消息 &lt;84&gt; &amp; &quot;more&quot;"},
    };
    for (auto& c : cases) EXPECT_EQ(escapeHtml(c.text), c.escaped) << c.text;
}

TEST(HtmlEscaping, EveryLengthAndPositionMatchesByteByByteEscaping) {
    // Short texts and the tails of long ones are checked with overlapping loads: one special
    // byte (or a tab, which stays) at any position of any length must come out as it would
    // byte by byte, with a multi-byte character or a second special byte beside it.
    auto reference = [](std::string_view text) {
        // Deliberately plain: one byte at a time, with no blocks, so it can serve as the measure
        // for escapeHtml.
        std::string out;
        // The byte is read as unsigned. With a signed char the bytes of a multi-byte character
        // would be negative, fall below 0x20 and be dropped.
        for (unsigned char c : text) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // The break leaves the switch without appending, so control bytes and 0x7f vanish,
                // while tab, line feed and carriage return are kept.
                if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) break;
                out += static_cast<char>(c);
            }
        }
        return out;
    };
    // A three-byte character sits at indexes 10 to 12, and the string is longer than the 40 bytes
    // that the longest case takes from it.
    const std::string plain = "abcdefghij\xE4\xBC\x9Ajklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    const char specials[] = {'&', '<', '>', '"', '\'', '\x01', '\x1f', '\x7f', '\t', '\0'};
    // Lengths 1 to 40 give 820 positions, and ten special bytes at each make 8200 texts, each
    // checked with one special byte and then with a second. Length 0 has no position, so the empty
    // text is not tried here.
    for (std::size_t len = 0; len <= 40; ++len)
        for (std::size_t at = 0; at < len; ++at)
            for (char c : specials) {
                std::string text = plain.substr(0, len);
                // Overwriting index 10, 11 or 12 breaks the multi-byte character. Its remaining
                // bytes must pass through untouched, as they do in the reference.
                text[at] = c;
                EXPECT_EQ(escapeHtml(text), reference(text)) << "length " << len << ", byte " << at;
                // The second special byte goes to the mirrored position: with length 20 and
                // position 3 it lands at 16. In the exact middle of an odd length it replaces the
                // first one, which leaves a single '<'.
                text[len - 1 - at] = '<';
                EXPECT_EQ(escapeHtml(text), reference(text)) << "length " << len << ", bytes " << at << " and " << len - 1 - at;
            }
}

TEST(JsonStrings, EveryByteReadsBackAsWrittenWhereverItStands) {
    // Each character a page message carries, alone, first, last and between multi-byte text,
    // after what the message already holds: the page's parser reads back the text given (a text
    // that is not UTF-8 as its lenient decoding).
    std::vector<std::string> texts;
    // Starts at 1 because the byte 0 needs a string with an explicit length, which is added after
    // the loop. Quotes, backslashes and control characters all fall in this range.
    for (int c = 1; c < 0x80; ++c) {
        const std::string ch(1, static_cast<char>(c));
        texts.push_back(ch);
        texts.push_back(ch + "<div data-k=\"k1\">会话</div>");
        texts.push_back("<span class=\"bt\">免打扰</span>" + ch);
        texts.push_back("会" + ch + ch + "话");
    }
    // The length of 10 keeps the part after the zero byte; without it the string would end at
    // "nul".
    texts.push_back(std::string("nul\0inside", 10));
    texts.push_back("");
    // Ends two bytes into a three-byte character. JSON has to be valid UTF-8, so this text cannot
    // come back byte for byte, and the comparison below is with its lenient decoding.
    texts.push_back("cut \xE4\xBC");
    for (const auto& text : texts) {
        // The output already holds the start of an object, so appendJsonString has to append and
        // to bring its own quotes; replacing the contents or leaving out the quotes would break
        // the parse.
        std::string out = "{\"html\":";
        appendJsonString(out, text);
        out += '}';
        // With exceptions turned off the parser returns a discarded value for bad JSON, so the
        // next line can fail with the offending message printed.
        const auto parsed = nlohmann::json::parse(out, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << out;
        EXPECT_EQ(parsed["html"].get<std::string>(), decodeUtf8Lenient(text)) << out;
    }
}

TEST(HtmlEscaping, ModifierArgumentsInStylesAndClassesRenderInert) {
    // Begins with a digit so that it resembles a number, then tries to close the style or class
    // attribute. The string below is how it must appear once escaped.
    const std::string hostile = "1\"><img src=x onerror=alert(1)>&'";
    const std::string shown = "1&quot;&gt;&lt;img src=x onerror=alert(1)&gt;&amp;&#39;";
    // Attaches a modifier from raw string arguments. The typed modifiers take numbers, so this is
    // how text gets to where a length or a name belongs.
    auto on = [](View v, ModKind k, ModArgs args) { return v.mod(Mod(k, std::move(args))); };
    struct Case {
        const char* name;
        std::function<View()> make;
        std::string expected;
    };
    // Arguments that are copied must show up escaped, in CSS order: insets are written top,
    // trailing, bottom, leading, so 2, 3 and 4 come out as 4px 3px 2px. Arguments matched against
    // known words fall back instead: the font weight to 400, the stack alignment to center. An
    // unlimited height becomes the class gy and adds no style.
    const std::vector<Case> table = {
        {"padding insets",
         [&] { return on(Text("a"), ModKind::padding, {{"edges", "insets"}, {"top", hostile}, {"leading", "2"}, {"bottom", "3"}, {"trailing", "4"}}); },
         "style=\"padding:" + shown + "px 4px 3px 2px;\""},
        {"short arguments", // short values are checked byte by byte before they are copied
         [&] { return on(Text("a"), ModKind::padding, {{"edges", "insets"}, {"top", "\"><b"}, {"leading", "'&"}, {"bottom", "\x01<"}, {"trailing", "1>\x7f"}}); },
         "style=\"padding:&quot;&gt;&lt;bpx 1&gt;px &lt;px &#39;&amp;px;\""},
        {"padding edge", [&] { return on(Text("a"), ModKind::padding, {{"edges", "horizontal"}, {"length", hostile}}); },
         "style=\"padding:0 " + shown + "px;\""},
        {"frame", [&] { return on(Text("a"), ModKind::frame, {{"width", hostile}, {"maxHeight", "inf"}}); },
         "class=\"t tn gy\" style=\"width:" + shown + "px;\""},
        {"font", [&] { return on(Text("a"), ModKind::font, {{"size", hostile}, {"weight", hostile}}); },
         "style=\"font-size:" + shown + "px;font-weight:400;\""},
        {"stack spacing", [&] { return on(VStack({Text("a")}), ModKind::stack, {{"spacing", hostile}, {"alignment", hostile}}); },
         "style=\"gap:" + shown + "px;align-items:center;\""},
        {"line limit", [&] { return on(Text("a"), ModKind::lineLimit, {{"max", hostile}}); },
         "-webkit-line-clamp:" + shown + ";"},
        {"transforms", [&] { return on(on(Text("a"), ModKind::offset, {{"x", hostile}, {"y", "2"}}), ModKind::scaleEffect, {{"value", hostile}}); },
         "transform:scale(" + shown + ") translate(" + shown + "px,2px);"},
        {"clip shape", [&] { return on(Text("a"), ModKind::clipShape, {{"type", "4"}, {"radius", hostile}, {"tl", "1"}}); },
         "border-radius:" + shown + "px 0 0 0;overflow:hidden;"},
        {"button style", [&] { return on(Button("b", [] {}), ModKind::buttonStyle, {{"style", hostile}}); },
         "class=\"btn btn-" + shown + "\""},
        {"overlay alignment", [&] { return Text("a").mod(Mod(ModKind::overlay, {{"alignment", hostile}}, {}, Text("o").node())); },
         "<div class=\"ovl al-" + shown + "\">"},
    };
    // Shorter than the list in the first test, as these views have no labels, identifiers or form
    // fields. A name outside it means an argument ended its attribute early.
    const std::set<std::string> ours = {"id", "data-k", "class", "style", "type", "data-a"};
    for (const auto& c : table) {
        const auto html = renderHtml(c.make);
        EXPECT_TRUE(contains(html, c.expected)) << c.name << ": no " << c.expected << " in\n" << html;
        EXPECT_FALSE(contains(html, "<img")) << c.name;
        for (auto& name : attributeNames(html)) EXPECT_TRUE(ours.count(name)) << c.name << ": attribute from data: " << name;
    }
}

// A list whose rows are identified by the number in each pair, not by position or text. Changing a
// text therefore keeps the row's identity, and moving a pair moves the row with it.
struct ListScreen : Component {
    State<std::vector<std::pair<int, std::string>>> rows;
    explicit ListScreen(int n) {
        std::vector<std::pair<int, std::string>> v;
        for (int i = 0; i < n; ++i) v.emplace_back(i, "row " + std::to_string(i));
        rows = v;
    }
    View body() override {
        // Each row holds three elements, but only the text depends on the data, so a changed row
        // should cost one written element and not three.
        return ScrollView({VStack({ForEach(*rows, [](const auto& r) { return r.first; },
                                           [](const auto& r) { return HStack({Text(r.second), Spacer(), SystemImage("chevron.right")}); })})});
    }
};

// The patches each render of a host produces, as the web host would send them.
struct PatchRecorder {
    // One renderer serves all renders of the host, unlike renderHtml, which makes a new one for
    // each call.
    HtmlRenderer renderer;
    std::vector<std::vector<HtmlPatch>> renders;
    std::size_t written = 0;
    explicit PatchRecorder(Host& host) {
        // The observer keeps this and a reference to the host, so the recorder must not be copied
        // or moved and has to exist as long as the host may still render.
        host.setRenderObserver([this, &host] {
            renders.push_back(renderer.patches(host));
            // Read straight after patches, so the number belongs to the render just recorded and
            // replaces the one before.
            written = renderer.elementsWritten();
        });
    }
    // Needs at least one recorded render, since back() on an empty vector is undefined. Tests
    // assert the size of renders before the first use.
    const std::vector<HtmlPatch>& last() const { return renders.back(); }
};

TEST(HtmlPatches, OneChangedRowIsOnePatchNotAPageRebuild) {
    auto screen = std::make_shared<ListScreen>(1000);
    TestHost t(screen);
    PatchRecorder rec(t.host());
    // The page before any change, written by a separate renderer so that the recorder's own is
    // left alone; it is the yardstick for the size of a patch.
    const auto full = HtmlRenderer().page(t.host());

    screen->rows.modify([](auto& v) { v[500].second = "changed <row>"; });
    t.settle();
    // Exactly one, because the host had drawn its first page before the recorder was attached.
    ASSERT_EQ(rec.renders.size(), 1u);
    ASSERT_EQ(rec.last().size(), 1u);
    auto& p = rec.last()[0];
    EXPECT_EQ(p.op, HtmlPatch::Op::replace);
    EXPECT_TRUE(contains(p.html, "changed &lt;row&gt;"));
    EXPECT_EQ(rec.written, 1u) << "only the changed text is written";
    // The patch has to be smaller than one hundredth of the page of 1000 rows.
    EXPECT_LT(p.html.size() * 100, full.size()) << "the patch must be a small part of the page";

    // Removing a row names it; inserting one sends just that row and where it goes.
    screen->rows.modify([](auto& v) { v.erase(v.begin() + 10); });
    t.settle();
    ASSERT_EQ(rec.last().size(), 1u);
    EXPECT_EQ(rec.last()[0].op, HtmlPatch::Op::edit);
    EXPECT_EQ(rec.last()[0].removed.size(), 1u);
    EXPECT_TRUE(rec.last()[0].inserted.empty());

    // The parent of the text is its row. The key is taken before the insertion, since this row is
    // the one the new row must be placed in front of.
    const std::string firstKey = t.get(Query::byText("row 0")).parent->key().str();
    // The number 5000 lies outside the 0 to 999 already in use, so the list sees a new row and not
    // an old one that moved.
    screen->rows.modify([](auto& v) { v.insert(v.begin(), {5000, "new"}); });
    t.settle();
    ASSERT_EQ(rec.last().size(), 1u);
    ASSERT_EQ(rec.last()[0].inserted.size(), 1u);
    EXPECT_EQ(rec.last()[0].inserted[0].before, firstKey);
    EXPECT_TRUE(contains(rec.last()[0].inserted[0].html, ">new<"));
    EXPECT_LT(HtmlRenderer::patchesToJson(rec.last()).size(), 1000u);

    // Rows that trade places: the new order, and nothing written again.
    screen->rows.modify([](auto& v) { std::swap(v[1], v[2]); });
    // After the insertion the list starts 5000, 0, 1, so the rows that trade places are "row 0"
    // and "row 1".
    t.settle();
    ASSERT_EQ(rec.last().size(), 1u);
    EXPECT_EQ(rec.last()[0].op, HtmlPatch::Op::children);
    // A children patch lists the whole order and not only the two rows that moved. One row was
    // removed and one added, which brings the count back to 1000.
    EXPECT_EQ(rec.last()[0].order.size(), 1000u);
    EXPECT_TRUE(rec.last()[0].added.empty());
    EXPECT_EQ(rec.written, 0u);
    EXPECT_TRUE(contains(HtmlRenderer::patchesToJson(rec.last()), "\"op\":\"children\""));

    // A redraw without a change sends nothing.
    t.host().update();
    // The observer still ran for this update and recorded an empty list. Had it not run, last()
    // would still return the swap and the check would fail.
    EXPECT_TRUE(rec.last().empty());
}

// Rows that came or went in one place are named alone, wherever the place is; rows that came and
// went in several places are still sent right. Each time the page the patches leave is the page
// written whole.
TEST(HtmlPatches, RowsComeAndGoneAreNamedAloneWhereverTheyStand) {
    using Rows = std::vector<std::pair<int, std::string>>;
    struct Case {
        std::string name;
        std::function<void(Rows&)> change;
        std::size_t removed, inserted;  // in one edit of the list; none: another way
        bool oneEdit;
    };
    // The lists start with rows 0 to 7, and new rows count from 900 so that they cannot match an
    // old one. The two cases marked false are judged only by the page they leave, so their counts
    // are not compared.
    const std::vector<Case> cases{
        {"one at the end", [](Rows& v) { v.emplace_back(900, "new"); }, 0, 1, true},
        {"one at the start", [](Rows& v) { v.insert(v.begin(), {900, "new"}); }, 0, 1, true},
        {"two in the middle", [](Rows& v) { v.insert(v.begin() + 3, {{900, "a"}, {901, "b"}}); }, 0, 2, true},
        {"the last gone", [](Rows& v) { v.pop_back(); }, 1, 0, true},
        {"the first two gone", [](Rows& v) { v.erase(v.begin(), v.begin() + 2); }, 2, 0, true},
        {"three in the middle gone", [](Rows& v) { v.erase(v.begin() + 2, v.begin() + 5); }, 3, 0, true},
        {"one gone, one come elsewhere",
         [](Rows& v) {
             // From 0 to 7, the erase leaves 0, 2, 3, 4, 5, 6, 7 and the insert at index 6 puts
             // the new row before 7. The two places differ, yet one edit can carry both, as it
             // names removed and inserted rows separately.
             v.erase(v.begin() + 1);
             v.insert(v.begin() + 6, {900, "new"});
         },
         1, 1, true},
        {"one come and the row beside it changed",
         [](Rows& v) {
             // The new row takes index 4, so v[5] is the old row 4. It keeps its number and
             // changes its text, which an edit of the list alone cannot express.
             v.insert(v.begin() + 4, {900, "new"});
             v[5].second = "changed";
         },
         0, 1, false},
        {"all but the last gone", [](Rows& v) { v.erase(v.begin(), v.end() - 1); }, 7, 0, true},
        {"all gone", [](Rows& v) { v.clear(); }, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<ListScreen>(8);
        TestHost t(screen);
        PatchRecorder rec(t.host());
        // The model starts from the page before the change, because the patches describe the way
        // from that page to the next one.
        ui::testing::PageModel page(HtmlRenderer().page(t.host()));
        screen->rows.modify(c.change);
        t.settle();
        ASSERT_EQ(rec.renders.size(), 1u);
        page.apply(rec.last());
        // The decisive check for each case: the patched page must equal a page written whole by a
        // renderer that knows nothing of the change. Counting operations alone would miss a row
        // put in the wrong place.
        EXPECT_EQ(page.html(), HtmlRenderer().page(t.host()));
        if (!c.oneEdit) continue;
        ASSERT_EQ(rec.last().size(), 1u);
        const auto& op = rec.last()[0];
        EXPECT_EQ(op.op, HtmlPatch::Op::edit);
        EXPECT_EQ(op.removed.size(), c.removed);
        EXPECT_EQ(op.inserted.size(), c.inserted);
    }
}

TEST(HtmlGestures, ALongPressShorterThanThePagesUsualHoldNamesItsMilliseconds) {
    // A hold of 0.2 seconds is written as 200 milliseconds, and 0.05 is raised to 100 instead of
    // becoming 50. Holds of 0.5 and 1 second carry only "1", which leaves the timing to the page.
    const std::pair<double, std::string> cases[] = {{0.2, "data-long=\"200\""}, {0.05, "data-long=\"100\""},
                                                    {0.5, "data-long=\"1\""}, {1.0, "data-long=\"1\""}};
    for (const auto& [seconds, attribute] : cases) {
        auto html = renderHtml([s = seconds] { return Text("hold").onLongPressGesture([] {}, s); });
        EXPECT_TRUE(contains(html, attribute)) << seconds << ": " << html;
    }
}

TEST(HtmlPresentation, SheetsAndAlertsRenderAsLayersWithTheirControls) {
    // Both states start out true, so the first render already presents the sheet and the alert and
    // no tap is needed.
    struct S : Component {
        State<bool> sheet{true};
        State<bool> alert{true};
        View body() override {
            return Text("base")
                .sheet(sheet.binding(), [] { return Text("in sheet"); })
                .alert("标题", alert.binding(), {Button("删除", [] {}, ButtonRole::destructive)}, "消息");
        }
    };
    TestHost t(std::make_shared<S>());
    auto html = HtmlRenderer::toHtml(HtmlRenderer().render(t.host()));
    EXPECT_TRUE(contains(html, "data-layer=\"sheet\"")) << html;
    // The sheet has to offer a dismiss action, since the page has no other sign in this markup of
    // how to report that it was closed.
    EXPECT_TRUE(contains(html, "data-a=\"dismiss\""));
    // The grabber's tooltip speaks the app's language.
    EXPECT_TRUE(contains(html, "class=\"grabber\" data-a=\"dismiss\" title=\"关闭\"")) << html;
    EXPECT_TRUE(contains(html, "in sheet"));
    EXPECT_TRUE(contains(html, "data-layer=\"alert\""));
    EXPECT_TRUE(contains(html, "alert-btn destructive"));
    EXPECT_TRUE(contains(html, ">消息<"));
}

TEST(HtmlPresentation, ACoverMarkedSoTakesTheWholeWindow) {
    struct S : Component {
        // A plain member and not a State, so setting it asks for no redraw. The test therefore
        // sets it before the host is built.
        bool wide = false;
        State<bool> cover{true};
        View body() override {
            // Copied into a local so that the content closure holds the value itself and does not
            // depend on this component.
            const bool w = wide;
            return Text("base").fullScreenCover(cover.binding(), [w] {
                View content = VStack({Text("picture")});
                return w ? content.mod(Mod(kCoversWindowMarker)) : content;
            });
        }
    };
    for (bool wide : {false, true}) {
        auto screen = std::make_shared<S>();
        screen->wide = wide;
        TestHost t(screen);
        auto html = HtmlRenderer::toHtml(HtmlRenderer().render(t.host()));
        EXPECT_TRUE(contains(html, "picture")) << html;
        // The closing quote is part of both searches. Without it "layer cover" would also match
        // the window form, and the two checks could not exclude each other.
        EXPECT_EQ(contains(html, "class=\"layer cover window\""), wide) << html;
        EXPECT_EQ(contains(html, "class=\"layer cover\""), !wide) << html;
    }
}

// Menu items, context menu items and swipe actions wait out of sight, yet each shows its whole
// label (symbol and title) when the page opens it.
TEST(HtmlPresentation, MenuAndRowItemsShowTheirLabels) {
    // One page holds the three places where items wait: a menu, a context menu and swipe actions.
    // Two menu items build their label differently, one with Label and one with a row of symbol
    // and text, and both must come out complete.
    const auto html = renderHtml([] {
        return VStack({Menu(SystemImage("plus"), {Button(Label("发起多人聊天", "person.2.wave.2"), [] {}),
                                                  Button(HStack({SystemImage("qrcode.viewfinder"), Text("扫一扫")}), [] {})})
                           .accessibilityLabel("新建"),
                       Text("row")
                           .contextMenu({Button(Label("回复", "arrowshape.turn.up.left"), [] {})})
                           .swipeActions(Edge::trailing, true, {Button(Label("删除", "trash"), [] {}, ButtonRole::destructive)})});
    });
    // The angle brackets around the words make sure they are found as an element's text and not
    // merely inside an attribute such as aria-label.
    for (const char* label : {">发起多人聊天<", "data-symbol=\"person.2.wave.2\"", ">扫一扫<", "data-symbol=\"qrcode.viewfinder\"",
                              ">回复<", ">删除<", "data-symbol=\"trash\""})
        EXPECT_TRUE(contains(html, label)) << label << " missing in\n" << html;
    EXPECT_TRUE(contains(html, "<summary aria-label=\"新建\">")) << "the summary is what a person operates: " << html;
}

// What a screen reader names a control by: a tab by its title (its glyph is a picture); a
// password field belongs to the page's form (a browser expects one) and stays out of the
// browser's password store.
TEST(HtmlPresentation, ControlsAreNamedByTheirWordsAndSecretsStayTheApps) {
    std::string secret;
    int tab = 0;
    const auto html = renderHtml([&] {
        // The binding reads and writes the local tab, which works because renderHtml drops the
        // host before this function returns.
        return TabView(Binding<int>([&] { return tab; }, [&](int t) { tab = t; }),
                       std::vector<std::pair<int, Tab>>{{0, Tab{.title = "消息", .symbol = "message", .content = Text("list")}},
                                                        {1, Tab{.title = "我的", .symbol = "person", .content = Text("me")}}});
    });
    // The binding returns 0, so the selected tab is the first. The search for its symbol begins
    // here, which keeps anything written earlier on the page from satisfying it.
    const auto tabs = html.find("class=\"tab on\"");
    ASSERT_NE(tabs, std::string::npos) << html;
    EXPECT_TRUE(contains(html.substr(tabs), "<span class=\"sym\" aria-hidden=\"true\">")) << html;
    const auto field = renderHtml([&] { return SecureField("密码", Binding<std::string>([&] { return secret; }, [&](std::string v) { secret = v; })); });
    // The three attributes are matched as one string, so their order counts as well. A change in
    // how the renderer orders them would fail here even if each were still present.
    EXPECT_TRUE(contains(field, "type=\"password\" form=\"zf\" autocomplete=\"off\"")) << field;
}

// A platform piece is named for the page's own scripts, never as text a person reads; the name
// is escaped like any attribute.
TEST(HtmlPresentation, APlatformPiecesNameIsNoText) {
    // The second name holds a quote and a tag to test the attribute's escaping. The closing tag
    // directly after the start tag in both expected strings shows that the element has no content.
    const auto html = renderHtml([] {
        return VStack({PlatformPieceView("map", {{"latitude", "31.2"}}, {}, {}).accessibilityIdentifier("LocationMap"),
                       PlatformPieceView("cam\"<b>", {}, {}, {})});
    });
    EXPECT_TRUE(contains(html, "class=\"piece\" data-piece=\"map\" data-testid=\"LocationMap\"></div>")) << html;
    EXPECT_TRUE(contains(html, "data-piece=\"cam&quot;&lt;b&gt;\"></div>")) << html;
    EXPECT_FALSE(contains(html, ">map<")) << html;
}

// A drop-down picker is a form row: its title a person reads beside the drop-down, which carries
// the name and the disabled state and shows the chosen option.
TEST(HtmlPresentation, ADropDownPickerShowsItsTitleBesideItsChoices) {
    // Shared ownership lets the getter and the setter work on one number however often the binding
    // is copied into the views.
    auto chosen = std::make_shared<int>(2);
    const Binding<int> binding([chosen] { return *chosen; }, [chosen](int v) { *chosen = v; });
    const auto html = renderHtml([binding] {
        return VStack({Picker<int>("原因", binding, {{1, "骚扰"}, {2, "欺诈"}}), Picker<int>("范围", binding, {{2, "全部"}}).disabled()});
    });
    // The binding holds 2, so the second option is selected. Each option's value is its title, not
    // the number behind it, and the title also names the drop-down for screen readers.
    EXPECT_TRUE(contains(html, "<span class=\"tgl\">原因</span><select data-a=\"choose\" aria-label=\"原因\">"
                               "<option value=\"骚扰\">骚扰</option><option value=\"欺诈\" selected>欺诈</option></select></label>"))
        << html;
    EXPECT_TRUE(contains(html, "<select data-a=\"choose\" aria-label=\"范围\" disabled>")) << html;
}

// A switch held disabled cannot be flipped on the page either.
TEST(HtmlPresentation, ADisabledToggleIsDisabledOnThePage) {
    // The getter returns true whatever is set, so both switches are drawn checked and differ only
    // in being disabled.
    const Binding<bool> on([] { return true; }, [](bool) {});
    const auto html = renderHtml([on] { return VStack({Toggle("免打扰", on), Toggle("置顶", on).disabled()}); });
    // The '>' directly after checked matters: it shows that the first switch has no disabled
    // attribute, which a shorter search would let through.
    EXPECT_TRUE(contains(html, "<span class=\"tgl\">免打扰</span><input type=\"checkbox\" role=\"switch\" data-a=\"toggle\" checked>")) << html;
    EXPECT_TRUE(contains(html, "<span class=\"tgl\">置顶</span><input type=\"checkbox\" role=\"switch\" data-a=\"toggle\" checked disabled>")) << html;
}

// A sheet's title bar carries its toolbar items: cancel at the start, confirm at the end, each
// a button of its own with its label and its disabled state; a level with items but no title
// still draws its bar.
TEST(HtmlPresentation, ToolbarItemsDrawInTheNavigationBar) {
    auto html = renderHtml([] {
        return NavigationStack(List({Text("row")})
                                   .navigationTitle("发起多人聊天")
                                   .toolbarItem("cancellationAction", Button("取消", [] {}).accessibilityIdentifier("Cancel"))
                                   .toolbarItem("confirmationAction", Button("创建", [] {}).disabled().accessibilityIdentifier("Create")));
    });
    const auto bar = html.find("class=\"navbar\"");
    ASSERT_NE(bar, std::string::npos) << html;
    // The first position of each piece in the markup stands for its place in the bar, so comparing
    // positions checks the reading order from start to end.
    const auto cancel = html.find("data-testid=\"Cancel\""), title = html.find("发起多人聊天"), create = html.find("data-testid=\"Create\"");
    ASSERT_NE(cancel, std::string::npos) << html;
    ASSERT_NE(create, std::string::npos) << html;
    EXPECT_LT(bar, cancel);
    EXPECT_LT(cancel, title);
    EXPECT_LT(title, create);
    EXPECT_LT(create, html.find(">row<")) << "the items sit in the bar, above the level";
    // The search is cut from the identifier to the end of that same tag, so a disabled attribute
    // on another element cannot pass for this button's.
    EXPECT_TRUE(contains(html.substr(create, html.find('>', create) - create), " disabled")) << html;

    html = renderHtml([] { return NavigationStack(Text("body").toolbarItem("confirmationAction", Button("完成", [] {}))); });
    EXPECT_TRUE(contains(html, "class=\"navbar\"")) << html;
    EXPECT_TRUE(contains(html, ">完成<")) << html;
}

// The catalogue itself: sorted for its lookup, nothing to escape, each glyph the icon font's own.
// (Whether it holds every name the app asks for: SymbolNamesTests.)
TEST(Symbols, CatalogueIsSortedAndEachGlyphIsTheFontsOwn) {
    // An unknown name gives no entry when looked up directly, but a visible square when a glyph is
    // asked for, so drawing code has something to show.
    EXPECT_EQ(findSymbol("no.such.symbol"), nullptr);
    EXPECT_EQ(symbolGlyph("no.such.symbol"), "\u25A1");
    auto all = symbolCatalogue();
    // Strictly less, so two entries with the same name fail as well as two in the wrong order.
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].name, all[i].name) << "lookup needs sorted names";
    for (auto& e : all) {
        // An entry that escaping would change could not be written raw, so glyphs and names must
        // equal their own escaped form.
        EXPECT_EQ(escapeHtml(e.glyph), e.glyph) << e.name << ": glyphs are written as they are";
        EXPECT_EQ(escapeHtml(e.name), e.name) << "the catalogue's names are written as they are";
    }
    EXPECT_EQ(escapeHtml(symbolGlyph("no.such.symbol")), symbolGlyph("no.such.symbol"));
    // Every glyph is the code point the icon font gives the icon it names.
    const std::string iconList = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";
    std::ifstream icons(iconList);
    // Without the font's list there is nothing to compare with, so the test stops here and does
    // not pass on an empty map.
    ASSERT_TRUE(icons) << iconList << " (scripts/install-deps installs the icon font)";
    std::map<std::string, char32_t> codepoints;
    for (std::string line; std::getline(icons, line);) {
        // A line such as "bell": e7f4, gives the name between the first quote and the closing one
        // and the hexadecimal number three characters after that; stoul stops at the comma. Lines
        // without this shape are skipped.
        auto q = line.find('"'), e = line.find("\": ");
        if (q == std::string::npos || e == std::string::npos) continue;
        codepoints[line.substr(q + 1, e - q - 1)] = static_cast<char32_t>(std::stoul(line.substr(e + 3), nullptr, 16));
    }
    // If the list changed its format, the loop would skip its lines quietly. This catches that
    // before the lookups report each icon as absent.
    ASSERT_GT(codepoints.size(), 1000u);
    for (auto& e : all) {
        auto it = codepoints.find(std::string(e.icon));
        ASSERT_NE(it, codepoints.end()) << e.name << ": the font has no icon " << e.icon;
        // Three bytes is the UTF-8 length for code points from U+0800 to U+FFFF, and the decoding
        // below reads exactly that many.
        ASSERT_EQ(e.glyph.size(), 3u) << e.name;
        // The cast to unsigned char comes first, since a negative char would spread its sign over
        // the upper bits of the result.
        const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(e.glyph[i])); };
        // Takes 4 bits from the first byte and 6 from each of the others. For EE 9F B4 that is
        // 0xE000 + 0x7C0 + 0x34 = 0xE7F4.
        EXPECT_EQ((b(0) & 0x0f) << 12 | (b(1) & 0x3f) << 6 | (b(2) & 0x3f), it->second) << e.name;
    }
    // A symbol renders as its glyph with its name, escaped.
    auto html = renderHtml([] { return SystemImage("bell.slash"); });
    EXPECT_TRUE(contains(html, "data-symbol=\"bell.slash\"")) << html;
    // A name the catalogue does not know is the app's text: escaped, drawn as the square.
    html = renderHtml([] { return SystemImage("x\"><b>&"); });
    EXPECT_TRUE(contains(html, "data-symbol=\"x&quot;&gt;&lt;b&gt;&amp;\" aria-hidden=\"true\">\u25A1</span>")) << html;
    EXPECT_TRUE(contains(html, "class=\"sym missing\"")) << html;
    // A button given a symbol by name goes through the same fallback as a symbol standing alone.
    html = renderHtml([] { return Button("新建", "no.such.symbol", [] {}); });
    EXPECT_TRUE(contains(html, "class=\"sym missing\"")) << html;
}

// A name the catalogue lacks is said in the log, once however often it is drawn.
TEST(Symbols, AMissingNameIsLoggedOnce) {
    std::vector<std::string> lines;
    // The sink writes to a local vector by reference, so it has to be taken out again before this
    // function ends; later log lines would otherwise reach a vector that is gone.
    setLogSink([&](const std::string& line) { lines.push_back(line); });
    // Each pass makes a new host and a new renderer, so the memory of what was already reported
    // has to outlast both. The name is one that no other test here draws, as an earlier report
    // would leave this test without its line. The known symbol beside it must add nothing.
    for (int i = 0; i < 3; ++i) renderHtml([] { return HStack({SystemImage("no.such.symbol.logged"), SystemImage("bell")}); });
    setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[UI] no symbol \"no.such.symbol.logged\" in the catalogue"), std::string::npos) << lines[0];
}

} // namespace

namespace {

// What the page needs to lay a view out where the view layer puts it.
// Elements whose modifiers match share the styles the first of them worked out. Any difference
// in kind, argument, colour or a styling flag must still write that element's own, exactly as
// a writer that had seen nothing before would.
TEST(HtmlLayout, ElementsShareStylesOnlyWithElementsStyledTheSame) {
    const EdgeInsets row{5, 14, 5, 14};
    const Color red(1, 0, 0), blue(0, 0, 1);
    // Neighbours are chosen to be alike in all but one respect: one inset, one flag, the spacing,
    // a colour channel, a colour's name or an overlay's corner. Exact repeats are mixed in, such
    // as a, b and r, so that styles really are shared, and x returns to the red of i after other
    // colours have come between.
    std::vector<std::function<View()>> parts = {
        [&] { return Text("a").padding(row); },
        [&] { return Text("b").padding(row); },
        [&] { return Text("c").padding(EdgeInsets{5, 14, 5, 15}); },
        [&] { return Text("d").padding(row).hidden(); },
        [&] { return Text("e").padding(row).allowsHitTesting(false); },
        [&] { return HStack({Text("f")}).padding(row); },
        [&] { return VStack(StackOptions{.spacing = 4}, {Text("g")}).padding(row); },
        [&] { return VStack(StackOptions{.spacing = 8}, {Text("h")}).padding(row); },
        [&] { return Text("i").foregroundColor(red); },
        [&] { return Text("j").foregroundColor(blue); },
        [&] { return Text("k").padding(8).background(red).padding(4); },
        [&] { return Text("l").padding(8).background(red).padding(4); },
        [&] { return Text("m").padding(8).background(blue).padding(4); },
        [&] { return Text("n").overlay(Text("o"), Alignment::topLeading).padding(row); },
        [&] { return Text("p").overlay(Text("q"), Alignment::bottomTrailing).padding(row); },
        [&] { return Text("r").padding(row); },
        // Differences deep in a long argument list, in one channel of a colour, in a colour's name.
        [&] { return Text("s").padding(EdgeInsets{5, 15, 5, 14}); },
        [&] { return Text("t").padding(EdgeInsets{6, 14, 5, 14}); },
        [&] { return Text("u").foregroundColor(Color(1, 0, 0, 0.5)); },
        [&] { return Text("v").foregroundColor(Color::named("accent", red)); },
        [&] { return Text("w").foregroundColor(Color::named("label", red)); },
        [&] { return Text("x").foregroundColor(red); },
    };
    TestHost t(std::make_shared<Screen>([&] {
        Children all;
        for (auto& make : parts) all.push_back(make());
        return VStack(StackOptions{.spacing = 0}, all);
    }));
    const Node& stack = *t.host().tree()->children[0];
    // Children and parts have to match one to one, or the comparison of the two outputs would not
    // cover each part.
    ASSERT_EQ(stack.children.size(), parts.size());
    std::string whole, alone;
    // One writer goes through the whole stack, so later children can reuse what earlier ones
    // worked out. The other string is put together from writers that have seen nothing and so must
    // work out each style anew.
    HtmlRenderer().writeNode(stack, whole);
    for (auto& child : stack.children) HtmlRenderer().writeNode(*child, alone);  // a fresh writer each
    // The whole is the stack's own start tag, the children and its end tag. Comparing the end
    // leaves out only the start tag, and a style wrongly shared by any child would show as a
    // difference.
    EXPECT_TRUE(whole.ends_with(alone + "</div>")) << whole << "\n\n" << alone;
}

// A colour that adapts takes the value of the scheme in force where it is drawn: the host's,
// or the nearest one a view above sets, in the page, in a patch and in what a view presents.
TEST(HtmlColors, AnAdaptiveColourTakesTheSchemeInForceWhereItIsDrawn) {
    struct S : Component {
        State<int> n{0};
        State<bool> sheet{true};
        View body() override {
            // The first colour is for the light scheme and the second for the dark one, so red
            // stands for light and blue for dark in the expectations.
            const Color tone = Color::adaptive(Color(1, 0, 0), Color(0, 0, 1));
            // The count is part of each text, so raising n changes all four, including the one in
            // the sheet, and each has to appear in the patches.
            const auto text = [this, tone](const std::string& id) { return Text(id + std::to_string(*n)).foregroundColor(tone).accessibilityIdentifier(id); };
            return VStack({text("host"), VStack({text("light")}).colorScheme(ColorScheme::light),
                           VStack({text("dark")}).colorScheme(ColorScheme::dark)})
                .sheet(sheet.binding(), [text] { return text("sheet"); });
        }
    };
    auto screen = std::make_shared<S>();
    // The same component serves both hosts, one after the other, and its count keeps rising. Only
    // the "host" and "sheet" texts change colour between the passes, as the other two have a
    // scheme set nearer to them.
    for (const auto hostScheme : {ColorScheme::dark, ColorScheme::light}) {
        TestHost t(screen, {}, HostConfig{.colorScheme = hostScheme});
        const std::string hostColour = hostScheme == ColorScheme::dark ? "rgba(0,0,255,1.000)" : "rgba(255,0,0,1.000)";
        const std::map<std::string, std::string> expected = {
            {"host", hostColour}, {"light", "rgba(255,0,0,1.000)"}, {"dark", "rgba(0,0,255,1.000)"}, {"sheet", hostColour}};
        // Finds the identifier, goes back to the start of its tag and reads the style value from
        // there up to the semicolon. The colour must stand before the identifier, or the answer is
        // "none"; this keeps the colour of a later element from being taken for this one.
        const auto colourOf = [](const std::string& html, const std::string& id) {
            const auto at = html.find("data-testid=\"" + id + "\"");
            const auto tag = html.rfind('<', at);
            const auto colour = html.find("color:", tag);
            return colour < at ? html.substr(colour + 6, html.find(';', colour) - colour - 6) : std::string("none");
        };
        const auto page = HtmlRenderer().page(t.host());
        // Attached after the full page is written and before n changes, so the last record holds
        // just the patches of that change.
        PatchRecorder rec(t.host());
        screen->n = *screen->n + 1;
        t.settle();
        ASSERT_FALSE(rec.renders.empty());
        std::string patches;
        // Joined into one string, because the texts may arrive in separate patches and the check
        // only asks for each colour, not for how the patches are divided.
        for (auto& p : rec.last()) patches += p.html;
        for (const auto& [id, colour] : expected) {
            EXPECT_EQ(colourOf(page, id), colour) << id << " on the page";
            EXPECT_EQ(colourOf(patches, id), colour) << id << " in a patch";
        }
    }
}

TEST(HtmlLayout, AlignmentsFramesAndTheLayerAViewIsDrawnOn) {
    struct Case {
        const char* name;
        std::function<View()> make;
        // Each piece is searched for after the end of the one before, so the list also states
        // which element comes first.
        std::vector<std::string> expected;  // in this order in the markup
        // Text that must not occur anywhere in the markup; empty when the case has no such demand.
        std::string absent;
    };
    // Alignment names mean different CSS properties in different containers. In a column the
    // vertical part sets justify-content and the horizontal part align-items; in a row the two
    // change places; a text uses text-align and a layer stack align-content. An alignment that
    // names one axis only must leave the other property out, which is what most of the absent
    // strings check.
    const std::vector<Case> table = {
        {"layer stack aligned top trailing",
         [] { return ZStack(StackOptions{.alignment = Alignment::topTrailing}, {Text("a")}); },
         {"place-items:start end;"}, ""},
        {"layer stack aligned bottom leading",
         [] { return ZStack(StackOptions{.alignment = Alignment::bottomLeading}, {Text("a")}); },
         {"place-items:end start;"}, ""},
        {"no largest width: the page decides the axis",
         [] { return Text("wide").frame(FrameSpec{.maxWidth = infinity}); }, {"class=\"t tn gx\""}, "flex-grow"},
        {"no largest height", [] { return Text("tall").frame(FrameSpec{.maxHeight = infinity}); }, {"class=\"t tn gy\""},
         "flex-grow"},
        // A time or a button's word keeps its one line beside a long neighbour; a sentence wraps.
        {"a short text keeps its line", [] { return Text("12分钟前"); }, {"class=\"t tn\""}, ""},
        {"a sentence may wrap", [] { return Text("可以先发起单聊或多人聊天"); }, {"class=\"t\""}, " tn"},
        {"words may wrap", [] { return Text("hello group"); }, {"class=\"t\""}, " tn"},
        // Transforms compose as the modifiers nest: an outer one acts on what the inner ones made.
        {"a move outside a zoom moves by its own points", [] { return Text("a").scaleEffect(2).offset(10, 0); },
         {"transform:translate(10px,0px) scale(2);"}, ""},
        {"a zoom outside a move zooms the move too", [] { return Text("a").offset(10, 0).scaleEffect(2); },
         {"transform:scale(2) translate(10px,0px);"}, ""},
        {"a move outside a turn is not turned", [] { return Text("a").rotationEffect(90).offset(8, 0); },
         {"transform:translate(8px,0px) rotate(90deg);"}, ""},
        {"overlay in a corner", [] { return Text("base").overlay(Text("badge"), Alignment::topTrailing); },
         {">base<div class=\"ovl al-topTrailing\">", "badge"}, ""},
        {"centred overlay names no alignment", [] { return Text("base").overlay(Text("badge")); },
         {"<div class=\"ovl\">"}, "al-"},
        // The background comes after the outer frame: it fills that frame's wrapper, not the text.
        {"background of an outer frame",
         [] { return Text("me").frame(36, 36).frame(76, 96).background(RoundedRectangle(12).fill(Color::black())); },
         {"<div class=\"mod\" style=\"width:76px;height:96px;position:relative;\">", ">me</span><div class=\"bgv\">",
          "</div></div>"},
         ""},
        {"plain text field", [] { return TextField("消息", Binding<std::string>::constant("")).textFieldStyle("plain"); },
         {"class=\"field plain\""}, ""},
        {"bordered text field", [] { return TextField("消息", Binding<std::string>::constant("")).textFieldStyle("roundedBorder"); },
         {"class=\"field\""}, "plain"},
        // Each corner's radius is written beside the others: none may be lost or garbled.
        {"shape rounded at chosen corners", [] { return Shape(ShapeSpec::corners(5, true, false, true, false)); },
         {"style=\"border-radius:5px 0 5px 0;\""}, ""},
        {"clipped to chosen corners", [] { return Text("x").clipShape(ShapeSpec::corners(12, false, true, true, true)); },
         {"style=\"border-radius:0 12px 12px 12px;overflow:hidden;\""}, ""},
        // A shape filled with a gradient runs it the way the gradient was made to run.
        {"gradient fill from the top leading corner",
         [] { return Circle().fill(LinearGradient({Color::black(), Color::whiteColor()}, Alignment::topLeading, Alignment::bottomTrailing)); },
         {"background:linear-gradient(to bottom right,"}, ""},
        {"gradient fill from the leading edge",
         [] { return Circle().fill(LinearGradient({Color::black(), Color::whiteColor()}, Alignment::leading, Alignment::trailing)); },
         {"background:linear-gradient(to right,"}, ""},
        {"gradient fill from the top", [] { return Circle().fill(LinearGradient({Color::black(), Color::whiteColor()}, Alignment::top, Alignment::bottom)); },
         {"background:linear-gradient(to bottom,"}, ""},
        // A frame around a drawn view (a wrapper, a column) puts it in the corner it names.
        {"wrapped view in the top trailing corner",
         [] {
             // The background and padding turn the text into a wrapped view, which lays out like a
             // column: top becomes justify-content flex-start and trailing becomes align-items
             // flex-end.
             return Text("x").frame(40, 32).background(Color::black()).padding(14).frame(
                 FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topTrailing});
         },
         {"class=\"mod gx gy\"", "justify-content:flex-start;align-items:flex-end;"}, ""},
        {"wrapped view in the bottom leading corner",
         [] {
             // The opposite corner swaps both values, so a renderer that mixed up the axes would
             // fail either this case or the one before.
             return Text("x").frame(40, 32).background(Color::black()).padding(14).frame(
                 FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::bottomLeading});
         },
         {"class=\"mod gx gy\"", "justify-content:flex-end;align-items:flex-start;"}, ""},
        // A frame places what an element holds on the axis each part of its alignment names.
        {"column framed at its leading edge",
         [] { return VStack({Text("a"), Text("bb")}).frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading}); },
         {"class=\"v gx\"", "align-items:flex-start;"}, "justify-content"},
        {"column keeps its own alignment of its children",
         [] {
             // Two alignments compete here: the column's own for its children and the frame's for
             // the column. The column's trailing one must win, so the frame's flex-start may not
             // appear at all.
             return VStack(StackOptions{.alignment = Alignment::trailing}, {Text("a"), Text("bb")})
                 .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
         },
         {"align-items:flex-end;"}, "align-items:flex-start"},
        {"column framed at its bottom",
         [] { return VStack({Text("a")}).frame(FrameSpec{.maxHeight = infinity, .alignment = Alignment::bottom}); },
         {"justify-content:flex-end;"}, "align-items"},
        {"row framed at its bottom trailing corner",
         [] { return HStack({Text("a")}).frame(FrameSpec{.maxHeight = infinity, .alignment = Alignment::bottomTrailing}); },
         {"justify-content:flex-end;", "align-items:flex-end;"}, ""},
        {"row framed at its top", [] { return HStack({Text("a")}).frame(FrameSpec{.maxHeight = infinity, .alignment = Alignment::top}); },
         {"align-items:flex-start;"}, "justify-content"},
        {"text framed at its trailing edge",
         [] { return Text("a").frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::trailing}); },
         {"text-align:right;"}, "justify-content"},
        {"layers framed at the top", [] { return ZStack({Text("a")}).frame(FrameSpec{.maxHeight = infinity, .alignment = Alignment::top}); },
         {"align-content:flex-start;"}, "justify-content"},
        {"wrapped view at its trailing edge",
         [] {
             // Only the width is unlimited and trailing names no vertical part, so the wrapper
             // gets the class gx and an align-items, but no justify-content.
             return Text("x").frame(40, 32).background(Color::black()).frame(
                 FrameSpec{.maxWidth = infinity, .alignment = Alignment::trailing});
         },
         {"class=\"mod gx\"", "align-items:flex-end;"}, "justify-content"},
        {"background before the frame stays on the text",
         [] { return Text("me").background(RoundedRectangle(12).fill(Color::black())).frame(76, 96); },
         {"position:relative;", ">me<div class=\"bgv\">"}, ""},
    };
    for (const auto& c : table) {
        const auto html = renderHtml(c.make);
        std::size_t at = 0;
        for (const auto& part : c.expected) {
            const auto found = html.find(part, at);
            ASSERT_NE(found, std::string::npos) << c.name << ": no " << part << " in\n" << html;
            // Moves past the whole match, so two expected pieces can neither overlap nor be found
            // in reverse order. In the overlay case "badge" counts only after the overlay's own
            // start tag.
            at = found + part.size();
        }
        // An empty string is found in any text, so without this test each case that forbids
        // nothing would fail.
        if (!c.absent.empty()) {
            EXPECT_FALSE(contains(html, c.absent)) << c.name << ":\n" << html;
        }
    }
}

} // namespace
