/*
 * Finds messages by comparing a folded query with folded previews. matches walks the list and asks
 * folded for each preview, which goes from position to entry to text and calls refold only for a
 * new or changed message.
 */
#include "app/Conversation/Info/ChatSearchIndex.hpp"

#include "platform/foundation/Unicode.hpp"

namespace zuno {

const std::string& ChatSearchIndex::folded(std::size_t position, const ChatMessage& message) {
    if (position >= positions_.size()) positions_.resize(position + 1, nullptr);
    Entry* e = positions_[position];
    // After an insert at the front, slot 0 still points at the old first message. The id shows
    // this, and the lookup finds each entry again without folding. Nothing is erased from
    // entries_, so the stored pointers stay valid.
    if (!e || e->id != message.id) {
        auto [it, added] = entries_.try_emplace(message.id);
        e = &it->second;
        if (added) e->id = message.id;
        positions_[position] = e;
        if (added) {
            refold(*e, message);
            return e->folded;
        }
    }
    const std::size_t albumCount = message.localAlbumPhotoData ? message.localAlbumPhotoData->size() : 0;
    if (e->kind != message.kind || e->albumCount != albumCount || e->text != message.text) refold(*e, message);
    return e->folded;
}

void ChatSearchIndex::refold(Entry& e, const ChatMessage& message) {
    e.kind = message.kind;
    e.albumCount = message.localAlbumPhotoData ? message.localAlbumPhotoData->size() : 0;
    e.text = message.text;
    e.folded = unicode::caseFolded(message.previewText());
    ++folds_;
}

std::vector<std::size_t> ChatSearchIndex::matches(const std::vector<ChatMessage>& messages, std::string_view query) {
    std::vector<std::size_t> out;
    // Answered without folding anything, so opening the search costs no preview work.
    if (query.empty()) {
        out.reserve(messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) out.push_back(i);
        return out;
    }
    const std::string sought = unicode::caseFolded(query);
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (folded(i, messages[i]).find(sought) != std::string::npos) out.push_back(i);
    return out;
}

} // namespace zuno
