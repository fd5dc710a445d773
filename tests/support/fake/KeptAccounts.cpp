/*
 * Copies the account state into a WorldStore and back. Most parts go through one visitor list that
 * both directions use, so a part is saved and restored under the same name. Code expiries and
 * counters are first turned into maps of integers, and turned back on restore.
 */
#include "tests/support/fake/KeptAccounts.hpp"

#include <chrono>

#include "tests/support/fake/WorldRecords.hpp"
#include "tests/support/fake/WorldStore.hpp"

namespace zuno::fake {

namespace {

using Clock = std::chrono::system_clock;

// Every kept part of the account state with the name of its records. Code expiries are kept as
// milliseconds since 1970, the counters under their names.
template <class State, class Visit>
void forEachAccountPart(State& s, Visit&& visit) {
    // The names are the keys of the stored records, so renaming one cuts the state off from what
    // was saved under it. The members differ in type, which is why visitors take them as auto.
    visit("account", s.users);
    visit("access_token", s.accessTokens);
    visit("refresh_token", s.refreshTokens);
    visit("otp_code", s.otpCodes);
    visit("otp_tries", s.otpWrongTries);
    visit("social_login", s.socialLogins);
    visit("social_conflict", s.socialConflicts);
    visit("pending_merge", s.pendingMerges);
    visit("wrapped_group_key", s.wrappedGroupKeys);
}

// Whatever is finer than a millisecond is cut off, so a restored expiry can be slightly earlier
// than the one saved.
std::map<std::string, std::int64_t> expiriesOf(const test::FakeAccountState& s) {
    std::map<std::string, std::int64_t> out;
    for (const auto& [email, at] : s.otpExpiry)
        out[email] = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return out;
}

std::map<std::string, std::int64_t> countersOf(const test::FakeAccountState& s) {
    return {{"next_user_id", s.nextUserID}, {"next_token", s.nextToken}, {"next_code", s.nextCode}};
}

} // namespace

void restoreAccounts(const WorldStore& store, test::FakeAccountState& accounts) {
    forEachAccountPart(accounts, [&](const char* part, auto& member) { store.restore(part, member); });
    std::map<std::string, std::int64_t> expiries;
    store.restore("otp_expiry", expiries);
    for (const auto& [email, ms] : expiries) accounts.otpExpiry[email] = Clock::time_point(std::chrono::milliseconds(ms));
    std::map<std::string, std::int64_t> counters;
    store.restore("account_counter", counters);
    // A counter absent from the store leaves the state's starting value as it is, which covers a
    // store with nothing saved yet.
    if (auto it = counters.find("next_user_id"); it != counters.end()) accounts.nextUserID = it->second;
    if (auto it = counters.find("next_token"); it != counters.end()) accounts.nextToken = static_cast<int>(it->second);
    if (auto it = counters.find("next_code"); it != counters.end()) accounts.nextCode = static_cast<int>(it->second);
}

void keepAccounts(WorldStore& store, const test::FakeAccountState& accounts) {
    // Records and counters belong in one transaction: a next user id older than the saved accounts
    // could be handed out twice.
    store.transaction([&] {
        forEachAccountPart(accounts, [&](const char* part, const auto& member) { store.keepAll(part, member); });
        store.keepAll("otp_expiry", expiriesOf(accounts));
        store.keepAll("account_counter", countersOf(accounts));
    });
}

} // namespace zuno::fake
