/*
 * Registers the handlers for the "friend" actions of the fake server. Each one reads its arguments
 * in wire order, makes its call on the FakeWorld and encodes a reply, which is empty for actions
 * that only change state. Both listings of users share one row encoder, and the actions that take
 * a single id share one registering lambda. The handlers keep a reference to the world, so it must
 * live as long as requests can arrive.
 */
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/FakeRouteSupport.hpp"

namespace zuno::fake {

namespace {

using C = BinlogCodec;

// Appends one row to a buffer that already holds the row count. Field order is the wire format, so
// both callers get the same layout.
Bytes encodeFriend(Bytes& out, const FakeWorld::User& u, std::int64_t friendshipID, const std::string& remark,
                   std::int32_t status, std::int64_t acceptedAtMs) {
    C::appendVarint(out, u.id);
    C::appendString(out, u.nickname);
    C::appendString(out, u.avatarURL);
    // The constant holds a position; without it each later field would be read one place early.
    C::appendVarint(out, 0);
    C::appendVarint(out, friendshipID);
    C::appendString(out, remark);
    C::appendVarint(out, status);
    C::appendVarint(out, acceptedAtMs);
    return out;
}

} // namespace

void installFriendRoutes(test::FakeServer& server, FakeWorld& world) {
    server.handle("friend", "list", apiRoute(world, [&world](std::int64_t me, BinlogReader&) {
        const auto friends = world.friendsOf(me);
        Bytes out;
        C::appendVarint(out, static_cast<std::int64_t>(friends.size()));
        for (const auto& [u, f] : friends) encodeFriend(out, u, f.id, world.remarkOf(me, u.id), 1, f.acceptedAtMs);
        return out;
    }));
    server.handle("friend", "blocks", apiRoute(world, [&world](std::int64_t me, BinlogReader&) {
        const auto blocked = world.blockedBy(me);
        Bytes out;
        C::appendVarint(out, static_cast<std::int64_t>(blocked.size()));
        // A block has no friendship behind it, so the id, remark and accepted time go out as 0,
        // empty and 0, and status 2 sets the row apart from the 1 of a friend.
        for (const auto& u : blocked) encodeFriend(out, u, 0, "", 2, 0);
        return out;
    }));
    server.handle("friend", "request", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t target = r.readVarint();
        const std::string hello = r.readString();
        // Each field is read in its own statement because C++ leaves the evaluation order of
        // function arguments open.
        const std::int32_t source = readInt32Field(r);
        auto [id, kind] = world.requestFriend(me, target, hello, source);
        Bytes out;
        C::appendVarint(out, id);
        C::appendString(out, kind);
        return out;
    }));
    server.handle("friend", "requests", apiRoute(world, [&world](std::int64_t me, BinlogReader&) {
        const auto requests = world.incomingRequests(me);
        Bytes out;
        C::appendVarint(out, static_cast<std::int64_t>(requests.size()));
        for (const auto& q : requests) {
            // The sender may be unknown to the world; the row then keeps its shape with an empty
            // nickname and avatar.
            const auto from = world.user(q.from);
            C::appendVarint(out, q.id);
            C::appendVarint(out, q.from);
            C::appendString(out, from ? from->nickname : "");
            C::appendString(out, from ? from->avatarURL : "");
            C::appendString(out, q.hello);
            C::appendVarint(out, q.source);
            C::appendVarint(out, q.createdAtMs);
            C::appendVarint(out, q.status);
        }
        return out;
    }));
    // The operation is a plain function pointer, so the lambdas passed in can capture nothing and
    // get the world as an argument. The handler copies the pointer, since the parameter is gone by
    // the time a request runs.
    const auto simple = [&](const char* action, void (*op)(FakeWorld&, std::int64_t, std::int64_t)) {
        server.handle("friend", action, apiRoute(world, [&world, op](std::int64_t me, BinlogReader& r) {
            op(world, me, r.readVarint());
            return Bytes{};
        }));
    };
    simple("accept", [](FakeWorld& w, std::int64_t me, std::int64_t id) { w.answerRequest(me, id, true); });
    simple("reject", [](FakeWorld& w, std::int64_t me, std::int64_t id) { w.answerRequest(me, id, false); });
    simple("delete", [](FakeWorld& w, std::int64_t me, std::int64_t id) { w.deleteFriend(me, id); });
    simple("block", [](FakeWorld& w, std::int64_t me, std::int64_t id) { w.block(me, id); });
    simple("unblock", [](FakeWorld& w, std::int64_t me, std::int64_t id) { w.unblock(me, id); });
    server.handle("friend", "set_remark", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        // The id must leave the reader before the remark that follows it.
        const std::int64_t user = r.readVarint();
        world.setRemark(me, user, r.readString());
        return Bytes{};
    }));
}

} // namespace zuno::fake
