/*
 * Brings a saved sign-in back to a working connection. restore() loads the tokens, opens the
 * user's database, reads the first cached conversations and then runs refreshIfNeededAndWire; the
 * result decides between a live session, an offline one and a sign-out. A failure that is neither
 * a refused login nor the local database's starts a detached loop, which repeats the same
 * refresh-and-wire step after each configured delay. The loop compares sessionGeneration_, which
 * wire() raises, across every sleep, so it gives way as soon as something newer owns the session.
 */
#include "app/App/ZunoSession.hpp"

#include <cstdio>
#include <cmath>
#include <ctime>

#include "app/App/ConversationFeed.hpp"
#include "app/App/SessionErrors.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/Sleep.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace zuno {

namespace {

// "yyyy-MM-dd HH:mm:ss +0000" in UTC.
std::string dateText(Date date) {
    // A plain cast cuts toward zero, so -0.5 would become second 0; floor gives -1, the second
    // that moment really falls in.
    std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

#ifdef ZUNO_TEST_HOOKS
constexpr const char* developmentRepairUser = "zuno_10001";
#endif

} // namespace

// Refreshes only inside the margin: with a margin of 60 seconds, a token with 45 seconds left is
// renewed first and one with 90 is wired as it is. Errors from the refresh or from wire() pass
// straight to the caller, which sorts them.
Task<void> ZunoSession::refreshIfNeededAndWire(Tokens working) {
    if (working.accessExpiresAt <= Date::now().addingTimeInterval(options_.refreshMarginSeconds)) {
        logLine("[restore] token near expiry, refreshing…");
        working = co_await auth_->refresh(working.refresh);
        // Stored before wiring, in both places: if no connection can be made, the next retry reads
        // the new pair from tokens and the next launch reads it from the store.
        persistence_.save(working);
        tokens = working;
    }
    co_await wire(working);
}

// True means that the session is kept, not that it is connected: it is also returned when the
// database failed or the server was out of reach. False means there is nothing to keep, or that
// something newer has taken over.
Task<bool> ZunoSession::restore() {
    auto loaded = persistence_.loadTokens();
    if (!loaded) {
        logLine("[restore] loadTokens=nil → false");
        co_return false;
    }
    tokens = *loaded;
    identityInitializedAt = static_cast<std::int64_t>(UserDefaults::standard().number(identityInitKey));
    // A token that names no user leaves currentUserID as it was. If that is below 1, the private
    // key check and the cached list are skipped, and wire() opens the database instead.
    if (auto uid = userID(loaded->access)) {
        currentUserID = *uid;
        if (auto check = IdentityKeychain::loadSeedCheck(*uid)) serverSeedCheck = *check;
    }
    const bool hasPrivateKey = currentUserID.get() >= 1 && IdentityKeychain::hasPrivateKey(currentUserID.get());
    logLine("[restore] uid=" + std::to_string(currentUserID.get()) + " identityAt=" +
            std::to_string(identityInitializedAt.get()) + " hasPrivateKey=" + (hasPrivateKey ? "true" : "false") +
            " tokenExpiry=" + dateText(loaded->accessExpiresAt));

    // Failures are carried out of the handlers in this variable because C++ does not allow
    // co_await inside a catch block. It also lets each later step run only if the earlier ones
    // succeeded.
    std::exception_ptr failure;
    // The cached chats and unsent rows are this device's: they show before the server answers,
    // the list's first rows read before anything else.
    if (currentUserID.get() >= 1) {
        try {
            openDatabaseFor(currentUserID.get());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) co_await readFirstConversations();
    }
    if (!failure) {
        try {
            co_await refreshIfNeededAndWire(*loaded);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure && isLocalDatabaseFailure(failure)) {
        // Not the server's doing, and no retry mends it: said once, the session kept.
        logLine("[restore] local database failed: " + describeForLog(failure));
        co_return true;
    }
    if (!failure) {
        logLine("[restore] wire OK");
        co_return true;
    }
    logLine("[restore] wire/refresh failed: " + describeForLog(failure));

    // Reached only with a failure that is not the database's. A refusal means the saved tokens are
    // no use, so this branch ends in logout() unless the test hook below repairs the session.
    if (isAuthRefusal(failure)) {
#ifdef ZUNO_TEST_HOOKS
        if (isDevelopmentEndpoint(authBaseURL_)) {
            std::optional<Tokens> seeded;
            try {
                std::vector<std::string> names;
                names.emplace_back(developmentRepairUser);
                auto all = co_await fetchSeedTokens(authBaseURL_, std::move(names));
                if (auto it = all.find(developmentRepairUser); it != all.end()) seeded = it->second;
            } catch (...) {
            }
            // An empty value covers both a failed fetch and a reply without the user; either way
            // control falls through to logout().
            if (seeded) {
                persistence_.save(*seeded);
                tokens = *seeded;
                std::exception_ptr repairError;
                try {
                    co_await wire(*seeded);
                } catch (...) {
                    repairError = std::current_exception();
                }
                if (!repairError) co_return true;
                logLine("[restore] repair wire also failed: " + describeForLog(repairError));
            }
        }
#endif
        logout();
        co_return false;
    }

    // The server could not be reached or failed: keep the saved session and try again later.
    if (!tokens.get()) co_return false; // a newer sign-out or sign-in has taken over
    logLine("[restore] keeping the session offline, retrying");
    startRestoreRetries();
    co_return true;
}

// Fills firstConversations_ from the database without holding up the main executor. On a
// std::exception rows stays empty, so the field is replaced by an empty list and restore() goes
// on.
Task<void> ZunoSession::readFirstConversations() {
    // Copied so that the background work owns its own reference and id, and does not touch the
    // session's fields from another thread.
    auto database = localDB_;
    const std::int64_t uid = currentUserID.get();
    std::vector<ConversationSummary> rows;
    try {
        // Started apart from the co_await: a lambda built inside its expression may be destroyed twice.
        auto reading = runInBackground([database, uid] { return ConversationFeed::firstConversations(*database, uid, firstConversationCount); });
        rows = co_await std::move(reading);
    } catch (const std::exception& e) {
        // The full read that follows shows the list, or says why it cannot.
        logLine("[restore] first conversations unavailable: " + escapeForLog(e.what()));
    }
    firstConversations_ = std::move(rows);
}

void ZunoSession::startRestoreRetries() {
    if (options_.restoreRetryDelays.empty()) return;
    std::weak_ptr<ZunoSession> weak = weak_from_this();
    // The lambda captures nothing and takes the pointer as a parameter: parameters are copied into
    // the coroutine's frame, while captures would be gone once this function returns. After lock()
    // succeeds, self keeps the session alive until retryRestore() ends, its sleeps included.
    auto run = [](std::weak_ptr<ZunoSession> weak) -> Task<void> {
        if (auto self = weak.lock()) co_await self->retryRestore();
    };
    spawnDetached(mainExecutor(), run(weak), "[restore]");
}

// Waits first, then tries: delays of 2 and 5 seconds give one attempt after 2 seconds and, if that
// fails, another 5 seconds after its end. Success, a database failure or a refused login ends the
// loop early.
Task<void> ZunoSession::retryRestore() {
    for (std::size_t attempt = 0; attempt < options_.restoreRetryDelays.size(); ++attempt) {
        // Read anew in each round, because a failed attempt has usually raised the counter through
        // its own wire(). A value taken once before the loop would make the second round mistake
        // that for a takeover and stop.
        const auto generation = sessionGeneration_;
        co_await sleepFor(options_.restoreRetryDelays[attempt]);
        // A sign-in, sign-out or another wiring since then owns the session now.
        if (generation != sessionGeneration_ || !tokens.get() || zuno.get()) co_return;
        std::exception_ptr failure;
        try {
            // Takes the current tokens rather than the ones restore() loaded, so a pair renewed by
            // an earlier attempt is used.
            co_await refreshIfNeededAndWire(*tokens.get());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            logLine("[restore] retry " + std::to_string(attempt + 1) + " wire OK");
            co_return;
        }
        logLine("[restore] retry " + std::to_string(attempt + 1) + " failed: " + describeForLog(failure));
        if (isLocalDatabaseFailure(failure)) co_return;
        if (isAuthRefusal(failure)) {
            logout();
            co_return;
        }
    }
    logLine("[restore] no more retries; the session stays offline");
}

} // namespace zuno
