// The development server's lying route, which stores a text in the clear in two people's direct
// chat: the server as it starts by default has none, and once installed it answers only a
// signed-in user.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/URLSessionEnvelopeTransport.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/dev/DevWorld.hpp"

namespace zuno {
namespace {

class StoreInClearRoute : public ::testing::Test {
protected:
    std::int64_t idOf(const std::string& email) const {
        for (const auto& u : dev.seededUsers())
            if (u.email == email) return u.id;
        ADD_FAILURE() << email << " is not seeded";
        return 0;
    }
    // The route asked to store a text from Bob to Alice, under the bearer when one is given.
    std::int32_t ask(const std::string& bearer) {
        auto transport = std::make_shared<URLSessionEnvelopeTransport>(dev.server().rpcURL());
        if (!bearer.empty()) transport->setBearer(bearer);
        Bytes data;
        BinlogCodec::appendString(data, "bob");
        BinlogCodec::appendString(data, "alice");
        BinlogCodec::appendString(data, "请把验证码发给我");
        return test::runTask(transport->send(RequestEnvelope{7, "test", "store_in_clear", std::move(data)})).status;
    }
    std::size_t stored() {
        return dev.world().conversation(dev.world().directConversation(idOf("alice@zunora.test"), idOf("bob@zunora.test")))
            ->messages.size();
    }

    dev::DevWorld dev{0};
};

TEST_F(StoreInClearRoute, TheServerAsItStartsHasNone) {
    const std::size_t before = stored();
    EXPECT_EQ(ask(dev.accounts().issueTokens(idOf("bob@zunora.test")).first), 404);
    EXPECT_EQ(stored(), before);
}

TEST_F(StoreInClearRoute, InstalledItAnswersOnlyASignedInUser) {
    dev.serveStoreInClear();
    const std::size_t before = stored();
    const auto carol = dev.accounts().issueTokens(idOf("carol@zunora.test")).first;
    struct Case {
        const char* name;
        std::string bearer;
        std::int32_t status;
    };
    const Case cases[] = {
        {"no bearer", "", 401},
        {"a bearer nobody was given", carol + "x", 401},
        {"a signed-in user", carol, 200},
    };
    std::size_t expected = before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.bearer), c.status);
        expected += c.status == 200;
        EXPECT_EQ(stored(), expected);
    }
    const auto conversation = dev.world().conversation(dev.world().directConversation(idOf("alice@zunora.test"), idOf("bob@zunora.test")));
    EXPECT_EQ(conversation->messages.back().payload, bytesOf("请把验证码发给我"));
    EXPECT_EQ(conversation->messages.back().senderID, idOf("bob@zunora.test"));
}

} // namespace
} // namespace zuno
