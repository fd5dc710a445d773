/*
 * Picks the screen for the router's entry state and moves that state when the session changes. The
 * checking screen runs boot(), which restores the session, looks for a local key and lets the
 * router choose the next entry. From then on body() watches whether tokens exist, and their loss
 * leads back to sign-in. Builds with ZUNO_TEST_HOOKS can also log in from launch arguments and
 * environment variables, before the restore and again when the main screen appears.
 */
#include "app/App/RootShellView.hpp"

#include <cstdio>

#include "app/App/MainTabShell.hpp"
#include "app/App/SessionErrors.hpp"
#include "app/App/SplashScreen.hpp"
#include "app/Onboarding/IdentityRegistration.hpp"
#include "app/Onboarding/OnboardingFlowView.hpp"
#include "app/Onboarding/UnlockIdentityView.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/ProcessInfo.hpp"

namespace zuno {

using namespace ui;

RootShellView::RootShellView(std::shared_ptr<AppRouter> router, std::shared_ptr<ZunoSession> session)
    : router_(std::move(router)), session_(std::move(session)) {
    // body() reads the entry from the router and the tokens from the session, so a change in
    // either has to reach it.
    observe(*router_);
    observe(*session_);
}

View RootShellView::body() {
    View screen;
    switch (router_->entry.get()) {
    case AppRouter::Entry::checking:
        screen = embed<SplashScreen>().task([this] { return boot(); });
        break;
    case AppRouter::Entry::auth:
        screen = child<OnboardingFlowView>([router = router_] { return std::make_shared<OnboardingFlowView>(router); });
        break;
    case AppRouter::Entry::unlock:
        screen = child<UnlockIdentityView>([router = router_] { return std::make_shared<UnlockIdentityView>(router); });
        break;
    case AppRouter::Entry::main:
        screen = ZStack({child<MainTabShell>([router = router_] { return std::make_shared<MainTabShell>(router); })})
                     .accessibilityIdentifier("MainTabShell")
                     .task([this] { return maybeBootstrapUITest(); });
        break;
    }
    // Reduced to a bool so that onChange reacts to tokens coming or going, not to one token
    // replacing another.
    const bool hasNoTokens = !session_->tokens.get().has_value();
    return ZStack({screen})
        .environmentObject(session_)
        .environmentObject(router_)
        .tint(ZunoTheme::primary())
        .foregroundColor(ZunoTheme::textPrimary())
        .background(ZunoTheme::background())
        .ignoresSafeArea()
        .colorScheme(ColorScheme::dark)
        .onChange(hasNoTokens, [this](bool, bool now) { tokensPresenceChanged(now); })
        .accessibilityIdentifier("RootShellView");
}

void RootShellView::tokensPresenceChanged(bool hasNoTokens) {
    if (!hasNoTokens) return;
    const auto entry = router_->entry.get();
    // During checking, boot() is still to choose the screen, and at auth the user is already
    // there; only unlock and main are left.
    if (entry == AppRouter::Entry::checking || entry == AppRouter::Entry::auth) return;
    // The route and tab are reset before the entry moves, so the next sign-in starts on messages
    // without the last user's route.
    router_->clearRoute();
    router_->selectedTab = AppRouter::Tab::messages;
    router_->entry = AppRouter::Entry::auth;
}

void RootShellView::openURL(const std::string& url) {
    // No sign-in provider hand-off exists on this machine: every link goes to the router.
    router_->handleDeepLink(url);
}

Task<void> RootShellView::boot() {
    co_await maybeBootstrapUITest();
    // Deep links never move the entry state, so the restore always runs.
    if (processInfo::hasArgument("-ResetOnboarding")) session_->resetLocalSessionForDebug();
    const bool restored = co_await session_->restore();

    std::int64_t uid = session_->currentUserID.get();
    // Ids start at 1. When the session names no user, the id is read from the access token, and 0
    // stands for none found.
    if (uid < 1) {
        const auto& tokens = session_->tokens.get();
        uid = ZunoSession::userID(tokens ? tokens->access : std::string()).value_or(0);
    }
    // The uid test comes first, so the keychain is not asked for a key of user 0.
    const bool hasLocalSeed = uid >= 1 && IdentityKeychain::hasPrivateKey(uid);
    const bool identityInitialized = session_->identityInitializedAt.get() > 0;
    logLine(std::string("[boot] restored=") + (restored ? "true" : "false") + " uid=" + std::to_string(uid) +
            " hasLocalSeed=" + (hasLocalSeed ? "true" : "false") +
            " identityInitialized=" + (identityInitialized ? "true" : "false"));
    router_->routeAfterSessionCheck(restored, hasLocalSeed, identityInitialized);
}

#ifndef ZUNO_TEST_HOOKS
// The UI-test bootstrap is a test back door: the default build has none.
Task<void> RootShellView::maybeBootstrapUITest() { co_return; }
#else
// Chooses one of three ways in: sample only with no login, login by email, or login by role. The
// last two end on the main screen even when the login fails, with the failure printed.
Task<void> RootShellView::maybeBootstrapUITest() {
    if (!processInfo::hasArgument("-UITestSkipAuth")) co_return;
    if (session_->zuno.get()) co_return;
    if (processInfo::environment("ZUNO_SAMPLE_ONLY") == "1") {
        logLine("[UITEST] maybeBootstrapUITest: ZUNO_SAMPLE_ONLY=1, skipping server login");
        router_->entry = AppRouter::Entry::main;
        co_return;
    }
    const auto email = processInfo::environment("ZUNO_TEST_LOGIN_EMAIL");
    std::exception_ptr failure;
    if (email && !email->empty()) {
        const auto code = processInfo::environment("ZUNO_TEST_LOGIN_CODE").value_or("305918");
        logLine("[UITEST] maybeBootstrapUITest login by email=" + escapeForLog(*email));
        try {
            co_await session_->login(*email, code, ZunoSession::currentDeviceContext());
            const auto passphrase = processInfo::environment("ZUNO_TEST_IDENTITY_PASSPHRASE");
            // Runs only after the login, because it needs the session's user id. An error from it
            // lands in the same catch as one from the login.
            if (passphrase && !passphrase->empty()) co_await ensureUITestIdentity(*email, *passphrase);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) std::printf("UITest email login failed: %s\n", describeForLog(failure).c_str());
    } else {
        const auto role = processInfo::environment("ZUNO_TEST_ROLE").value_or("A");
        logLine("[UITEST] maybeBootstrapUITest entering, role=" + escapeForLog(role));
        try {
            co_await session_->loginForUITest(role);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) std::printf("UITest seed login failed: %s\n", describeForLog(failure).c_str());
    }
    // Standard output may be buffered when it is not a terminal; the flush gets a failure line out
    // at once.
    std::fflush(stdout);
    router_->entry = AppRouter::Entry::main;
}

// Gives a test account its identity key on this device: an existing local key is left as it is, a
// known identity is restored from the passphrase, and otherwise a new one is registered. The
// strings are taken by value because the coroutine still needs them after it suspends.
Task<void> RootShellView::ensureUITestIdentity(std::string email, std::string passphrase) {
    static constexpr std::string_view testDomain = "@zunora.app";
    if (!email.ends_with(testDomain)) {
        logLine("[UITEST] identity bootstrap skipped for non-test email=" + escapeForLog(email));
        co_return;
    }
    const auto uid = session_->currentUserID.get();
    // The seed is derived for this id and the key is stored under it, so there is nothing to do
    // without one.
    if (uid < 1) throw ZunoError::payload("uitest.identity.missingUserID");
    if (IdentityKeychain::hasPrivateKey(uid)) {
        logLine("[UITEST] identity bootstrap has local key uid=" + std::to_string(uid));
        co_return;
    }
    // Derived only after the checks that need no seed; both the restore and the registration below
    // use it.
    const auto seed = co_await E2ECrypto::deriveSeed(passphrase, uid);
    if (session_->identityInitializedAt.get() > 0) {
        // The account has an identity: this passphrase must be its, and only its key is kept.
        const auto check = E2ECrypto::seedCheck(seed);
        const auto& serverCheck = session_->serverSeedCheck.get();
        // A check that differs stops here, before any key is saved, so the keychain does not get a
        // key of another passphrase.
        if (!serverCheck.empty() && serverCheck != check) throw ZunoError::payload("uitest.identity.seedCheckMismatch");
        if (!IdentityKeychain::savePrivateKey(E2ECrypto::deriveIdentityKeyPair(seed).priv, uid))
            throw ZunoError::payload("uitest.identity.savePrivateKey");
        // Saved after the key, so that a failed key save leaves no seed check behind.
        IdentityKeychain::saveSeedCheck(check, uid);
        logLine("[UITEST] identity bootstrap restored local key uid=" + std::to_string(uid));
        co_return;
    }
    // The two failures throw the same error codes as the restore above, so the caller handles both
    // ways alike.
    switch (co_await registerIdentity(*session_, uid, seed)) {
    case IdentityRegistration::kept: break;
    case IdentityRegistration::keyNotStored: throw ZunoError::payload("uitest.identity.savePrivateKey");
    case IdentityRegistration::otherIdentity: throw ZunoError::payload("uitest.identity.seedCheckMismatch");
    }
    logLine("[UITEST] identity bootstrap initialized uid=" + std::to_string(uid));
}
#endif

} // namespace zuno
