#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "core/Auth/Tokens.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

struct LoginSuccess {
    Tokens tokens;
    std::int64_t userID = 0;
    std::int64_t identityInitializedAt = 0; // 0: no identity published; else seconds since 1970
    Bytes seedCheck;                        // empty: none published
};

struct LoginConflict {
    std::string mergeToken; // opaque, handed back to the merge call
    std::string nickname;
    std::string provider;
};

// The outcome of a login: a session, or a collision with an existing account.
struct LoginResult {
    using Success = LoginSuccess;
    using Conflict = LoginConflict;
    using Case = std::variant<Success, Conflict>;

    static LoginResult success(Tokens tokens, std::int64_t userID, std::int64_t identityInitializedAt, Bytes seedCheck) {
        return {Success{std::move(tokens), userID, identityInitializedAt, std::move(seedCheck)}};
    }
    static LoginResult conflict(std::string mergeToken, std::string nickname, std::string provider) {
        return {Conflict{std::move(mergeToken), std::move(nickname), std::move(provider)}};
    }

    template <class C>
    const C* as() const { return std::get_if<C>(&value); }

    Case value;
};

} // namespace zuno
