#pragma once
// A signed-in client over a real connection to a server whose media routes are scripted.
#include <gtest/gtest.h>

#include <memory>

#include "tests/core/Api/ApiTestSupport.hpp"
#include "tests/core/Messaging/ScriptedMediaServer.hpp"

namespace zuno::mediatest {

class ScriptedMediaTest : public ::testing::Test {
protected:
    void SetUp() override { client = apitest::connectClient(server, "token-a"); }
    void TearDown() override { apitest::closeClient(client); }

    std::size_t mediaRequests() const {
        std::size_t n = 0;
        for (const auto& r : server.received()) n += r.envelope.route == "media";
        return n;
    }

    test::FakeServer server;
    ScriptedMediaServer media{server};
    std::shared_ptr<ZunoClient> client;
};

} // namespace zuno::mediatest
