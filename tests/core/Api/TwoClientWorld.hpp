#pragma once
// Alice and Bob on the fake server's world, each with a client over a real loopback socket; the
// keys of both come from one map, so what one seals the other opens.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/Network/ZunoClient.hpp"
#include "tests/core/Api/ApiTestSupport.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/FakeWorld.hpp"

namespace zuno::apitest {

struct TwoClientWorld {
    // The world's routes served on the server, and Alice and Bob added to it.
    void addAliceAndBob() {
        fake::installFakeApiRoutes(server, world);
        alice = world.addUser("alice", "Alice");
        bob = world.addUser("bob", "Bob");
    }
    void closeClients() {
        closeClient(a);
        closeClient(b);
    }
    std::size_t requestsOf(const std::string& route, const std::string& action) const {
        return server.receivedCount(route, action);
    }

    test::LogCapture logs;
    test::FakeServer server;
    fake::FakeWorld world;
    std::int64_t alice = 0;
    std::int64_t bob = 0;
    std::shared_ptr<std::map<std::int64_t, Bytes>> keyMap = std::make_shared<std::map<std::int64_t, Bytes>>();
    std::shared_ptr<ZunoClient> a;
    std::shared_ptr<ZunoClient> b;
};

} // namespace zuno::apitest
