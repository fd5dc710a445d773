#include "app/Conversation/Bubbles/FormattedMessageText.hpp"

#include <algorithm>

#include "app/Conversation/Bubbles/LinkDetector.hpp"
#include "app/Conversation/Bubbles/MessageMarkup.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

namespace {

// Splits the runs so that `at` falls on a run boundary.
void splitAt(std::vector<ui::TextRun>& runs, std::size_t at) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::size_t len = runs[i].text.size();
        if (at > pos && at < pos + len) {
            ui::TextRun tail = runs[i];
            tail.text = runs[i].text.substr(at - pos);
            runs[i].text.resize(at - pos);
            runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return;
        }
        pos += len;
    }
}

void applyLink(std::vector<ui::TextRun>& runs, const DetectedLink& link) {
    splitAt(runs, link.begin);
    splitAt(runs, link.end);
    std::size_t pos = 0;
    for (auto& r : runs) {
        if (pos >= link.begin && pos + r.text.size() <= link.end && !r.text.empty()) {
            r.link = link.url;
            r.underline = true;
            r.color = ZunoTheme::accent();
        }
        pos += r.text.size();
    }
}

} // namespace

std::vector<ui::TextRun> formattedMessageRuns(std::string_view text) {
    std::vector<ui::TextRun> runs;
    for (auto& m : parseInlineMarkup(text)) {
        ui::TextRun r;
        r.text = std::move(m.text);
        r.bold = m.style.bold;
        r.italic = m.style.italic;
        r.strikethrough = m.style.strikethrough;
        r.code = m.style.code;
        r.link = std::move(m.style.link);
        runs.push_back(std::move(r));
    }
    std::string shown;
    for (auto& r : runs) shown += r.text;
    for (const auto& link : detectLinksAndPhoneNumbers(shown)) applyLink(runs, link);
    for (const auto& link : detectEmailAddresses(shown)) applyLink(runs, link);
    // Pieces that a link split off but that ended up alike join again.
    std::vector<ui::TextRun> merged;
    for (auto& r : runs) {
        if (!merged.empty()) {
            ui::TextRun probe = merged.back();
            probe.text = r.text;
            if (probe == r) {
                merged.back().text += r.text;
                continue;
            }
        }
        merged.push_back(std::move(r));
    }
    return merged;
}

ui::View FormattedMessageText::body() const {
    return ui::RichText(formattedMessageRuns(text)).font(ui::Font::system(17)).textSelection(true);
}

} // namespace zuno
