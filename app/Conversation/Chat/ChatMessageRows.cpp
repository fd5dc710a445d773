/*
 * Feeds the message list one row at a time from the store's visible rows of a conversation.
 * Drawing gathers what a row depends on, compares it with what was kept from the last draw, and
 * returns the old node when nothing differs. Anchors turn message ids into scroll targets, and the
 * lookup turns them back into positions. The revision folds the inputs shared by the rows into one
 * number that shows when they may have changed.
 */
#include "app/Conversation/Chat/ChatMessageRows.hpp"

#include <algorithm>
#include <charconv>

#include "app/Conversation/Chat/ChatScreenRules.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

namespace {

// What a row was drawn from, kept with it.
struct RowInput {
    // Holds a copy of the message, so a later change in the store shows up as a difference. The
    // client is kept as an address for comparison only. Whatever else a row's look or actions come
    // to depend on must be added here and to the comparison in the draw method, or stale rows are
    // reused.
    ChatMessage message;
    std::optional<std::string> reply, writer;
    bool highlighted, favorite, oldest;
    const void* client;
    std::optional<std::int64_t> user;
    bool operator==(const RowInput&) const = default;
};

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL; }

} // namespace

ChatMessageRows::ChatMessageRows(std::shared_ptr<const ConversationStore> store, std::int64_t conversationID,
                                 ConversationKind kind, std::optional<std::int64_t> highlighted, Draw draw)
    : store_(std::move(store)), conversationID_(conversationID), kind_(kind), highlighted_(highlighted), draw_(std::move(draw)) {}

std::string ChatMessageRows::anchor(std::int64_t messageID) { return "msg-" + std::to_string(messageID); }

std::size_t ChatMessageRows::count() const { return store_->visibleRows(conversationID_).size(); }

// The index must be below the count; there is no check here.
std::string ChatMessageRows::key(std::size_t index) const { return anchor(store_->visibleRows(conversationID_)[index]->id); }

ui::View ChatMessageRows::draw(std::size_t index, ui::KeptRow& kept) {
    const auto& rows = store_->visibleRows(conversationID_);
    const ChatMessage& message = *rows[index];
    // The message's own preview wins; the store is asked only when there is none and the message
    // is a reply.
    std::optional<std::string> reply = message.replyPreview;
    if (!reply && message.replyToMessageID) reply = store_->replyPreview(message);
    std::optional<std::string> writer;
    if (kind_ == ConversationKind::group) {
        // Read as the rows are drawn: a new member list draws again the rows whose name changed.
        const auto& lists = store_->groupMembers();
        const auto members = lists.find(conversationID_);
        writer = chatScreen::writerName(message, kind_, members == lists.end() ? nullptr : &members->second);
    }
    // With no highlighted id this is false for every message, since an empty optional equals no
    // number.
    const bool highlighted = highlighted_ == message.id;
    const bool favorite = store_->isFavorite(message.id);
    const bool oldest = index == 0;
    const void* client = store_->zunoClient().get();
    const auto user = store_->currentUserID();
    // Reuse needs both a kept node and its input, so a row drawn for the first time always goes on
    // to the draw action. The whole message is compared last, after the cheaper fields have had
    // the chance to differ.
    if (kept.node && kept.input) {
        const auto& was = *static_cast<const RowInput*>(kept.input.get());
        if (was.highlighted == highlighted && was.favorite == favorite && was.oldest == oldest && was.client == client &&
            was.user == user && was.reply == reply && was.writer == writer && was.message == message)
            return ui::View(kept.node);
    }
    kept.input = std::make_shared<const RowInput>(RowInput{message, reply, writer, highlighted, favorite, oldest, client, user});
    return draw_(Row{message, oldest, reply, writer, highlighted, favorite});
}

std::optional<std::size_t> ChatMessageRows::find(std::string_view anchor) const {
    if (!anchor.starts_with("msg-")) return std::nullopt;
    std::int64_t id = 0;
    // The prefix is four characters long, so "msg-57" leaves "57". A minus sign is read as well:
    // "msg--3" gives -3 and takes the one-by-one search. No digits, or a number too large for the
    // type, gives no position.
    const auto digits = anchor.substr(4);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), id).ec != std::errc()) return std::nullopt;
    const auto& rows = store_->visibleRows(conversationID_);
    // A row made here stands where it was made: looked for one by one. A server message is found
    // by its id, which orders it in the rows.
    auto it = id <= 0 ? std::find_if(rows.begin(), rows.end(), [id](const ChatMessage* m) { return m->id == id; })
                      : std::lower_bound(rows.begin(), rows.end(), id, [](const ChatMessage* m, std::int64_t wanted) {
                            return displaysBeforeServerMessage(*m, wanted);
                        });
    // The ordered search yields the first row not before the wanted id, which may be another
    // message: with server rows 10, 20 and 30, looking for 25 lands on 30, and this test turns
    // that into no result.
    if (it != rows.end() && (*it)->id == id) return static_cast<std::size_t>(it - rows.begin());
    return std::nullopt;
}

// Each step mixes the next value into the running hash, so the order matters as well as the
// values; the unsigned arithmetic wraps by definition.
std::uint64_t ChatMessageRows::revision() const {
    std::uint64_t h = mix(0xcbf29ce484222325ULL, store_->messageRowsVersion());
    h = mix(h, static_cast<std::uint64_t>(conversationID_));
    // No highlight is mixed in as all ones, so it stays distinct from a highlighted id of 0.
    h = mix(h, highlighted_ ? static_cast<std::uint64_t>(*highlighted_) : ~0ULL);
    h = mix(h, reinterpret_cast<std::uintptr_t>(store_->zunoClient().get()));
    h = mix(h, static_cast<std::uint64_t>(store_->currentUserID().value_or(0)));
    // Only group rows show names taken from the member list, so its changes leave the revision of
    // other conversations alone.
    if (kind_ == ConversationKind::group) h = mix(h, store_->groupMembersVersion());
    // Zero is replaced by 1, so callers never receive 0 as a revision.
    return h == 0 ? 1 : h;
}

} // namespace zuno
