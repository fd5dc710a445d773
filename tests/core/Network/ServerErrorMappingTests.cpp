/*
 * Checks how a server answer becomes a ZunoError. A table feeds status, action and body to
 * mapServerError and compares the optional error that comes back, where nullopt means success. A
 * second test checks that checkServerStatus throws what the mapping yields. The table rests on
 * ZunoError equality, so the last test pins that down, along with the text a conflict error shows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Network/ServerErrorMapping.hpp"

using namespace zuno;

TEST(ServerErrorMapping, StatusActionAndBodyTable) {
    struct Case { std::int32_t status; const char* action; std::string body; std::optional<ZunoError> expected; };
    const auto server = [](std::int64_t code, std::string kind) { return std::optional(ZunoError::server(code, kind)); };
    // A usable body beats the fallback by status: 409 for "recall" gives "recall.tooLate" with an
    // empty body, but "recall.notSender" when the body's kind says so. Blank or non-string fields
    // are passed over and text is trimmed, so a kind of two spaces lets " name \n" through as
    // "name". With no usable field, the whole body becomes the kind.
    const Case cases[] = {
        {200, "x", "{\"kind\":\"k\"}", std::nullopt},
        {401, "x", "{\"kind\":\"k\"}", ZunoError::auth(AuthError::tokenInvalid())},
        {409, "recall", "", server(409, "recall.tooLate")},
        {409, "edit", "", server(409, "edit.tooLate")},
        {409, "conv.list", "", server(409, "conv.list.staleData")},
        {409, "", "", server(409, "staleData")},
        {403, "edit", "", server(403, "edit.notSender")},
        {403, "", "", server(403, ".notSender")},
        {404, "friend.accept", "", server(404, "message.notFound")},
        {400, "", "", server(400, "badRequest")},
        {400, "user.search", "", server(400, "user.search.badRequest")},
        {413, "im.send", "", server(413, "payload.tooLarge")},
        {502, "im.pull_history", "", server(502, "im.pull_history.internal")},
        {502, "", "", server(502, "unknown")},
        {418, "user.search", "", server(418, "user.search.unknown")},
        {201, "user.search", "", server(201, "user.search.unknown")},
        {-1, "", "", server(-1, "unknown")},
        {409, "recall", "{\"kind\":\"recall.notSender\"}", server(409, "recall.notSender")},
        {500, "a", "{\"kind\":\"  \",\"error\":\" name \\n\"}", server(500, "name")},
        {500, "a", "{\"kind\":5}", server(500, "{\"kind\":5}")},
        {500, "a", "{}", server(500, "{}")},
        {500, "a", "  \n", server(500, "a.internal")},
        {500, "a", "  gateway down\r\n", server(500, "gateway down")},
        {500, "a", "{\"kind\":null,\"message\":\"m\"}", server(500, "m")},
    };
    for (const auto& c : cases) {
        ResponseEnvelope r{1, c.status, 0, bytesOf(c.body)};
        EXPECT_EQ(mapServerError(r, c.action), c.expected) << c.status << " " << c.action << " " << c.body;
    }
}

TEST(ServerErrorMapping, CheckThrowsTheMappedError) {
    EXPECT_NO_THROW(checkServerStatus({1, 200, 0, {}}, "x"));
    try {
        checkServerStatus({1, 409, 0, {}}, "recall");
        // Reached only when nothing was thrown; without it a silent return would pass the test.
        FAIL();
    } catch (const ZunoError& e) {
        EXPECT_EQ(e, ZunoError::server(409, "recall.tooLate"));
    }
}

TEST(ZunoError, EqualityByCaseAndPayload) {
    EXPECT_EQ(ZunoError::server(409, "recall.tooLate"), ZunoError::server(409, "recall.tooLate"));
    EXPECT_NE(ZunoError::server(409, "recall.tooLate"), ZunoError::server(400, "recall.tooLate"));
    EXPECT_NE(ZunoError::auth(AuthError::tokenInvalid()), ZunoError::auth(AuthError::requiresLogin()));
    EXPECT_NE(AuthError::accountConflict("m", "n", "apple"), AuthError::accountConflict("m", "n", "google"));
    EXPECT_NE(ZunoError::network("x"), ZunoError::payload("x"));
    // NaN differs from itself, so two timeouts of the same case still compare unequal: the payload
    // decides too.
    EXPECT_NE(ZunoError::timeout(NAN), ZunoError::timeout(NAN));
    // A conflict's text never carries its merge token.
    EXPECT_EQ(std::string(ZunoError::auth(AuthError::accountConflict("secret-token", "n", "p")).what()),
              "auth(accountConflict)");
}
