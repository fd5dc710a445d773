// Development seeding and the UI-test login: test back doors, built only with test hooks.
#ifdef ZUNO_TEST_HOOKS
#include "app/App/ZunoSession.hpp"

#include "app/App/SessionErrors.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Network/URLSessionEnvelopeTransport.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/URL.hpp"

namespace zuno {

bool ZunoSession::isDevelopmentEndpoint(std::string_view url) {
    auto parsed = URL::parse(url);
    return parsed && parsed->host && (*parsed->host == "localhost" || *parsed->host == "127.0.0.1");
}

// The reply is a count, then for each user a name, a number that is read only to step past it, the
// access token and the refresh token. The reads must keep this order, as each one moves the reader
// on. Decoding errors leave as ZunoError, so callers need not know about BinlogError.
std::map<std::string, Tokens> ZunoSession::decodeSeedUsersResp(ByteView data) {
    std::map<std::string, Tokens> out;
    try {
        BinlogReader reader(data);
        const auto count = reader.readVarint();
        // Without this check a negative count would skip the loop and pass for a valid empty
        // reply. Zero is accepted and gives an empty map.
        if (count < 0) throw ZunoError::payload("seed-users decode: negative user count");
        for (std::int64_t i = 0; i < count; ++i) {
            auto name = reader.readString();
            (void)reader.readVarint();
            auto access = reader.readString();
            auto refresh = reader.readString();
            // The reply carries no expiry, so the pair is given one day from now: 24 × 3,600 =
            // 86,400 seconds. If a name comes twice, the later entry wins.
            out[name] = Tokens{std::move(access), std::move(refresh), Date::now().addingTimeInterval(86'400)};
        }
    } catch (const BinlogError& e) {
        throw ZunoError::payload(std::string("seed-users decode: ") + e.what());
    }
    return out;
}

// The request body is the number of names followed by the names themselves, so two users give the
// count 2 and two strings. A status other than 200 throws before the body is decoded. The
// arguments are taken by value because the coroutine may outlive the caller's originals.
Task<std::map<std::string, Tokens>> ZunoSession::fetchSeedTokens(std::string authBaseURL, std::vector<std::string> users) {
    Bytes payload;
    BinlogCodec::appendInt32(payload, static_cast<std::int32_t>(users.size()));
    for (const auto& u : users) BinlogCodec::appendString(payload, u);
    RequestEnvelope request{AuthClient::defaultRandomSource()(), "test", "seed_users", std::move(payload)};
    URLSessionEnvelopeTransport transport(std::move(authBaseURL));
    auto reply = co_await transport.send(std::move(request));
    if (reply.status != 200) throw ZunoError::server(reply.status, "test.seed_users");
    co_return decodeSeedUsersResp(reply.data);
}

Task<void> ZunoSession::loginForUITest(std::string role) {
    const std::string user = "zuno_test_" + role;
    // Role "A" is paired with "B"; any other role, not just "B", is paired with "A".
    const std::string counterpart = std::string("zuno_test_") + (role == "A" ? "B" : "A");
    logLine("[UITEST] seed-login start user=" + escapeForLog(user) + " counterpart=" + escapeForLog(counterpart) +
            " authBase=" + escapeForLog(authBaseURL_));
    std::map<std::string, Tokens> seeded;
    std::exception_ptr failure;
    try {
        std::vector<std::string> names;
        names.push_back(user);
        // Both accounts are asked for in one request, but only the tokens of user are wired here.
        names.push_back(counterpart);
        seeded = co_await fetchSeedTokens(authBaseURL_, std::move(names));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logLine("[UITEST] seed-login fetchSeedTokens FAILED: " + describeForLog(failure));
        // Rethrown unchanged after logging, so the test sees the original error.
        std::rethrow_exception(failure);
    }
    auto it = seeded.find(user);
    // A reply with status 200 may still lack the user, since the decoder accepts whatever names it
    // is sent.
    if (it == seeded.end()) {
        logLine("[UITEST] seed-login response missing user " + escapeForLog(user));
        throw ZunoError::payload("seed-users response missing " + user);
    }
    // The token itself never reaches the log.
    logLine("[UITEST] seed-login got token (access prefix=" + std::to_string(it->second.access.size()) + " bytes)");
    try {
        co_await wire(it->second);
    } catch (...) {
        // The variable can be used again: a failure from the fetch has already been rethrown
        // above, so it is still null before this step.
        failure = std::current_exception();
    }
    if (failure) {
        logLine("[UITEST] WSS wire FAILED: " + describeForLog(failure));
        std::rethrow_exception(failure);
    }
    logLine(std::string("[UITEST] WSS wire OK, zuno=") + (zuno.get() ? "true" : "false"));
}

} // namespace zuno
#endif
