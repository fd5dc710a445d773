#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "platform/ui/WebAuthentication.hpp"
#include "tests/app/App/SessionFixture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TestIdentityProvider.hpp"

namespace zuno::test {

// The user's browser, scripted: each sign-in page opened is answered by `user`, which gives
// back the address the provider sent the browser to. Without a user the sign-in is left.
class ScriptedBrowser : public ui::WebAuthenticationPresenter {
public:
    std::string redirectURI() const override { return "http://127.0.0.1:9/oauth/callback"; }
    Task<std::string> authenticate(std::string url, std::string state) override {
        opened.push_back(url);
        states.push_back(state);
        if (!user) throw ui::WebAuthenticationCancelled();
        co_return co_await user(url);
    }
    std::function<Task<std::string>(std::string url)> user;
    std::vector<std::string> opened;
    std::vector<std::string> states;
};

// The session against the fake world, a fresh wizard and the two test providers, configured
// as the app's Google and Apple sign-ins. User ids differ between tests, so identity keys a
// test leaves in the keychain never meet another test's accounts.
class OnboardingTest : public SessionTest {
protected:
    OnboardingTest() {
        static std::int64_t nextBase = 200'000;
        accounts->nextUserID = nextBase;
        nextBase += 1'000;
        google.trustIn(*accounts);
        apple.trustIn(*accounts);
        ui::setWebAuthenticationPresenter(browser);
    }
    ~OnboardingTest() override { ui::setWebAuthenticationPresenter(nullptr); }

    void run(Task<void> task) { runTask(std::move(task), std::chrono::seconds(30)); }
    std::vector<std::string> errors() const { return model->errors.get(); }
    std::string codeFor(const std::string& email) { return accounts->lastCode(email).value_or(""); }

    // The browser user signs in at whichever provider shows its page.
    void browserSignsInAs(const std::string& email, const std::string& name, bool approve = true) {
        browser->user = [this, email, name, approve](std::string url) -> Task<std::string> {
            auto& provider = url.starts_with(google.authorizationEndpoint()) ? google : apple;
            co_return co_await provider.completeInBrowser(url, email, name, approve);
        };
    }

    TestIdentityProvider google{server, "google", "zunora-test-google"};
    TestIdentityProvider apple{server, "apple", "zunora-test-apple"};
    ScopedEnvironment googleClient{"ZUNO_GOOGLE_CLIENT_ID", google.clientID()};
    ScopedEnvironment googleAuthorize{"ZUNO_GOOGLE_AUTHORIZATION_URL", google.authorizationEndpoint()};
    ScopedEnvironment googleToken{"ZUNO_GOOGLE_TOKEN_URL", google.tokenEndpoint()};
    ScopedEnvironment appleClient{"ZUNO_APPLE_CLIENT_ID", apple.clientID()};
    ScopedEnvironment appleAuthorize{"ZUNO_APPLE_AUTHORIZATION_URL", apple.authorizationEndpoint()};
    ScopedEnvironment appleToken{"ZUNO_APPLE_TOKEN_URL", apple.tokenEndpoint()};
    std::shared_ptr<ScriptedBrowser> browser = std::make_shared<ScriptedBrowser>();
    std::shared_ptr<ZunoSession> session = makeSession();
    std::shared_ptr<OnboardingFlowModel> model = std::make_shared<OnboardingFlowModel>();
};

} // namespace zuno::test
