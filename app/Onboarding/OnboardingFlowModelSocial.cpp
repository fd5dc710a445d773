/*
 * Signs the user in through Apple or Google and settles the account conflict that such a sign-in
 * can meet. Both logins run `socialSignIn`, which gets the provider's token and passes it to the
 * session, and then sort the outcome into failure, conflict or success. A conflict goes to
 * `offerMerge`, and the user's answer comes back through `confirmMerge` or `cancelMerge`.
 */
#include <exception>

#include "app/App/ZunoSession.hpp"
#include "app/Onboarding/AppleSignInManager.hpp"
#include "app/Onboarding/GoogleLoginErrorDetail.hpp"
#include "app/Onboarding/GoogleSignInManager.hpp"
#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "app/Onboarding/OnboardingFlowModelBusy.hpp"

namespace zuno {

namespace {

// Exactly one of the two is set: `result` after a finished account call, `failure` after a throw
// from either step. Callers test `failure` first and may then read `result`.
struct SocialOutcome {
    std::optional<LoginResult> result;
    std::exception_ptr failure;
};

// The provider's token, then the account call with it; whichever throws ends the sign-in.
template <class Manager, class Login>
Task<SocialOutcome> socialSignIn(Manager& manager, Login login) {
    SocialOutcome out;
    try {
        auto token = co_await manager.signIn();
        out.result = co_await login(std::move(token));
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

// True only for an exception of type `Cancelled` that carries the given value. The type must be
// named in the call, because it cannot be deduced from `Cancelled::Case`.
template <class Cancelled>
bool isCancellation(std::exception_ptr failure, typename Cancelled::Case cancelled) {
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled& e) {
        return e.value() == cancelled;
    } catch (...) {
        return false;
    }
}

std::string googleFailureCode(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return onboarding::googleLoginFailureCode(e);
    } catch (...) {
        return "google_login_failed:Zunora.UnknownError:0";
    }
}

} // namespace

Task<void> OnboardingFlowModel::loginWithApple(std::shared_ptr<ZunoSession> session,
                                               std::shared_ptr<AppleSignInManager> appleManager) {
    auto self = shared_from_this();
    BusySection busy(*this);
    auto outcome = co_await socialSignIn(*appleManager, [&](std::string token) {
        return session->loginWithApple(std::move(token));
    });
    // Closing the provider's dialog is no error: the action ends without a code, and the step
    // stays where it was.
    if (outcome.failure) {
        if (!isCancellation<ZunoAppleSignInError>(outcome.failure, ZunoAppleSignInError::cancelled))
            fail("apple_login_failed");
        co_return;
    }
    if (auto* c = outcome.result->as<LoginResult::Conflict>()) {
        offerMerge(*c);
        co_return;
    }
    step = stepAfterSignIn(*session);
}

Task<void> OnboardingFlowModel::loginWithGoogle(std::shared_ptr<ZunoSession> session,
                                                std::shared_ptr<GoogleSignInManager> googleManager) {
    auto self = shared_from_this();
    BusySection busy(*this);
    auto outcome = co_await socialSignIn(*googleManager, [&](std::string token) {
        return session->loginWithGoogle(std::move(token));
    });
    // As with Apple, a cancelled dialog adds no code; other failures get a code built from the
    // exception itself.
    if (outcome.failure) {
        if (!isCancellation<ZunoGoogleSignInError>(outcome.failure, ZunoGoogleSignInError::cancelled))
            fail(googleFailureCode(outcome.failure));
        co_return;
    }
    if (auto* c = outcome.result->as<LoginResult::Conflict>()) {
        offerMerge(*c);
        co_return;
    }
    step = stepAfterSignIn(*session);
}

Task<void> OnboardingFlowModel::confirmMerge(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    // Without a conflict there is no token to send, so the call ends before it touches `errors` or
    // the busy flag.
    if (!pendingConflict.get()) co_return;
    BusySection busy(*this);
    // Copied before the await, because dismissing the sheet clears `pendingConflict` while the
    // merge may still be running.
    const auto token = pendingConflict.get()->mergeToken;
    std::exception_ptr failure;
    try {
        co_await session->mergeAccount(token);
    } catch (...) {
        failure = std::current_exception();
    }
    // The conflict is kept on failure, so the sheet stays up and the same token can be tried
    // again.
    if (failure) {
        fail("merge_failed");
        co_return;
    }
    pendingConflict = std::nullopt;
    step = stepAfterSignIn(*session);
}

// Purely local: no server call and no busy section. It takes a session and returns a task so that
// the view can launch it just like `confirmMerge`.
Task<void> OnboardingFlowModel::cancelMerge(std::shared_ptr<ZunoSession>) {
    pendingConflict = std::nullopt;
    co_return;
}

} // namespace zuno
