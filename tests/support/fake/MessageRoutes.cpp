/*
 * Registers the message and conversation handlers. Sending, recalling, editing and marking as read
 * pass their decoded fields to the FakeWorld, while both history pulls encode the messages it
 * returns through one shared function. The conversation list is put together here, from the
 * world's conversations and its answers about the caller's view, read position and preview. Field
 * order is the wire format throughout, so constants and skipped reads hold their places.
 */
#include <algorithm>

#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/FakeRouteSupport.hpp"

namespace zuno::fake {

namespace {

using C = BinlogCodec;

// Writes the count and then the rows, so an empty result is a single 0.
Bytes encodeMessages(const std::vector<FakeWorld::Message>& messages) {
    Bytes out;
    C::appendVarint(out, static_cast<std::int64_t>(messages.size()));
    for (const auto& m : messages) {
        C::appendVarint(out, m.id);
        C::appendVarint(out, m.seq);
        C::appendVarint(out, m.senderID);
        C::appendVarint(out, m.sentAtMs);
        C::appendVarint(out, m.msgType);
        // The list carries no nonce field: a separate nonce travels in front of the box.
        Bytes payload = m.nonce;
        // With an empty nonce the payload goes out unchanged; otherwise the receiver has to split
        // the nonce off the front.
        payload.insert(payload.end(), m.payload.begin(), m.payload.end());
        C::appendBytes(out, payload);
        C::appendBool(out, m.recalled);
        C::appendVarint(out, m.editedAtMs);
        C::appendVarint(out, m.replyTo);
    }
    return out;
}

} // namespace

void installMessageRoutes(test::FakeServer& server, FakeWorld& world) {
    server.handle("im", "send_message", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t conv = r.readVarint();
        const std::int32_t type = readInt32Field(r);
        Bytes payload = r.readBytes();
        Bytes nonce = r.readBytes();
        // The two numbers after this one are not used, but must be read to reach the client's
        // message id.
        const std::int64_t replyTo = r.readVarint();
        (void)r.readVarint(); // burn after read
        (void)r.readVarint(); // reserved
        const std::string clientMsgID = r.readString();
        // The reply carries the id, sequence number and time from the stored message, which the
        // sender did not supply.
        auto m = world.sendMessage(me, conv, type, std::move(payload), std::move(nonce), replyTo, clientMsgID);
        Bytes out;
        C::appendVarint(out, m.id);
        C::appendVarint(out, m.seq);
        C::appendVarint(out, m.sentAtMs);
        return out;
    }));
    server.handle("im", "recall_message", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        world.recall(me, r.readVarint());
        return Bytes{};
    }));
    server.handle("im", "edit_message", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        // Read ahead of the call so that the id is taken before the new content.
        const std::int64_t id = r.readVarint();
        world.edit(me, id, r.readBytes());
        return Bytes{};
    }));
    server.handle("im", "pull_history", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t conv = r.readVarint();
        const std::int64_t before = r.readVarint();
        // Keeps the page between 0 and 200 messages: a limit of 500 becomes 200, and -1 becomes 0.
        const std::int32_t limit = std::clamp(readInt32Field(r), 0, 200);
        return encodeMessages(world.history(me, conv, before, limit));
    }));
    server.handle("im", "pull_around", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t id = r.readVarint();
        // The span has a lower ceiling than the history limit, 100, and a negative value becomes 0
        // here too.
        const std::int32_t span = std::clamp(readInt32Field(r), 0, 100);
        return encodeMessages(world.around(me, id, span));
    }));
    server.handle("im", "mark_read", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t conv = r.readVarint();
        world.markRead(me, conv, r.readVarint());
        return Bytes{};
    }));
    server.handle("conv", "list", apiRoute(world, [&world](std::int64_t me, BinlogReader&) {
        const auto conversations = world.conversationsOf(me);
        Bytes out;
        C::appendVarint(out, static_cast<std::int64_t>(conversations.size()));
        for (const auto& c : conversations) {
            // Asked with the caller's id, because title and peer can depend on who is looking at
            // the conversation.
            const auto listed = world.listedTo(me, c);
            // Points into the local list, which stays unchanged while the rows are written. Null
            // stands for a conversation without messages. Taking the back as the latest relies on
            // messages being stored oldest first.
            const FakeWorld::Message* last = c.messages.empty() ? nullptr : &c.messages.back();
            const std::int64_t read = world.readPosition(me, c.id);
            // Counts messages from others beyond the caller's read position. With position 3, an
            // own message at 4 and others' at 5 and 6, the result is 2.
            const auto unread = std::count_if(c.messages.begin(), c.messages.end(), [&](const auto& m) {
                return m.senderID != me && m.seq > read;
            });
            C::appendVarint(out, c.id);
            C::appendString(out, listed.title);
            C::appendVarint(out, listed.peer);
            C::appendBool(out, listed.isGroup);
            C::appendVarint(out, listed.displayKind);
            C::appendVarint(out, listed.groupID);
            C::appendString(out, world.serverPreview(c.id));
            C::appendVarint(out, static_cast<std::int64_t>(c.members.size()));
            C::appendString(out, "");
            // Without messages the time and sequence number both go out as 0.
            C::appendVarint(out, last ? last->sentAtMs : 0);
            C::appendVarint(out, last ? last->seq : 0);
            C::appendVarint(out, unread);
            // These constants close the row; leaving one out would shift the start of the next
            // conversation for the reader.
            C::appendBool(out, false);
            C::appendBool(out, false);
            C::appendBool(out, false);
            C::appendVarint(out, 0);
        }
        return out;
    }));
    server.handle("conv", "create_dm", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        // The reply is just the conversation id, without a count or further fields.
        return C::encodeVarint(world.directConversation(me, r.readVarint()));
    }));
}

} // namespace zuno::fake
