/*
 * Turns changes of the fake world into object-update envelopes, one per affected member. The
 * constructor hooks into the world, which then calls onChange on the thread that made the change.
 * For each member onChange builds the objects that the kind of change calls for, and pushTo gives
 * them the next position of that member's stream and hands the bytes to the sync routes. Changes
 * must arrive with the world's lock released, as the envelopes are filled by reading the world
 * again.
 */
#include "tests/support/fake/ConversationPushes.hpp"

#include <algorithm>

#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "tests/support/ObjectUpdateFixture.hpp"

namespace zuno::fake {

namespace {

constexpr std::uint64_t messageType = 20;
constexpr std::uint64_t conversationType = 21;
constexpr std::uint64_t summaryType = 23;
constexpr std::uint64_t eventType = 24;
constexpr std::int32_t readEvent = 4;

// Built on first use and shared by all pushes afterwards; C++ makes the first construction of a
// local static happen once even when threads race for it.
const test::ObjectUpdateFixture& fixture() {
    static const test::ObjectUpdateFixture f(ZunoRuntimeObjectUpdateRegistry::schema());
    return f;
}

test::FieldValues messageFields(std::int64_t conversationID, const FakeWorld::Message& m) {
    return {{"id", m.id},
            {"conversation_id", conversationID},
            {"sender_id", m.senderID},
            {"seq", m.seq},
            {"msg_type", m.msgType},
            {"payload", m.payload},
            {"nonce", m.nonce},
            {"sent_at", m.sentAtMs},
            {"recalled", m.recalled},
            {"parent_message_id", m.replyTo},
            {"edited_at", m.editedAtMs}};
}

// Only what a lying update names, as it names it.
test::FieldValues namedFields(const FakeWorld::UpdateLie& lie) {
    // A field left unset in the lie is absent from the update altogether, which differs from
    // sending it as zero or empty.
    test::FieldValues fields;
    if (lie.conversationID) fields.push_back({"conversation_id", *lie.conversationID});
    if (lie.senderID) fields.push_back({"sender_id", *lie.senderID});
    if (lie.seq) fields.push_back({"seq", *lie.seq});
    if (lie.msgType) fields.push_back({"msg_type", *lie.msgType});
    if (lie.payload) fields.push_back({"payload", *lie.payload});
    if (lie.recalled) fields.push_back({"recalled", *lie.recalled});
    if (lie.replyTo) fields.push_back({"parent_message_id", *lie.replyTo});
    return fields;
}

} // namespace

ConversationPushes::ConversationPushes(test::FakeServer& server, FakeWorld& world, test::FakeSyncRoutes& sync,
                                       std::function<void(const FakeWorld::Change&)> beforePush)
    : server_(server), world_(world), sync_(sync), beforePush_(std::move(beforePush)) {
    // The observer captures this object, so the destructor has to unhook it before the members go.
    world_.setChangeObserver([this](const FakeWorld::Change& c) { onChange(c); });
}

ConversationPushes::~ConversationPushes() { world_.setChangeObserver(nullptr); }

// The envelope comes as a function because its bytes contain the position, which is known only
// once the lock is held.
void ConversationPushes::pushTo(std::int64_t userID, const std::function<Bytes(std::uint64_t)>& envelope) {
    std::uint64_t position = 0;
    Bytes bytes;
    {
        // Positions of one stream go out in order.
        std::lock_guard lock(mutex_);
        // A stream goes on from its log, which a kept world brings back from before a restart.
        auto [it, fresh] = positions_.try_emplace(userID, 0);
        // The log is asked once per member: if it answers 41, this push takes 42 and the next one
        // 43 from memory.
        if (fresh) it->second = sync_.lastPosition(conversationDomain, userID);
        position = ++it->second;
        bytes = envelope(position);
    }
    // A bearer without a session gives an empty optional, which equals no user id, so that
    // connection is passed over. userForBearer is a plain lookup that neither marks the device as
    // seen nor writes to the store.
    sync_.appendAndPushWhere(conversationDomain, userID, position, std::move(bytes), [this, userID](const std::string& bearer) {
        return world_.userForBearer(bearer) == userID;
    });
}

void ConversationPushes::onChange(const FakeWorld::Change& change) {
    using Kind = FakeWorld::Change::Kind;
    if (beforePush_) beforePush_(change);
    // Read once for all members, with just the last message in it. It is empty when the
    // conversation is already gone, as after a group's deletion, so the cases below test it before
    // calling summary().
    const auto conversation = world_.conversationHead(change.conversationID);
    for (const std::int64_t member : change.members) {
        // The member's own row of the conversation, as the conversation list names it.
        auto summary = [&]() -> test::FieldValues {
            const auto& c = *conversation;
            const auto listed = world_.listedTo(member, c);
            const std::int64_t read = world_.readPosition(member, c.id);
            const auto unread = world_.unreadCount(member, c.id);
            // The head carries at most one message, the newest; a conversation without messages
            // reports time 0 and sequence 0.
            const FakeWorld::Message* last = c.messages.empty() ? nullptr : &c.messages.back();
            return {{"id", summaryObjectID(c.id, member)},
                    {"conversation_id", c.id},
                    {"user_id", member},
                    {"conv_type", std::int32_t(listed.isGroup ? 2 : 1)},
                    {"peer_user_id", listed.peer},
                    {"group_id", listed.groupID},
                    {"title", listed.title},
                    {"avatar_key", std::string()},
                    {"last_message_preview", world_.serverPreview(c.id)},
                    {"last_message_at", last ? last->sentAtMs : std::int64_t(0)},
                    {"last_message_seq", last ? last->seq : std::int64_t(0)},
                    {"last_read_seq", read},
                    {"unread_count", static_cast<std::int32_t>(unread)}};
        };
        pushTo(member, [&](std::uint64_t position) {
            auto envelope = fixture().envelope(conversationDomain, member, position);
            switch (change.kind) {
            case Kind::messageStored:
            case Kind::messageChanged:
                if (!conversation) break;
                // Set when an edit is to name another conversation: an update holding only that id
                // goes ahead of the message, while the message's own fields still give the real
                // conversation.
                if (change.namedConversationID != 0)
                    envelope.update(conversationType, change.namedConversationID, {{"id", change.namedConversationID}});
                if (change.kind == Kind::messageStored)
                    envelope.create(messageType, change.message->id, messageFields(change.conversationID, *change.message));
                else if (change.fieldsNamed)
                    envelope.update(messageType, change.message->id, namedFields(*change.fieldsNamed));
                else
                    envelope.update(messageType, change.message->id, messageFields(change.conversationID, *change.message));
                // The row is sent again with each message change, since preview, last sequence and
                // unread count depend on it. For conversation 110 and member 7 its id is
                // 110000007.
                envelope.create(summaryType, summaryObjectID(change.conversationID, member), summary());
                break;
            case Kind::readMarked:
                if (!conversation) break;
                // The event's id is built from conversation and position: reading conversation 110
                // up to 7 gives 110007.
                envelope.create(eventType, change.conversationID * 1000 + change.seq,
                                {{"id", change.conversationID * 1000 + change.seq},
                                 {"conversation_id", change.conversationID},
                                 {"actor_user_id", change.actorID},
                                 {"event_type", readEvent},
                                 {"seq", change.seq}});
                envelope.create(summaryType, summaryObjectID(change.conversationID, member), summary());
                break;
            case Kind::conversationChanged:
                if (conversation) envelope.create(summaryType, summaryObjectID(change.conversationID, member), summary());
                break;
            case Kind::conversationRemoved:
                // Needs only the ids, so it works although the conversation can no longer be
                // looked up.
                envelope.remove(summaryType, summaryObjectID(change.conversationID, member));
                break;
            }
            return envelope.bytes();
        });
    }
}

} // namespace zuno::fake
