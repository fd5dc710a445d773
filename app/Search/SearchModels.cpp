/*
 * Maps search sections to fixed raw strings and back, the way back by comparing with each listed
 * section's string.
 */
#include "app/Search/SearchModels.hpp"

namespace zuno {

std::string_view rawValue(SearchSection section) {
    switch (section) {
    case SearchSection::contacts: return "contacts";
    case SearchSection::conversations: return "conversations";
    case SearchSection::chatHistory: return "chatHistory";
    }
    return {};
}

// The match is exact and case-sensitive: "chatHistory" is found, "chathistory" gives none.
std::optional<SearchSection> searchSectionFromRawValue(std::string_view raw) {
    for (auto s : allSearchSections)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

} // namespace zuno
