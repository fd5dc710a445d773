/*
 * Models failures as two exception classes, each wrapping a variant with one struct per case. An
 * AuthError travels inside ZunoError as its Auth case, so callers catch one type and then ask is()
 * or as() which case it holds. The static factories build the cases. ZunoError makes its text
 * once, at construction, while AuthError picks a literal on each call.
 */
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace zuno {

// Authentication failures inside ZunoError. Its text is the case name only, so no merge
// token or other credential ever reaches a log or a screen.
class AuthError : public std::exception {
public:
    struct AccountConflict {
        std::string mergeToken;
        std::string nickname;
        std::string provider;
        bool operator==(const AccountConflict&) const = default;
    };
    struct TokenInvalid {
        bool operator==(const TokenInvalid&) const = default;
    };
    struct RequiresLogin {
        bool operator==(const RequiresLogin&) const = default;
    };
    struct SessionReplaced {
        bool operator==(const SessionReplaced&) const = default;
    };
    using Case = std::variant<AccountConflict, TokenInvalid, RequiresLogin, SessionReplaced>;

    // Not explicit, so a case struct converts to AuthError by itself.
    AuthError(Case c) : value(std::move(c)) {}
    static AuthError accountConflict(std::string mergeToken, std::string nickname, std::string provider) {
        return AuthError(AccountConflict{std::move(mergeToken), std::move(nickname), std::move(provider)});
    }
    static AuthError tokenInvalid() { return AuthError(TokenInvalid{}); }
    static AuthError requiresLogin() { return AuthError(RequiresLogin{}); }
    static AuthError sessionReplaced() { return AuthError(SessionReplaced{}); }

    // C must be one of the alternatives of Case; another type does not compile.
    template <class C>
    bool is() const { return std::holds_alternative<C>(value); }

    const char* what() const noexcept override;
    // Compares the case and its fields, so two account conflicts with different tokens differ
    // although their texts are the same.
    bool operator==(const AuthError& o) const { return value == o.value; }

    // The order of the alternatives matters: what() chooses its text by index.
    Case value;
};

// The error of every server call.
class ZunoError : public std::exception {
public:
    struct Network {
        std::string reason;
        bool operator==(const Network&) const = default;
    };
    struct Auth {
        AuthError error;
        bool operator==(const Auth&) const = default;
    };
    // The only case with a code of its own; ReconcilerPayloadCodec::errorTag passes it on, clamped
    // to 32 bits.
    struct Server {
        std::int64_t code = 0;
        std::string kind;
        bool operator==(const Server&) const = default;
    };
    struct Payload {
        std::string reason;
        bool operator==(const Payload&) const = default;
    };
    // The payload codec writes this number as seconds.
    struct Timeout {
        double after = 0;
        bool operator==(const Timeout&) const = default;
    };
    using Case = std::variant<Network, Auth, Server, Payload, Timeout>;

    ZunoError(Case c);
    static ZunoError network(std::string reason) { return ZunoError(Network{std::move(reason)}); }
    static ZunoError auth(AuthError e) { return ZunoError(Auth{std::move(e)}); }
    static ZunoError server(std::int64_t code, std::string kind) { return ZunoError(Server{code, std::move(kind)}); }
    static ZunoError payload(std::string reason) { return ZunoError(Payload{std::move(reason)}); }
    static ZunoError timeout(double after) { return ZunoError(Timeout{after}); }

    template <class C>
    bool is() const { return std::holds_alternative<C>(value); }
    // Null when another case is held. The pointer refers into this error, so it must not outlive
    // it.
    template <class C>
    const C* as() const { return std::get_if<C>(&value); }
    // False for every other authentication failure and for every case but Auth.
    bool isTokenInvalid() const {
        auto a = as<Auth>();
        return a && a->error.is<AuthError::TokenInvalid>();
    }

    // The pointer stays valid only while this error lives and is not assigned to.
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const ZunoError& o) const { return value == o.value; }

    // Assigning to it directly does not rebuild description_, which is set from the case given at
    // construction.
    Case value;

private:
    std::string description_;
};

} // namespace zuno
