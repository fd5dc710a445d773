#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.hpp"
#include "tests/support/FakeServer.hpp"

namespace zuno::test {

struct FakeAccount {
    std::int64_t userID = 0;
    std::string email;
    bool emailVerified = false;
    std::string username;
    std::string password; // a salted verifier (passwordVerifier), never the password itself
    std::string nickname, avatarURL, bio;
    std::set<std::string> socialProviders;
    Bytes publicKey;
    Bytes seedCheck;
    std::int64_t identityInitializedAt = 0;
};

// What an outside provider's verified ID token says of its user.
struct VerifiedIdToken {
    std::string subject;
    std::string email;
    std::string name;
};

// In-memory accounts behind the fake server's "user", "identity" and "group"/"get_wrapped_key"
// routes. Handlers run on the server's thread; every member is guarded by `mutex`.
struct FakeAccountState {
    mutable std::mutex mutex;
    std::int64_t nextUserID = 1000;
    int nextToken = 1;
    int nextCode = 0;
    std::map<std::int64_t, FakeAccount> users;
    std::map<std::string, std::int64_t> accessTokens;  // live access token -> user
    std::map<std::string, std::int64_t> refreshTokens; // live refresh token -> user
    std::map<std::string, std::string> otpCodes;       // e-mail -> last code sent
    std::map<std::string, std::chrono::system_clock::time_point> otpExpiry; // e-mail -> end of its code
    std::chrono::seconds otpLifetime{600};
    std::map<std::string, int> otpWrongTries;          // e-mail -> wrong codes tried since its code was sent
    // Wrong tries a code takes: the last of them spends it, so a code cannot be guessed.
    int maxCodeTries = 5;
    std::map<std::string, std::int64_t> socialLogins;  // "provider:idToken" -> user
    struct Conflict {
        std::string mergeToken, nickname, provider;
        std::int64_t userID = 0;
    };
    std::map<std::string, Conflict> socialConflicts;           // "provider:idToken" -> conflict
    // Providers whose ID tokens are checked: provider -> verifier (none for a token it refuses).
    // A verified token signs in as "provider:subject"; its e-mail meeting another account is a
    // conflict whose merge token links the two.
    std::map<std::string, std::function<std::optional<VerifiedIdToken>(const std::string& idToken)>> idTokenVerifiers;
    struct PendingMerge {
        std::string loginKey; // "provider:subject"
        std::string provider;
        std::int64_t userID = 0;
    };
    std::map<std::string, PendingMerge> pendingMerges; // merge token -> the sign-in to link
    std::map<std::pair<std::int64_t, std::int64_t>, Bytes> wrappedGroupKeys; // (group, user) -> wrapped key
    std::map<std::string, int> calls;                          // "route.action" -> count
    // Makes the token pair of a sign-in (default: opaque "acc-..."/"ref-..." texts); a refresh
    // passes the refresh token the pair replaces, a sign-in an empty one.
    std::function<std::pair<std::string, std::string>(std::int64_t userID, const std::string& replacedRefresh)> tokenIssuer;
    // Told of every e-mail code the server "sends" (called with the lock held).
    std::function<void(const std::string& email, const std::string& code)> onCodeSent;
    // Keeps the state where it outlives the process (the development server's file): called with
    // the lock held after every call and helper that may have changed it.
    std::function<void(const FakeAccountState&)> keep;
    void keepLocked() const {
        if (keep) keep(*this);
    }

    // Helpers for tests; each takes the lock.
    std::int64_t addUser(const std::string& email, const std::string& password);
    // Issues a fresh token pair for the user: {access, refresh}.
    std::pair<std::string, std::string> issueTokens(std::int64_t userID);
    // Stops these access and refresh tokens from working (a session that was signed out).
    void endSessions(const std::vector<std::string>& tokens);
    std::optional<std::string> lastCode(const std::string& email) const;
    // Ends the validity of the code last sent to the address.
    void expireCode(const std::string& email);
    std::optional<FakeAccount> user(std::int64_t userID) const;
    // The account of an e-mail address, whatever the letters' case.
    std::optional<std::int64_t> userByEmail(const std::string& email) const;
    std::optional<std::int64_t> userByUsername(const std::string& username) const;
    void setPublicKey(std::int64_t userID, Bytes key);
    void setWrappedGroupKey(std::int64_t groupID, std::int64_t userID, Bytes wrapped);
    void addSocialConflict(const std::string& provider, const std::string& idToken, Conflict conflict);
    int callCount(const std::string& label) const;
};

// What an account keeps of a password, and whether a password matches it.
std::string passwordVerifier(const std::string& password);
bool passwordMatches(const std::string& verifier, const std::string& password);

// Registers the handlers on `server`. Calls other than the logins, the code requests, password
// reset and refresh need a live access token as bearer, else the envelope status is 401.
void installAccountRoutes(FakeServer& server, std::shared_ptr<FakeAccountState> state);

} // namespace zuno::test
