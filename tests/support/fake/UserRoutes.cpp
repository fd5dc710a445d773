/*
 * Answers user search, profiles, moment covers and friend settings from FakeWorld. Handlers read
 * their fields in wire order, make their calls on the world and encode the result, while the ones
 * that only change something return an empty body. Search and profile share one user encoding, so
 * a change to it alters both replies.
 */
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/FakeRouteSupport.hpp"

namespace zuno::fake {

namespace {

using C = BinlogCodec;

// The last two fields depend on who asks: the mutual friends and the friend flag are worked out
// between the caller and this user, so one person encodes differently for different callers.
void appendUser(Bytes& out, FakeWorld& world, std::int64_t me, const FakeWorld::User& u) {
    C::appendVarint(out, u.id);
    C::appendString(out, u.username);
    C::appendString(out, u.nickname);
    C::appendString(out, u.avatarURL);
    C::appendVarint(out, world.mutualFriends(me, u.id));
    C::appendBool(out, world.isFriendOf(me, u.id));
}

} // namespace

void installUserRoutes(test::FakeServer& server, FakeWorld& world) {
    server.handle("user", "search", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::string query = r.readString();
        (void)r.readVarint(); // mode
        const auto users = world.searchUsers(me, query);
        Bytes out;
        C::appendVarint(out, static_cast<std::int64_t>(users.size()));
        for (const auto& u : users) appendUser(out, world, me, u);
        return out;
    }));
    server.handle("user", "profile", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        Bytes out;
        const auto u = world.user(r.readVarint());
        // Acts as a count of 0 or 1. An unknown id is a normal answer holding just 0 here, whereas
        // moment_cover_get answers it with 404.
        C::appendVarint(out, u ? 1 : 0);
        if (u) appendUser(out, world, me, *u);
        return out;
    }));
    server.handle("user", "moment_cover_get", apiRoute(world, [&world](std::int64_t, BinlogReader& r) {
        const std::int64_t id = r.readVarint();
        const auto u = world.user(id);
        if (!u) throw FakeStatus(404);
        Bytes out;
        C::appendVarint(out, u->id);
        C::appendVarint(out, u->coverFileID);
        C::appendString(out, u->coverURL);
        return out;
    }));
    server.handle("user", "moment_cover_set", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        // Read before the call below, because the id comes first on the wire and C++ leaves the
        // order of argument evaluation open.
        const std::int64_t fileID = r.readVarint();
        world.setCover(me, fileID, r.readString());
        return Bytes{};
    }));
    server.handle("user", "settings_get", apiRoute(world, [&world](std::int64_t me, BinlogReader&) {
        const auto u = world.user(me);
        Bytes out;
        C::appendBool(out, u->allowByID);
        C::appendBool(out, u->allowByQR);
        return out;
    }));
    server.handle("user", "settings_update", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        // Any non-zero byte counts as true. The setting for finding by id comes first, then the
        // one for QR.
        const bool byID = r.readByte() != 0;
        const bool byQR = r.readByte() != 0;
        world.setFriendSettings(me, byID, byQR);
        return Bytes{};
    }));
    server.handle("user", "update_me", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        // The first two fields get statements of their own to fix the reading order; the bio can
        // be read inside the call since it is the only read left.
        const std::string nickname = r.readString();
        const std::string avatar = r.readString();
        world.updateMe(me, nickname, avatar, r.readString());
        return Bytes{};
    }));
}

} // namespace zuno::fake
