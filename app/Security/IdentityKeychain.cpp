/*
 * Wraps the platform secret store so that its standard exceptions become plain answers. Both kinds
 * of secret go through the same two helpers and differ only in the service name; no state is held
 * between calls.
 */
#include "app/Security/IdentityKeychain.hpp"

#include <string>

#include "platform/keychain/SecretStore.hpp"

namespace zuno {

namespace {

// Items are found by these exact names: changing one makes the secrets already stored under it
// unreachable.
constexpr const char* privService = "zunora.identity.priv";
constexpr const char* checkService = "zunora.identity.check";

std::string account(std::int64_t userID) { return std::to_string(userID); }

bool save(const char* service, std::int64_t userID, ByteView value) {
    try {
        return SecretStore::standard().set(service, account(userID), value);
    } catch (const std::exception&) {
        // A store that throws and one that answers false look the same to the caller.
        return false;
    }
}

std::optional<Bytes> load(const char* service, std::int64_t userID) {
    try {
        return SecretStore::standard().get(service, account(userID));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

bool IdentityKeychain::savePrivateKey(ByteView key, std::int64_t userID) { return save(privService, userID, key); }

std::optional<Bytes> IdentityKeychain::loadPrivateKey(std::int64_t userID) { return load(privService, userID); }

// Reads the whole key, so an unreadable item counts as absent.
bool IdentityKeychain::hasPrivateKey(std::int64_t userID) { return loadPrivateKey(userID).has_value(); }

// A failed removal is not reported, and the key may then still load. The user's seed check is left
// in place.
void IdentityKeychain::deletePrivateKey(std::int64_t userID) {
    try {
        SecretStore::standard().remove(privService, account(userID));
    } catch (const std::exception&) {
    }
}

bool IdentityKeychain::saveSeedCheck(ByteView seedCheck, std::int64_t userID) {
    return save(checkService, userID, seedCheck);
}

std::optional<Bytes> IdentityKeychain::loadSeedCheck(std::int64_t userID) { return load(checkService, userID); }

} // namespace zuno
