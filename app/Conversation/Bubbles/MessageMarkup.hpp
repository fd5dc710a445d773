#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zuno {

// Inline styles of a run of message text.
struct MarkupStyle {
    bool bold = false;
    bool italic = false;
    bool strikethrough = false;
    bool code = false;
    // The target of an inline link; only http, https, mailto and tel targets are kept.
    std::string link{};

    bool operator==(const MarkupStyle&) const = default;
};

struct MarkupRun {
    std::string text;
    MarkupStyle style{};

    bool operator==(const MarkupRun&) const = default;
};

// Reads the inline markup of a message: emphasis (*a*, _a_), strong emphasis (**a**, __a__),
// strikethrough (~a~, ~~a~~), code spans (`a`), inline links ([a](target)), URI autolinks
// (<https://a>) and backslash escapes. Block syntax (headings, lists, quotes), HTML and entity
// references stay literal text, and every space and line break stays where it was typed.
// Never fails: what is not markup is text. Adjacent runs of one style are merged; the runs'
// texts joined are the text the user sees.
std::vector<MarkupRun> parseInlineMarkup(std::string_view text);

// The runs' texts joined.
std::string plainText(const std::vector<MarkupRun>& runs);

} // namespace zuno
