/*
 * Lets a signed-in user change their profile and picture, where the user may be known to the
 * account state, the world or both. A bearer is resolved to a user id through the accounts first
 * and the world second, and that id drives both writes of a profile save. An uploaded picture is
 * checked, stored in the shared AvatarStore under a numbered path, and found again by that exact
 * path when it is requested.
 */
#include "tests/support/fake/ProfileRoutes.hpp"

#include <nlohmann/json.hpp>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"

namespace zuno::fake {

namespace {

// The inner block releases the account lock before the world is asked. The result is empty when
// neither side knows the bearer, which callers answer with 401.
std::optional<std::int64_t> userOf(test::FakeAccountState& accounts, FakeWorld& world, const std::string& bearer) {
    {
        std::lock_guard lock(accounts.mutex);
        auto it = accounts.accessTokens.find(bearer);
        if (it != accounts.accessTokens.end()) return it->second;
    }
    return world.userForBearer(bearer);
}

// The prefix counts only at the very start: "Bearer abc" gives "abc", and anything else gives an
// empty string.
std::string bearerOf(const std::string& authorization) {
    const std::string prefix = "Bearer ";
    return authorization.rfind(prefix, 0) == 0 ? authorization.substr(prefix.size()) : std::string();
}

} // namespace

void installProfileRoutes(test::FakeServer& server, std::shared_ptr<test::FakeAccountState> accounts, FakeWorld& world,
                          std::shared_ptr<AvatarStore> avatars) {
    server.handle("user", "update_me", [accounts, &world](const test::FakeRequest& request) {
        auto me = userOf(*accounts, world, request.bearer);
        if (!me) return test::FakeReply::status(401);
        std::string nickname, avatar, bio;
        // All three fields are read before anything is written, so a request cut short gets 400
        // and changes neither side.
        try {
            BinlogReader r(request.envelope.data);
            nickname = r.readString();
            avatar = r.readString();
            bio = r.readString();
        } catch (const BinlogError&) {
            return test::FakeReply::status(400);
        }
        {
            std::lock_guard lock(accounts->mutex);
            ++accounts->calls["user.update_me"];
            if (auto it = accounts->users.find(*me); it != accounts->users.end()) {
                it->second.nickname = nickname;
                it->second.avatarURL = avatar;
                it->second.bio = bio;
            }
            // Called while the account mutex is still held, after the call count and the fields
            // have changed.
            accounts->keepLocked();
        }
        // Done after the account lock is released, and skipped for a user the world does not have.
        if (world.user(*me)) world.updateMe(*me, nickname, avatar, bio);
        return test::FakeReply::ok();
    });
    server.handleHttp("/v1/avatar", [accounts, &world, avatars](const test::FakeHttpRequest& request) {
        if (request.method != "POST") return test::FakeReply::http(405);
        if (!userOf(*accounts, world, bearerOf(request.authorization))) return test::FakeReply::http(401, bytesOf("login required"));
        if (request.contentType != "image/jpeg") return test::FakeReply::http(415);
        if (request.body.size() > avatars->maxBytes) return test::FakeReply::http(413);
        // The length is tested first so that the two index reads stay in bounds. 0xFF 0xD8 is the
        // marker a JPEG starts with.
        if (request.body.size() < 4 || request.body[0] != 0xFF || request.body[1] != 0xD8) return test::FakeReply::http(400);
        std::string path;
        {
            std::lock_guard lock(avatars->mutex);
            // The number is taken under the lock, so two uploads at once cannot share a path.
            path = "/avatars/" + std::to_string(avatars->next++) + ".jpg";
            avatars->pictures[path] = request.body;
            if (avatars->keep) avatars->keep(*avatars, path);
        }
        return test::FakeReply::http(200, bytesOf(nlohmann::json{{"url", path}}.dump()));
    });
    server.handleHttp("/avatars/", [avatars](const test::FakeHttpRequest& request) {
        std::lock_guard lock(avatars->mutex);
        auto it = avatars->pictures.find(request.target);
        if (request.method != "GET" || it == avatars->pictures.end()) return test::FakeReply::http(404);
        return test::FakeReply::http(200, it->second);
    });
}

} // namespace zuno::fake
