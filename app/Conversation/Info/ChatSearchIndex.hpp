#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"

namespace zuno {

// The in-chat search of one conversation's loaded messages: a message matches when its preview
// contains the query, ignoring case by the current locale. Each preview is folded once and kept
// while the message's text, kind and album stay the same, so a keystroke folds only the query.
class ChatSearchIndex {
public:
    // The positions in `messages` of the matches, in their order; every position for an empty
    // query. The query is used as typed: a lone space finds only previews holding a space.
    std::vector<std::size_t> matches(const std::vector<ChatMessage>& messages, std::string_view query);
    // How many previews have been folded so far.
    std::size_t foldCount() const { return folds_; }

private:
    struct Entry {
        std::int64_t id = 0;
        MessageKind kind = MessageKind::text;
        std::size_t albumCount = 0;
        std::string text;
        std::string folded;
    };
    const std::string& folded(std::size_t position, const ChatMessage& message);
    void refold(Entry& e, const ChatMessage& message);

    std::unordered_map<std::int64_t, Entry> entries_;
    // The entry last seen at each position, so an unchanged list needs no lookup by id (map
    // entries do not move).
    std::vector<Entry*> positions_;
    std::size_t folds_ = 0;
};

} // namespace zuno
