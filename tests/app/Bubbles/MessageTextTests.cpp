/*
 * Pins down how the text of a chat message becomes styled runs, moving from the separate steps to
 * the whole. The table-driven tests first check that parseInlineMarkup strips inline markup and
 * leaves other text as typed, then that the two detectors return ranges and targets for addresses,
 * phone numbers and e-mails. The formattedMessageRuns cases expect both steps combined, with
 * detection working on what remains once the markup is gone. Finally the result is rendered to
 * HTML to see that neither typed tags nor script links take effect.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/Conversation/Bubbles/FormattedMessageText.hpp"
#include "app/Conversation/Bubbles/LinkDetector.hpp"
#include "app/Conversation/Bubbles/MessageMarkup.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno;

namespace {

MarkupRun plain(std::string t) { return MarkupRun{std::move(t), {}}; }
// The flags are positional, so a run that has only a link must pass four false values first, which
// is what linked() does.
MarkupRun styled(std::string t, bool bold, bool italic, bool strike = false, bool code = false, std::string link = {}) {
    return MarkupRun{std::move(t), MarkupStyle{bold, italic, strike, code, std::move(link)}};
}
MarkupRun linked(std::string t, std::string link) { return styled(std::move(t), false, false, false, false, std::move(link)); }

// Flattens runs into one string so that a failed comparison prints readable text: a bold "a"
// followed by a plain " b" becomes [a|B][ b|]. Run boundaries are part of the result, so two
// adjacent plain runs do not equal one merged run. Brackets and bars inside the text are not
// escaped.
std::string describe(const std::vector<MarkupRun>& runs) {
    std::string s;
    for (auto& r : runs) {
        s += "[" + r.text + "|";
        if (r.style.bold) s += "B";
        if (r.style.italic) s += "I";
        if (r.style.strikethrough) s += "S";
        if (r.style.code) s += "C";
        if (!r.style.link.empty()) s += "->" + r.style.link;
        s += "]";
    }
    return s;
}

} // namespace

// Neighbouring plain pieces are expected back as one run: in the row with three refused links, the
// labels and the spaces between them come out as the single run "x y z". A refused link in bracket
// form loses its syntax and keeps its label, while a refused one in angle brackets stays exactly
// as typed.
TEST(MessageMarkup, InlineSyntaxIsReadAndEverythingElseStaysAsTyped) {
    struct Case {
        std::string text;
        std::vector<MarkupRun> runs;
    };
    const std::vector<Case> cases = {
        {"just words", {plain("just words")}},
        {"**a** b", {styled("a", true, false), plain(" b")}},
        {"__a__ *b* _c_", {styled("a", true, false), plain(" "), styled("b", false, true), plain(" "), styled("c", false, true)}},
        {"***both***", {styled("both", true, true)}},
        {"~~gone~~ ~x~", {styled("gone", false, false, true), plain(" "), styled("x", false, false, true)}},
        {"~~~three~~~", {plain("~~~three~~~")}},
        {"`a *b* c`", {styled("a *b* c", false, false, false, true)}},
        {"`` a`b ``", {styled("a`b", false, false, false, true)}},
        {"`open", {plain("`open")}},
        // Block syntax, spaces and line breaks stay literal.
        {"# title\n- item\n> quote\n\n1. one", {plain("# title\n- item\n> quote\n\n1. one")}},
        {"a   b\n\n  c", {plain("a   b\n\n  c")}},
        {"\\*not\\* \\_em\\_", {plain("*not* _em_")}},
        {"**unclosed", {plain("**unclosed")}},
        {"a ** b ** c", {plain("a ** b ** c")}},
        {"snake_case_name", {plain("snake_case_name")}},
        {"中文**加粗**文字", {plain("中文"), styled("加粗", true, false), plain("文字")}},
        {"这是**“引号”**吗", {plain("这是"), styled("“引号”", true, false), plain("吗")}},
        {"[site](https://x.cn/a?b=1)", {linked("site", "https://x.cn/a?b=1")}},
        {"[t](https://x.cn \"title\") end", {linked("t", "https://x.cn"), plain(" end")}},
        {"[m](mailto:a@b.cn) [p](tel:+8610)", {linked("m", "mailto:a@b.cn"), plain(" "), linked("p", "tel:+8610")}},
        {"**[b](https://x.cn)**", {styled("b", true, false, false, false, "https://x.cn")}},
        {"[**b** c](https://x.cn)", {styled("b", true, false, false, false, "https://x.cn"), linked(" c", "https://x.cn")}},
        {"[a] (https://x.cn)", {plain("[a] (https://x.cn)")}},
        {"[a](https://x.cn", {plain("[a](https://x.cn")}},
        {"[[a](https://x.cn)]", {plain("["), linked("a", "https://x.cn"), plain("]")}},
        {"<https://x.cn/p>", {linked("https://x.cn/p", "https://x.cn/p")}},
        // Links that would not open are no links at all.
        {"[x](javascript:alert(1))", {plain("x")}},
        {"[x](JavaScript:alert(1)) [y](data:text/html,hi) [z](relative/path)", {plain("x y z")}},
        {"<javascript:alert(1)>", {plain("<javascript:alert(1)>")}},
        {"<b>bold?</b> &amp; <script>x</script>", {plain("<b>bold?</b> &amp; <script>x</script>")}},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(parseInlineMarkup(c.text)), describe(c.runs)) << c.text;
}

// Guards against parsing time that grows much faster than the input. The star string must also
// come back whole, since none of its delimiters enclose anything.
TEST(MessageMarkup, PathologicalDelimitersEndQuickly) {
    std::string stars(100000, '*');
    std::string nested;
    // Writes 20000 repeats of unclosed emphasis and brackets, then 20000 repeats of possible
    // closers, about 220000 bytes in total. The target (x) is a relative path, which the parser
    // does not accept as a link.
    for (int i = 0; i < 20000; ++i) nested += "*a_b[";
    for (int i = 0; i < 20000; ++i) nested += "a*](x)";
    auto start = std::chrono::steady_clock::now();
    auto runs = parseInlineMarkup(stars);
    EXPECT_EQ(plainText(runs), stars);
    auto deep = parseInlineMarkup(nested);
    EXPECT_FALSE(plainText(deep).empty());
    // The limit covers both parses together and is checked only after they return, so a parser
    // that never ended would hang here instead of failing. The steady clock does not jump when the
    // system time is changed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(LinkDetector, FindsAddressesAndNumbersWhereAReaderWould) {
    using T = DetectedLink::Type;
    struct Case {
        std::string text;
        std::vector<DetectedLink> links;
    };
    const std::vector<Case> cases = {
        {"nothing here", {}},
        {"see https://x.cn/a?b=(1)#c.", {{T::link, 4, 26, "https://x.cn/a?b=(1)#c"}}},
        {"HTTP://X.CN", {{T::link, 0, 11, "HTTP://X.CN"}}},
        {"(www.x.cn) ok", {{T::link, 1, 9, "https://www.x.cn"}}},
        {"go to x.cn/path, now", {{T::link, 6, 15, "https://x.cn/path"}}},
        {"访问https://x.cn了解", {{T::link, 6, 18, "https://x.cn"}}},
        {"file.txt e.g. v1.2 hello.world", {}},
        {"call 138 0013 8000!", {{T::phoneNumber, 5, 18, "tel:13800138000"}}},
        {"+86 (10) 6552-9988", {{T::phoneNumber, 0, 18, "tel:+861065529988"}}},
        {"(555) 123-4567", {{T::phoneNumber, 0, 14, "tel:5551234567"}}},
        {"电话13800138000", {{T::phoneNumber, 6, 17, "tel:13800138000"}}},
        {"13800138000 13900139000",
         {{T::phoneNumber, 0, 11, "tel:13800138000"}, {T::phoneNumber, 12, 23, "tel:13900139000"}}},
        {"on 2024-01-15 and 15-01-2024", {}},
        {"123456 1 2 3 4 5 6 7 3.1415926535 v13800138000", {}},
        {"1234567890123456", {}},
        {"a@b.cn", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(detectLinksAndPhoneNumbers(c.text), c.links) << c.text;
}

TEST(LinkDetector, EmailPatternMatchesLikeTheRegularExpression) {
    using T = DetectedLink::Type;
    struct Case {
        std::string text;
        std::vector<DetectedLink> links;
    };
    const std::vector<Case> cases = {
        {"write to Ann.Lee+x@Mail.Example.CN.", {{T::email, 9, 34, "mailto:Ann.Lee+x@Mail.Example.CN"}}},
        {"a@b.c is too short", {}},
        {"x@y@z.com", {{T::email, 2, 9, "mailto:y@z.com"}}},
        {"a@b.com9x", {{T::email, 0, 7, "mailto:a@b.com"}}},
        {"one@a.cn,two@b.cn", {{T::email, 0, 8, "mailto:one@a.cn"}, {T::email, 9, 17, "mailto:two@b.cn"}}},
        {"邮箱：me@x.io", {{T::email, 9, 16, "mailto:me@x.io"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(detectEmailAddresses(c.text), c.links) << c.text;
}

TEST(FormattedMessageText, FormattingAndLinksTogether) {
    const auto accent = ZunoTheme::accent();
    // Builds the look of a link found by a detection pass: underlined and in the accent colour,
    // with its target set.
    auto link = [&](std::string t, std::string url) {
        ui::TextRun r;
        r.text = std::move(t);
        r.link = std::move(url);
        r.underline = true;
        r.color = accent;
        return r;
    };
    auto text = [](std::string t, bool bold = false) {
        ui::TextRun r;
        r.text = std::move(t);
        r.bold = bold;
        return r;
    };
    struct Case {
        std::string input;
        std::vector<ui::TextRun> runs;
    };
    // Detection adds to the markup style instead of replacing it, so an address typed between
    // double stars is expected to be both bold and a link.
    ui::TextRun boldLink = link("x.cn", "https://x.cn");
    boldLink.bold = true;
    ui::TextRun markdownLink = text("site");
    markdownLink.link = "https://a.cn";
    const std::vector<Case> cases = {
        {"**a** www.x.cn 138 0013 8000",
         {text("a", true), text(" "), link("www.x.cn", "https://www.x.cn"), text(" "), link("138 0013 8000", "tel:13800138000")}},
        // Ranges are found in the text as shown, after the markup is gone.
        {"**[x](y)** x.cn", {text("x", true), text(" "), link("x.cn", "https://x.cn")}},
        {"**x.cn**", {boldLink}},
        // An address the markup links keeps its target unless a pass finds one there.
        {"[site](https://a.cn) and [b.cn](https://c.cn)", {markdownLink, text(" and "), link("b.cn", "https://b.cn")}},
        // The e-mail pass wins over an address found inside the same characters.
        {"mail me@x.cn", {text("mail "), link("me@x.cn", "mailto:me@x.cn")}},
        {"plain", {text("plain")}},
    };
    for (const auto& c : cases) EXPECT_EQ(formattedMessageRuns(c.input), c.runs) << c.input;
}

TEST(FormattedMessageText, MarkupAndScriptLinksRenderInert) {
    // Minimal component that shows one message, so the text passes through the same view and HTML
    // renderer path as a real screen.
    struct Screen : ui::Component {
        std::string text;
        explicit Screen(std::string t) : text(std::move(t)) {}
        ui::View body() override { return FormattedMessageText{text}.body(); }
    };
    for (std::string input : {"<img src=x onerror=alert(1)> [x](javascript:alert(1)) <javascript:alert(2)>",
                              "\"><script>alert(3)</script> [y](JAVASCRIPT:alert(4))"}) {
        ui::TestHost host(std::make_shared<Screen>(input));
        std::string html = ui::HtmlRenderer::toHtml(ui::HtmlRenderer().render(host.host()));
        EXPECT_EQ(html.find("<img"), std::string::npos) << html;
        EXPECT_EQ(html.find("<script"), std::string::npos) << html;
        // The accepted input contains no link that may open, so even a single href would mean a
        // refused target got through.
        EXPECT_EQ(html.find("href"), std::string::npos) << html;
        // The closing quote makes this look for an attribute value; the bare words may still
        // appear as visible text.
        EXPECT_EQ(html.find("javascript:alert(1)\""), std::string::npos) << html;
        // Shows that the typed angle brackets were escaped and kept, not silently dropped, which
        // the checks above would also accept.
        EXPECT_NE(html.find("&lt;"), std::string::npos) << html;
    }
}
