/*
 * Keeps the session's tokens as JSON in the secret store. Loading tries that store first and falls
 * back to an older copy in UserDefaults, which it moves over on the way; saving writes to the
 * store alone. Clearing removes both, since a copy left behind would bring the tokens back at the
 * next load.
 */
#include "app/App/SessionPersistence.hpp"

#include <nlohmann/json.hpp>

#include "platform/foundation/Log.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace zuno {

namespace {

// Text that does not decode counts as no tokens, so loading goes on instead of throwing.
std::optional<Tokens> decode(std::string_view text) {
    try {
        return Tokens::decodeJSON(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The mirror of older builds: the token JSON as text, or as the object itself.
std::optional<Tokens> readMirror() {
    auto v = UserDefaults::standard().value(SessionPersistence::debugDefaultsKey);
    if (!v) return std::nullopt;
    if (v->is_string()) return decode(v->get<std::string>());
    if (v->is_object()) return decode(v->dump());
    return std::nullopt;
}

} // namespace

std::optional<Tokens> SessionPersistence::loadTokens() const {
    auto stored = store_.get(service, account);
    if (stored) {
        if (auto tokens = decode(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()))) {
            logLine("[persistence] loadTokens: keychain HIT");
            return tokens;
        }
    }
    // Also reached when an entry exists but does not decode; the status is then 0.
    logLine("[persistence] loadTokens: keychain status=" + std::to_string(stored ? 0 : itemNotFoundStatus));

    auto mirrored = readMirror();
    if (!mirrored) {
        logLine("[persistence] loadTokens: UserDefaults MISS → nil");
        return std::nullopt;
    }
    // Tokens live only in the secret store: move the old mirror there and drop it.
    const auto json = mirrored->encodeJSON();
    // The old copy is dropped only once the store has taken the tokens, so a failed write leaves
    // them for the next load.
    if (store_.set(service, account, bytesOf(json))) UserDefaults::standard().remove(debugDefaultsKey);
    logLine("[persistence] loadTokens: UserDefaults HIT");
    return mirrored;
}

void SessionPersistence::save(const Tokens& tokens) const {
    const auto json = tokens.encodeJSON();
    // Looked up only to log "add" or "update"; the write is the same for both.
    const bool existed = store_.get(service, account).has_value();
    const bool ok = store_.set(service, account, bytesOf(json));
    const std::string status = ok ? "0 (OK)" : "-1 (FAILED)";
    logLine(std::string("[persistence] save: Keychain ") + (existed ? "update" : "add") + " status=" + status);
}

void SessionPersistence::clearTokens() const {
    store_.remove(service, account);
    UserDefaults::standard().remove(debugDefaultsKey);
}

} // namespace zuno
