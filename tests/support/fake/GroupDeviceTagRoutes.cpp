/*
 * Registers the group, device, tag and video handlers, with one installer for each family. A
 * handler decodes its fields in wire order, passes them to the FakeWorld and encodes the result;
 * fields the world has no use for are still read when others follow, to keep the reader in step.
 * Lists go out as a count followed by their rows. The handlers refer to the world without owning
 * it, so it must outlive them.
 */
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/FakeRouteSupport.hpp"

namespace zuno::fake {

namespace {
using C = BinlogCodec;
}

void installGroupRoutes(test::FakeServer& server, FakeWorld& world) {
    server.handle("group", "create", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::string name = r.readString();
        const std::int64_t count = r.readVarint();
        std::vector<std::int64_t> members;
        // Each member is an id followed by a byte field, which is read and dropped so that the
        // next id is found. A count of zero or less skips the loop and leaves the member list
        // empty.
        for (std::int64_t i = 0; i < count; ++i) {
            members.push_back(r.readVarint());
            (void)r.readBytesView();
        }
        return C::encodeVarint(world.createGroup(me, name, members));
    }));
    server.handle("group", "add_member", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t group = r.readVarint();
        const std::int64_t user = r.readVarint();
        (void)r.readBytesView();
        world.addGroupMember(me, group, user);
        return Bytes{};
    }));
    server.handle("group", "delete", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        world.deleteGroup(me, r.readVarint());
        return Bytes{};
    }));
    server.handle("group", "members", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        // The result carries the owner's id beside the members, which the rows below need for
        // their flag.
        const auto group = world.groupMembers(me, r.readVarint());
        Bytes out;
        C::appendVarint(out, static_cast<std::int64_t>(group.members.size()));
        for (const auto& u : group.members) {
            C::appendVarint(out, u.id);
            C::appendString(out, u.nickname);
            C::appendString(out, u.avatarURL);
            // Ownership is worked out for each row: with owner 7 and members 5 and 7, the flags
            // are false and true.
            C::appendBool(out, u.id == group.owner);
        }
        return out;
    }));
    server.handle("group", "leave", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        world.leaveGroup(me, r.readVarint());
        return Bytes{};
    }));
}

void installDeviceRoutes(test::FakeServer& server, FakeWorld& world) {
    // Registration and listing use sessionRoute because they need the caller's whole session, not
    // just the user id.
    server.handle("device", "register", sessionRoute(world, [&world](const FakeWorld::Session& caller, BinlogReader& r) {
        const std::int32_t platform = readInt32Field(r);
        (void)r.readString();
        (void)r.readString();
        // The last of three strings is the one handed on; the two before it are read only to reach
        // it.
        world.registerDevice(caller, platform, r.readString());
        return Bytes{};
    }));
    server.handle("device", "list", sessionRoute(world, [&world](const FakeWorld::Session& caller, BinlogReader&) {
        const auto devices = world.devicesOf(caller.userID);
        Bytes out;
        C::appendVarint(out, static_cast<std::int64_t>(devices.size()));
        for (const auto& d : devices) {
            C::appendVarint(out, d.id);
            C::appendVarint(out, d.platform);
            C::appendString(out, d.appVersion);
            C::appendString(out, d.name);
            C::appendVarint(out, d.lastSeenMs);
            C::appendVarint(out, d.lastLoginMs);
            // Marks the device the request came from by comparing with the session's device id.
            // The flag travels as a varint 1 or 0, not as a bool.
            C::appendVarint(out, d.id == caller.deviceID ? 1 : 0);
        }
        return out;
    }));
    server.handle("device", "revoke", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        world.revokeDevice(me, r.readVarint());
        return Bytes{};
    }));
}

void installTagRoutes(test::FakeServer& server, FakeWorld& world) {
    server.handle("tag", "create", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        // The leading field has to be 0; another value ends the request with status 400 before a
        // tag is made.
        if (r.readVarint() != 0) throw FakeStatus(400);
        const std::string name = r.readString();
        return C::encodeVarint(world.createTag(me, name, readInt32Field(r)));
    }));
    server.handle("tag", "rename", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t id = r.readVarint();
        // The name is taken out first so that the only read left inside the call below is the
        // number after it.
        const std::string name = r.readString();
        world.renameTag(me, id, name, readInt32Field(r));
        return Bytes{};
    }));
    server.handle("tag", "delete", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        world.deleteTag(me, r.readVarint());
        return Bytes{};
    }));
    server.handle("tag", "list", apiRoute(world, [&world](std::int64_t me, BinlogReader&) {
        const auto tags = world.tagsOf(me);
        Bytes out;
        C::appendVarint(out, static_cast<std::int64_t>(tags.size()));
        for (const auto& t : tags) {
            C::appendVarint(out, t.id);
            C::appendString(out, t.name);
            C::appendVarint(out, t.sortOrder);
        }
        return out;
    }));
    // Registers two actions that differ in one flag. It is captured by value, because the loop
    // variable ends with each pass while the handler stays.
    for (const bool add : {true, false}) {
        server.handle("tag", add ? "add_friend" : "remove_friend", apiRoute(world, [&world, add](std::int64_t me, BinlogReader& r) {
            const std::int64_t tag = r.readVarint();
            world.tagFriend(me, tag, r.readVarint(), add);
            return Bytes{};
        }));
    }
}

void installVideoRoutes(test::FakeServer& server, FakeWorld& world) {
    server.handle("video", "feed", apiRoute(world, [&world](std::int64_t, BinlogReader& r) {
        const std::int64_t cursor = r.readVarint();
        const std::int32_t limit = readInt32Field(r);
        const auto videos = world.videos();
        Bytes out;
        // The cursor is an index into the video list, and a negative one starts at the beginning.
        const std::int64_t start = std::max<std::int64_t>(0, cursor);
        // A negative limit counts as 0. With 5 videos, cursor 3 and limit 10, start is 3 and end
        // is 5, so two rows go out.
        const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(videos.size()), start + std::max(limit, 0));
        // A cursor past the end makes the difference negative: cursor 9 of 5 videos gives 5 - 9,
        // which is sent as a count of 0 to match a loop that does not run.
        C::appendVarint(out, std::max<std::int64_t>(0, end - start));
        for (std::int64_t i = start; i < end; ++i) C::appendString(out, videos[static_cast<std::size_t>(i)]);
        C::appendVarint(out, 0);
        C::appendVarint(out, 0);
        // The next cursor is the first index not sent, or 0 once the list is used up. Cursor 0 and
        // limit 2 of 5 videos give 2; a page that reaches index 5 gives 0.
        C::appendVarint(out, end < static_cast<std::int64_t>(videos.size()) ? end : 0);
        return out;
    }));
    server.handle("video", "like", apiRoute(world, [&world](std::int64_t me, BinlogReader& r) {
        const std::int64_t id = r.readVarint();
        // A negative id is turned away with 404 before the world is asked; a like the world
        // refuses becomes 403.
        if (id < 0) throw FakeStatus(404);
        if (!world.likeVideo(me, id)) throw FakeStatus(403);
        return Bytes{};
    }));
}

} // namespace zuno::fake
