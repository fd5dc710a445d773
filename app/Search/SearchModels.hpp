#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuno {

// The three result sections, in the order they are searched and listed.
enum class SearchSection { contacts, conversations, chatHistory };

inline constexpr std::array<SearchSection, 3> allSearchSections = {SearchSection::contacts, SearchSection::conversations,
                                                                  SearchSection::chatHistory};
std::string_view rawValue(SearchSection section);
std::optional<SearchSection> searchSectionFromRawValue(std::string_view raw);

// How the last search went.
struct GlobalSearchState {
    enum class Case { idle, queryTooShort, searchingParallel, partialResults, complete, sourcePartialFailed };
    Case kind = Case::idle;
    std::optional<SearchSection> failedSection;  // sourcePartialFailed only

    static GlobalSearchState idle() { return {}; }
    static GlobalSearchState queryTooShort() { return {Case::queryTooShort, std::nullopt}; }
    static GlobalSearchState searchingParallel() { return {Case::searchingParallel, std::nullopt}; }
    static GlobalSearchState partialResults() { return {Case::partialResults, std::nullopt}; }
    static GlobalSearchState complete() { return {Case::complete, std::nullopt}; }
    static GlobalSearchState sourcePartialFailed(SearchSection s) { return {Case::sourcePartialFailed, s}; }
    bool operator==(const GlobalSearchState&) const = default;
};

// One hit; `id` is "user-<id>", "conv-<id>" or "msg-<id>".
struct GlobalSearchResult {
    std::string id;
    SearchSection section = SearchSection::contacts;
    std::string title;
    std::string subtitle;
    std::optional<std::int64_t> conversationID;
    std::optional<std::int64_t> messageID;
    std::string snippet;
    bool operator==(const GlobalSearchResult&) const = default;
};

// Where to open a chat: the message to bring into view and to highlight, and whether it lies
// outside what the caller had loaded.
struct MessageJumpTarget {
    std::int64_t conversationID = 0;
    std::int64_t messageID = 0;
    std::int64_t highlightedMessageID = 0;
    bool pulledAround = false;
    bool operator==(const MessageJumpTarget&) const = default;
};

} // namespace zuno
