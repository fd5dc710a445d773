/*
 * Packs the tapped media with a fresh id and a title drawn from the post's text. The title comes
 * from two passes of one splitter, first into lines and then the first line into words.
 */
#include "app/Moments/MomentMediaPreviewSelection.hpp"

#include "core/Messaging/SendDraft.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

namespace {

bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Splits at characters the test picks, dropping empty pieces.
template <class Pred>
std::vector<std::string> split(const std::string& text, Pred isSeparator) {
    std::vector<std::string> pieces;
    std::string current;
    // Works on whole graphemes and tests only the first scalar, so a CR LF pair counts as one
    // separator and a combined character is not cut apart.
    for (auto g : unicode::graphemes(text)) {
        if (isSeparator(unicode::firstScalar(g))) {
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            current += g;
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

} // namespace

MomentMediaPreviewSelection::MomentMediaPreviewSelection(std::vector<MomentTileMedia> m, int i, const std::string& postText)
    : id(SendDraft::newClientMsgID()), media(std::move(m)), index(i), title(titleFor(postText)) {}

std::optional<std::string> MomentMediaPreviewSelection::titleFor(const std::string& postText) {
    const auto lines = split(postText, isLineBreak);
    if (lines.empty()) return std::nullopt;
    // For "\n  Hi   there\nmore" the first kept line is "  Hi   there" and the result is "Hi
    // there".
    std::string joined;
    for (const auto& word : split(lines.front(), [](char32_t c) { return unicode::isWhitespaceOrNewline(c); })) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    std::string result(unicode::trimmed(joined));
    if (result.empty()) return std::nullopt;
    return result;
}

} // namespace zuno
