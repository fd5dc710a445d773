#include "tests/support/FakeAccountRoutes.hpp"

#include <algorithm>
#include <cctype>
#include <array>
#include <chrono>
#include <stdexcept>
#include <functional>
#include <tuple>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "platform/crypto/Argon2id.hpp"
#include "platform/crypto/SecureRandom.hpp"

namespace zuno::test {

namespace {

using Lock = std::lock_guard<std::mutex>;

Bytes loginResp(const FakeAccount& u, const std::pair<std::string, std::string>& tokens) {
    Bytes out;
    BinlogCodec::appendInt64(out, u.userID);
    BinlogCodec::appendString(out, tokens.first);
    BinlogCodec::appendString(out, tokens.second);
    BinlogCodec::appendInt64(out, u.identityInitializedAt);
    BinlogCodec::appendBytes(out, u.seedCheck);
    return out;
}

FakeReply refused(const char* kind, std::int32_t status = 400) {
    return FakeReply::text(status, std::string("{\"kind\":\"") + kind + "\"}");
}

std::pair<std::string, std::string> issueLocked(FakeAccountState& s, std::int64_t userID, const std::string& replacedRefresh = {}) {
    int n = s.nextToken++;
    std::string access = "acc-" + std::to_string(userID) + "-" + std::to_string(n) + "-secretA";
    std::string refresh = "ref-" + std::to_string(userID) + "-" + std::to_string(n) + "-secretR";
    if (s.tokenIssuer) std::tie(access, refresh) = s.tokenIssuer(userID, replacedRefresh);
    s.accessTokens[access] = userID;
    s.refreshTokens[refresh] = userID;
    return {access, refresh};
}

std::int64_t createLocked(FakeAccountState& s) {
    FakeAccount u;
    u.userID = s.nextUserID++;
    s.users[u.userID] = u;
    return u.userID;
}

FakeAccount* findByLogin(FakeAccountState& s, const std::string& login) {
    for (auto& [id, u] : s.users)
        if ((!u.email.empty() && u.email == login) || (!u.username.empty() && u.username == login)) return &u;
    return nullptr;
}

// Lower-case letters, digits and underscores, 3 to 30, starting with a letter.
bool validUsername(const std::string& name) {
    if (name.size() < 3 || name.size() > 30 || name[0] < 'a' || name[0] > 'z') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

void spendCode(FakeAccountState& s, const std::string& email) {
    s.otpCodes.erase(email);
    s.otpExpiry.erase(email);
    s.otpWrongTries.erase(email);
}

// Takes the code last sent to the address: none when it matches and is still valid, else the
// refusal's kind. A code is spent by its first correct use, or by the last wrong try it takes.
std::optional<const char*> takeCode(FakeAccountState& s, const std::string& email, const std::string& code) {
    auto it = s.otpCodes.find(email);
    if (it == s.otpCodes.end()) return "user.invalidCode";
    if (it->second != code) {
        if (++s.otpWrongTries[email] >= s.maxCodeTries) spendCode(s, email);
        return "user.invalidCode";
    }
    auto expiry = s.otpExpiry.find(email);
    const bool expired = expiry != s.otpExpiry.end() && std::chrono::system_clock::now() >= expiry->second;
    spendCode(s, email);
    if (expired) return "user.codeExpired";
    return std::nullopt;
}

// How the existing account signs in, as a conflict names it.
std::string providerOf(const FakeAccount& u) {
    if (!u.email.empty() && (!u.password.empty() || u.emailVerified)) return "email";
    if (!u.socialProviders.empty()) return *u.socialProviders.begin();
    return "email";
}

void revokeLocked(FakeAccountState& s, std::int64_t userID) {
    std::erase_if(s.accessTokens, [&](const auto& e) { return e.second == userID; });
    std::erase_if(s.refreshTokens, [&](const auto& e) { return e.second == userID; });
}

// A handler that reads its payload; a payload that does not read is a bad request.
using Body = std::function<FakeReply(FakeAccountState&, BinlogReader&, const FakeRequest&)>;
using AuthedBody = std::function<FakeReply(FakeAccountState&, BinlogReader&, FakeAccount&)>;

void route(FakeServer& server, const std::shared_ptr<FakeAccountState>& state, const std::string& r,
           const std::string& a, Body body) {
    server.handle(r, a, [state, body, label = r + "." + a](const FakeRequest& req) {
        Lock lock(state->mutex);
        ++state->calls[label];
        BinlogReader reader(req.envelope.data);
        FakeReply reply = [&] {
            try {
                return body(*state, reader, req);
            } catch (const BinlogError&) {
                return refused("badPayload");
            }
        }();
        state->keepLocked();
        return reply;
    });
}

void authed(FakeServer& server, const std::shared_ptr<FakeAccountState>& state, const std::string& r,
            const std::string& a, AuthedBody body) {
    route(server, state, r, a, [body](FakeAccountState& s, BinlogReader& reader, const FakeRequest& req) {
        auto it = s.accessTokens.find(req.bearer);
        if (req.bearer.empty() || it == s.accessTokens.end()) return FakeReply::status(401);
        return body(s, reader, s.users.at(it->second));
    });
}

// A sign-in with a token the provider's verifier checked: its subject is the identity, and an
// e-mail that already belongs to another account is a conflict until the user merges.
FakeReply verifiedSocialLogin(FakeAccountState& s, const std::string& provider, const VerifiedIdToken& id) {
    const std::string key = provider + ":" + id.subject;
    if (auto known = s.socialLogins.find(key); known != s.socialLogins.end()) {
        auto& u = s.users.at(known->second);
        return FakeReply::ok(loginResp(u, issueLocked(s, u.userID)));
    }
    for (auto& [uid, u] : s.users) {
        if (id.email.empty() || u.email != id.email) continue;
        FakeAccountState::Conflict c{"merge-" + std::to_string(crypto::randomUInt64()), u.nickname, providerOf(u), uid};
        s.pendingMerges[c.mergeToken] = FakeAccountState::PendingMerge{key, provider, uid};
        Bytes out;
        BinlogCodec::appendString(out, c.mergeToken);
        BinlogCodec::appendString(out, c.nickname);
        BinlogCodec::appendString(out, c.provider);
        return FakeReply::status(409, std::move(out));
    }
    auto& u = s.users[createLocked(s)];
    u.email = id.email;
    u.emailVerified = !id.email.empty();
    u.nickname = id.name;
    u.socialProviders.insert(provider);
    s.socialLogins[key] = u.userID;
    return FakeReply::ok(loginResp(u, issueLocked(s, u.userID)));
}

FakeReply socialLogin(FakeAccountState& s, const std::string& provider, const std::string& idToken,
                      const std::string& fullName) {
    auto v = s.idTokenVerifiers.find(provider);
    if (v != s.idTokenVerifiers.end() && std::count(idToken.begin(), idToken.end(), '.') == 2) {
        auto verified = v->second(idToken);
        if (!verified) return refused("user.invalidIdToken");
        return verifiedSocialLogin(s, provider, *verified);
    }
    const std::string key = provider + ":" + idToken;
    if (auto c = s.socialConflicts.find(key); c != s.socialConflicts.end()) {
        Bytes out;
        BinlogCodec::appendString(out, c->second.mergeToken);
        BinlogCodec::appendString(out, c->second.nickname);
        BinlogCodec::appendString(out, c->second.provider);
        return FakeReply::status(409, std::move(out));
    }
    if (idToken.empty()) return refused("user.invalidIdToken");
    auto [it, fresh] = s.socialLogins.emplace(key, 0);
    if (fresh) {
        it->second = createLocked(s);
        s.users[it->second].nickname = fullName;
        s.users[it->second].socialProviders.insert(provider);
    }
    auto& u = s.users.at(it->second);
    return FakeReply::ok(loginResp(u, issueLocked(s, u.userID)));
}

} // namespace

namespace {
// Light parameters: a fake server's accounts, checked on every password sign-in of the tests.
std::string passwordHash(const std::string& password, ByteView salt) {
    std::array<std::uint8_t, 32> hash{};
    if (crypto::argon2idHashRaw(crypto::Argon2idParams{1, 8192, 1}, bytesOf(password), salt, hash) != 0)
        throw std::runtime_error("argon2id failed");
    return toHex(ByteView(hash.data(), hash.size()));
}
} // namespace

std::string passwordVerifier(const std::string& password) {
    const Bytes salt = crypto::randomBytes(16);
    return toHex(salt) + "$" + passwordHash(password, salt);
}

bool passwordMatches(const std::string& verifier, const std::string& password) {
    const auto dollar = verifier.find('$');
    if (dollar == std::string::npos) return false;
    try {
        return passwordHash(password, fromHex(std::string_view(verifier).substr(0, dollar))) == verifier.substr(dollar + 1);
    } catch (const std::invalid_argument&) {
        return false;
    }
}

std::int64_t FakeAccountState::addUser(const std::string& email, const std::string& password) {
    Lock lock(mutex);
    auto id = createLocked(*this);
    users[id].email = email;
    users[id].password = passwordVerifier(password);
    keepLocked();
    return id;
}

std::pair<std::string, std::string> FakeAccountState::issueTokens(std::int64_t userID) {
    Lock lock(mutex);
    auto tokens = issueLocked(*this, userID);
    keepLocked();
    return tokens;
}

void FakeAccountState::endSessions(const std::vector<std::string>& tokens) {
    Lock lock(mutex);
    for (const auto& t : tokens) {
        accessTokens.erase(t);
        refreshTokens.erase(t);
    }
    keepLocked();
}

std::optional<std::string> FakeAccountState::lastCode(const std::string& email) const {
    Lock lock(mutex);
    auto it = otpCodes.find(email);
    if (it == otpCodes.end()) return std::nullopt;
    return it->second;
}

void FakeAccountState::expireCode(const std::string& email) {
    Lock lock(mutex);
    otpExpiry[email] = std::chrono::system_clock::now() - std::chrono::seconds(1);
    keepLocked();
}

std::optional<FakeAccount> FakeAccountState::user(std::int64_t userID) const {
    Lock lock(mutex);
    auto it = users.find(userID);
    if (it == users.end()) return std::nullopt;
    return it->second;
}

std::optional<std::int64_t> FakeAccountState::userByUsername(const std::string& username) const {
    Lock lock(mutex);
    for (const auto& [id, account] : users)
        if (account.username == username) return id;
    return std::nullopt;
}

std::optional<std::int64_t> FakeAccountState::userByEmail(const std::string& email) const {
    const auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const auto wanted = lower(email);
    Lock lock(mutex);
    for (const auto& [id, account] : users)
        if (!account.email.empty() && lower(account.email) == wanted) return id;
    return std::nullopt;
}

void FakeAccountState::setPublicKey(std::int64_t userID, Bytes key) {
    Lock lock(mutex);
    users[userID].userID = userID;
    users[userID].publicKey = std::move(key);
    keepLocked();
}

void FakeAccountState::setWrappedGroupKey(std::int64_t groupID, std::int64_t userID, Bytes wrapped) {
    Lock lock(mutex);
    wrappedGroupKeys[{groupID, userID}] = std::move(wrapped);
    keepLocked();
}

void FakeAccountState::addSocialConflict(const std::string& provider, const std::string& idToken, Conflict conflict) {
    Lock lock(mutex);
    socialConflicts[provider + ":" + idToken] = std::move(conflict);
    keepLocked();
}

int FakeAccountState::callCount(const std::string& label) const {
    Lock lock(mutex);
    auto it = calls.find(label);
    return it == calls.end() ? 0 : it->second;
}

void installAccountRoutes(FakeServer& server, std::shared_ptr<FakeAccountState> state) {
    using S = FakeAccountState;
    using R = BinlogReader;
    using Q = const FakeRequest&;

    route(server, state, "user", "login_apple", [](S& s, R& r, Q) {
        auto idToken = r.readString();
        auto fullName = r.readString();
        r.readString(); // e-mail field
        return socialLogin(s, "apple", idToken, fullName);
    });
    route(server, state, "user", "login_google", [](S& s, R& r, Q) { return socialLogin(s, "google", r.readString(), ""); });

    auto registerWith = [](bool byEmail) {
        return [byEmail](S& s, R& r, Q) {
            auto login = r.readString();
            auto password = r.readString();
            if (login.empty() || password.empty()) return refused("user.missingField");
            if (!byEmail && !validUsername(login)) return refused("user.invalidUsername", 422);
            if (findByLogin(s, login)) return FakeReply::status(409);
            auto id = createLocked(s);
            auto& u = s.users[id];
            (byEmail ? u.email : u.username) = login;
            u.password = passwordVerifier(password);
            return FakeReply::ok(loginResp(u, issueLocked(s, id)));
        };
    };
    route(server, state, "user", "register_email", registerWith(true));
    route(server, state, "user", "register_username", registerWith(false));

    route(server, state, "user", "login_password", [](S& s, R& r, Q) {
        auto login = r.readString();
        auto password = r.readString();
        auto* u = findByLogin(s, login);
        if (!u) return refused("user.notFound", 404);
        if (u->password.empty() || !passwordMatches(u->password, password)) return refused("user.invalidCredentials", 403);
        return FakeReply::ok(loginResp(*u, issueLocked(s, u->userID)));
    });

    route(server, state, "user", "request_email_otp", [](S& s, R& r, Q) {
        auto email = r.readString();
        s.otpCodes[email] = std::to_string(100000 + crypto::randomUInt64() % 900000);
        s.otpExpiry[email] = std::chrono::system_clock::now() + s.otpLifetime;
        s.otpWrongTries.erase(email);
        if (s.onCodeSent) s.onCodeSent(email, s.otpCodes[email]);
        return FakeReply::ok();
    });

    route(server, state, "user", "verify_email_otp", [](S& s, R& r, Q) {
        auto email = r.readString();
        auto code = r.readString();
        if (auto refusal = takeCode(s, email, code)) return refused(*refusal);
        auto* u = findByLogin(s, email);
        if (!u) {
            u = &s.users[createLocked(s)];
            u->email = email;
        }
        u->emailVerified = true;
        return FakeReply::ok(loginResp(*u, issueLocked(s, u->userID)));
    });

    route(server, state, "user", "merge_account", [](S& s, R& r, Q) {
        auto token = r.readString();
        if (auto pending = s.pendingMerges.find(token); pending != s.pendingMerges.end()) {
            auto& u = s.users.at(pending->second.userID);
            s.socialLogins[pending->second.loginKey] = u.userID;
            u.socialProviders.insert(pending->second.provider);
            s.pendingMerges.erase(pending);
            return FakeReply::ok(loginResp(u, issueLocked(s, u.userID)));
        }
        for (auto& [key, c] : s.socialConflicts) {
            if (c.mergeToken != token) continue;
            auto& u = s.users.at(c.userID);
            s.socialLogins[key] = u.userID;
            return FakeReply::ok(loginResp(u, issueLocked(s, u.userID)));
        }
        return refused("user.invalidMergeToken");
    });

    route(server, state, "user", "refresh", [](S& s, R& r, Q) {
        auto token = r.readString();
        auto it = s.refreshTokens.find(token);
        if (it == s.refreshTokens.end()) return FakeReply::status(401);
        auto userID = it->second;
        s.refreshTokens.erase(it); // refresh tokens rotate
        return FakeReply::ok(loginResp(s.users.at(userID), issueLocked(s, userID, token)));
    });

    route(server, state, "user", "reset_password", [](S& s, R& r, Q) {
        auto email = r.readString();
        auto code = r.readString();
        auto password = r.readString();
        auto* u = findByLogin(s, email);
        if (!u) return refused("user.invalidCode");
        if (auto refusal = takeCode(s, email, code)) return refused(*refusal);
        u->password = passwordVerifier(password);
        revokeLocked(s, u->userID);
        return FakeReply::ok();
    });

    authed(server, state, "user", "set_password", [](S&, R& r, FakeAccount& u) {
        // A first password only: replacing one takes the current one (change_password).
        if (!u.password.empty()) return refused("user.passwordExists", 409);
        u.password = passwordVerifier(r.readString());
        return FakeReply::ok();
    });
    authed(server, state, "user", "change_password", [](S& s, R& r, FakeAccount& u) {
        auto old = r.readString();
        auto fresh = r.readString();
        if (!passwordMatches(u.password, old)) return refused("user.wrongPassword", 403);
        u.password = passwordVerifier(fresh);
        revokeLocked(s, u.userID);
        return FakeReply::ok(loginResp(u, issueLocked(s, u.userID)));
    });
    authed(server, state, "user", "verify_email", [](S& s, R& r, FakeAccount& u) {
        auto code = r.readString();
        if (u.email.empty()) return refused("user.invalidCode");
        if (auto refusal = takeCode(s, u.email, code)) return refused(*refusal);
        u.emailVerified = true;
        return FakeReply::ok();
    });
    authed(server, state, "user", "account_info", [](S&, R&, FakeAccount& u) {
        Bytes out;
        BinlogCodec::appendString(out, u.email);
        BinlogCodec::appendInt64(out, u.emailVerified ? 1 : 0);
        BinlogCodec::appendInt64(out, u.password.empty() ? 0 : 1);
        BinlogCodec::appendString(out, u.username);
        BinlogCodec::appendInt64(out, static_cast<std::int64_t>(u.socialProviders.size()));
        for (const auto& p : u.socialProviders) {
            BinlogCodec::appendString(out, p);
            BinlogCodec::appendString(out, "");
            BinlogCodec::appendString(out, p + "-" + std::to_string(u.userID));
        }
        BinlogCodec::appendString(out, u.nickname);
        BinlogCodec::appendString(out, u.avatarURL);
        BinlogCodec::appendString(out, u.bio);
        return FakeReply::ok(std::move(out));
    });
    authed(server, state, "user", "update_me", [](S&, R& r, FakeAccount& u) {
        u.nickname = r.readString();
        u.avatarURL = r.readString();
        u.bio = r.readString();
        return FakeReply::ok();
    });
    authed(server, state, "user", "set_username", [](S& s, R& r, FakeAccount& u) {
        auto name = r.readString();
        if (!validUsername(name)) return refused("user.invalidUsername");
        if (auto* other = findByLogin(s, name); other && other->userID != u.userID) return FakeReply::status(409);
        u.username = name;
        return FakeReply::ok();
    });
    auto emailChange = [](S& s, R& r, FakeAccount& u) {
        auto email = r.readString();
        auto code = r.readString();
        if (auto refusal = takeCode(s, email, code)) return refused(*refusal);
        u.email = email;
        u.emailVerified = true;
        return FakeReply::ok();
    };
    authed(server, state, "user", "bind_email", emailChange);
    authed(server, state, "user", "change_email", emailChange);
    authed(server, state, "user", "unbind_social", [](S&, R& r, FakeAccount& u) {
        const auto provider = r.readString();
        if (!u.socialProviders.contains(provider)) return FakeReply::status(404);
        // The account keeps at least one way to sign in: an e-mail code, a password or a link.
        const auto usable = u.socialProviders.size() + (u.email.empty() ? 0 : 1) + (u.password.empty() ? 0 : 1);
        if (usable <= 1) return refused("user.lastLoginMethod", 409);
        u.socialProviders.erase(provider);
        return FakeReply::ok();
    });
    authed(server, state, "user", "logout", [](S& s, R&, FakeAccount& u) {
        revokeLocked(s, u.userID);
        return FakeReply::ok();
    });
    authed(server, state, "user", "public_key", [](S& s, R& r, FakeAccount&) {
        auto it = s.users.find(r.readVarint());
        return FakeReply::ok(it == s.users.end() ? Bytes() : it->second.publicKey);
    });
    authed(server, state, "identity", "init", [](S&, R& r, FakeAccount& u) {
        auto pub = r.readBytes();
        auto check = r.readBytes();
        // An account's identity is never replaced; the answer says which one it has, so a device
        // whose earlier registration landed unheard can tell it was its own.
        if (u.identityInitializedAt > 0) {
            Bytes published;
            BinlogCodec::appendInt64(published, u.identityInitializedAt);
            BinlogCodec::appendBytes(published, u.seedCheck);
            return FakeReply::status(409, std::move(published));
        }
        u.publicKey = std::move(pub);
        u.seedCheck = std::move(check);
        u.identityInitializedAt =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        return FakeReply::ok();
    });
    authed(server, state, "group", "get_wrapped_key", [](S& s, R& r, FakeAccount& u) {
        auto it = s.wrappedGroupKeys.find({r.readVarint(), u.userID});
        return FakeReply::ok(it == s.wrappedGroupKeys.end() ? Bytes() : it->second);
    });
}

} // namespace zuno::test
