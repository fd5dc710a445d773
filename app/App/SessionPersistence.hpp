#pragma once
#include <optional>
#include <string>

#include "core/Auth/Tokens.hpp"
#include "platform/keychain/SecretStore.hpp"

namespace zuno {

// The saved session tokens: one JSON text in the secret store (service
// "com.quorvalence.zunora.session", account "tokens"). Nothing goes to user defaults: a mirror
// left there by an older build is read once, moved into the secret store and deleted.
// Never throws; every decision logs one "[persistence]" line, without token content.
class SessionPersistence {
public:
    static constexpr const char* service = "com.quorvalence.zunora.session";
    static constexpr const char* account = "tokens";
    static constexpr const char* debugDefaultsKey = "zunora.debug.session.tokens";
    // The status the load line reports for a missing item.
    static constexpr int itemNotFoundStatus = -25300;

    SessionPersistence() : store_(SecretStore::standard()) {}
    explicit SessionPersistence(SecretStore store) : store_(std::move(store)) {}

    std::optional<Tokens> loadTokens() const;
    void save(const Tokens& tokens) const;
    void clearTokens() const;

private:
    SecretStore store_;
};

} // namespace zuno
