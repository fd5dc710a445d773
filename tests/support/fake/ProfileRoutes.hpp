#pragma once
// The signed-in user's profile where the account routes and the API world meet: a profile
// save reaches both, and the avatar endpoint stores pictures and serves them back.
#include <cstddef>
#include <functional>
#include <memory>

#include "tests/support/FakeAccountRoutes.hpp"
#include "tests/support/fake/FakeWorld.hpp"

namespace zuno::fake {

struct AvatarStore {
    std::size_t maxBytes = 2 * 1024 * 1024;
    mutable std::mutex mutex;
    std::map<std::string, Bytes> pictures;  // "/avatars/<n>.jpg" -> JPEG
    int next = 1;
    // Keeps a new picture where it outlives the process (the development server's file); called
    // with the lock held.
    std::function<void(const AvatarStore&, const std::string& path)> keep;
};

// "user"/"update_me" (a bearer of either side) writes the account and the world's user.
// POST "/v1/avatar" with a live bearer and a JPEG body stores it under "/avatars/<n>.jpg" and
// answers {"url": that path}: 401 without a live bearer, 415 for another content type, 400 for
// a body that is not a JPEG, 413 above the store's limit. GET "/avatars/..." serves it.
void installProfileRoutes(test::FakeServer& server, std::shared_ptr<test::FakeAccountState> accounts, FakeWorld& world,
                          std::shared_ptr<AvatarStore> avatars = std::make_shared<AvatarStore>());

} // namespace zuno::fake
