/*
 * Signs in a batch of users for tests, creating the unknown ones, and answers each name with its
 * id and a new token pair. The whole request is read before the first user is made, so a malformed
 * one leaves nothing behind. When a world is given, it learns the users and tokens too, and the
 * batch is made friends pair by pair.
 */
#include "tests/support/fake/SeedRoutes.hpp"

#include <optional>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"

namespace zuno::fake {

namespace {

// A known name returns its account's id unchanged. For a new one, the world assigns the id before
// the account lock is taken; without a world the id comes from the accounts' own counter, under
// that lock.
std::int64_t findOrCreate(test::FakeAccountState& accounts, FakeWorld* world, const std::string& name) {
    if (auto known = accounts.userByUsername(name)) return *known;
    std::int64_t id = 0;
    if (world) id = world->addUser(name, name);
    std::lock_guard lock(accounts.mutex);
    if (!world) id = accounts.nextUserID++;
    test::FakeAccount u;
    u.userID = id;
    u.username = name;
    u.nickname = name;
    accounts.users[id] = u;
    accounts.keepLocked();
    return id;
}

} // namespace

void installSeedRoutes(test::FakeServer& server, std::shared_ptr<test::FakeAccountState> accounts, FakeWorld* world) {
    server.handle("test", "seed_users", [accounts, world](const test::FakeRequest& request) {
        std::vector<std::string> names;
        try {
            BinlogReader reader(request.envelope.data);
            auto count = reader.readVarint();
            if (count < 0 || count > 1000) return test::FakeReply::status(400);
            for (std::int64_t i = 0; i < count; ++i) names.push_back(reader.readString());
        } catch (const BinlogError&) {
            return test::FakeReply::status(400);
        }
        Bytes out;
        BinlogCodec::appendInt64(out, static_cast<std::int64_t>(names.size()));
        std::vector<std::int64_t> seeded;
        // A name given twice finds the account made the first time and gets the same id with
        // another token pair. That is why the friend loop below skips equal ids.
        for (const auto& name : names) {
            auto id = findOrCreate(*accounts, world, name);
            seeded.push_back(id);
            auto [access, refresh] = accounts->issueTokens(id);
            if (world) world->adoptToken(access, id);
            BinlogCodec::appendString(out, name);
            BinlogCodec::appendInt64(out, id);
            BinlogCodec::appendString(out, access);
            BinlogCodec::appendString(out, refresh);
        }
        // Users seeded together know each other, so each finds the other among their friends.
        if (world)
            for (std::size_t i = 0; i < seeded.size(); ++i)
                for (std::size_t j = i + 1; j < seeded.size(); ++j)
                    if (seeded[i] != seeded[j] && !world->isFriendOf(seeded[i], seeded[j])) world->makeFriends(seeded[i], seeded[j]);
        return test::FakeReply::ok(std::move(out));
    });
}

} // namespace zuno::fake
