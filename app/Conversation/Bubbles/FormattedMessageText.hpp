#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Views.hpp"

namespace zuno {

// A message's text as styled runs: the inline markup first, then links for the addresses and
// phone numbers found in the text as shown, then links for e-mail addresses (a later pass wins
// where they overlap). A link gets its address, an underline and the accent colour. Detection
// runs on the shown text, so a found range always meets the characters it was found in.
std::vector<ui::TextRun> formattedMessageRuns(std::string_view text);

// The text of a message inside its bubble: selectable, 17 points, links tappable.
struct FormattedMessageText {
    std::string text;

    ui::View body() const;
};

} // namespace zuno
