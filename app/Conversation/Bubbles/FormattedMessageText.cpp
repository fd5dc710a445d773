/*
 * Turns message text into styled runs and shows them as selectable rich text. Inline markup is
 * parsed first, and the text that remains is joined into one string for the link and e-mail
 * detectors. Their byte ranges are then cut into the runs, so the joined run texts must stay equal
 * to the string that was searched. Neighbouring runs of the same style are merged at the end.
 */
#include "app/Conversation/Bubbles/FormattedMessageText.hpp"

#include <algorithm>

#include "app/Conversation/Bubbles/LinkDetector.hpp"
#include "app/Conversation/Bubbles/MessageMarkup.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

namespace {

// Splits the runs so that `at` falls on a run boundary.
void splitAt(std::vector<ui::TextRun>& runs, std::size_t at) {
    // For the runs "ab" and "cdef", a split at 4 gives "ab", "cd" and "ef". A position already on
    // a boundary, or past the end, changes nothing.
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
    // Splitting adds runs but moves no text, so the end offset still holds after the first split.
    splitAt(runs, link.begin);
    splitAt(runs, link.end);
    std::size_t pos = 0;
    for (auto& r : runs) {
        // After both splits a run lies wholly inside or wholly outside the link. A link across
        // bold and plain text therefore styles several runs, and each keeps its own weight.
        if (pos >= link.begin && pos + r.text.size() <= link.end && !r.text.empty()) {
            r.link = link.url;
            r.underline = true;
            r.color = ZunoTheme::accent();
        }
        pos += r.text.size();
    }
}

// Compares everything except the text. A style field set on runs but left out here would be lost
// when two runs merge.
bool sameStyle(const ui::TextRun& a, const ui::TextRun& b) {
    return a.bold == b.bold && a.italic == b.italic && a.strikethrough == b.strikethrough && a.code == b.code &&
           a.underline == b.underline && a.link == b.link && a.color == b.color;
}

// Links need a dot, numbers digits and e-mail addresses an at sign.
bool mayHoldLinks(std::string_view shown) {
    for (char c : shown)
        if (c == '.' || c == '@' || (c >= '0' && c <= '9')) return true;
    return false;
}

} // namespace

std::vector<ui::TextRun> formattedMessageRuns(std::string_view text) {
    auto markup = parseInlineMarkup(text);
    std::vector<ui::TextRun> runs;
    runs.reserve(markup.size() + 4);
    std::string shown;
    shown.reserve(text.size());
    for (auto& m : markup) {
        shown += m.text;
        ui::TextRun r;
        r.text = std::move(m.text);
        r.bold = m.style.bold;
        r.italic = m.style.italic;
        r.strikethrough = m.style.strikethrough;
        r.code = m.style.code;
        r.link = std::move(m.style.link);
        runs.push_back(std::move(r));
    }
    // One pass over the characters spares most plain messages both detectors.
    if (!mayHoldLinks(shown)) return runs;
    auto links = detectLinksAndPhoneNumbers(shown);
    auto emails = detectEmailAddresses(shown);
    if (links.empty() && emails.empty()) return runs;
    for (const auto& link : links) applyLink(runs, link);
    for (const auto& link : emails) applyLink(runs, link);
    // Pieces that a link split off but that ended up alike join again.
    std::vector<ui::TextRun> merged;
    merged.reserve(runs.size());
    for (auto& r : runs) {
        // The link is part of the comparison, so two adjacent links with different addresses stay
        // separate runs.
        if (!merged.empty() && sameStyle(merged.back(), r)) {
            merged.back().text += r.text;
            continue;
        }
        merged.push_back(std::move(r));
    }
    return merged;
}

ui::View FormattedMessageText::body() const {
    return ui::RichText(formattedMessageRuns(text)).font(ui::Font::system(17)).textSelection(true);
}

} // namespace zuno
