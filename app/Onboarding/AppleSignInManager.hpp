#pragma once
#include <string>
#include <string_view>

#include "app/Onboarding/DomainError.hpp"
#include "app/Onboarding/OidcSignInClient.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

class ZunoAppleSignInError : public DomainError {
public:
    enum Case : long { cancelled = 0, missingToken = 1, notConfigured = 2, noPresentationAnchor = 3 };

    explicit ZunoAppleSignInError(Case c) : case_(c) {}
    Case value() const noexcept { return case_; }
    std::string_view domain() const noexcept override { return "Zunora.ZunoAppleSignInError"; }
    long code() const noexcept override { return case_; }
    std::string_view errorDescription() const noexcept;
    const char* what() const noexcept override { return errorDescription().data(); }
    bool operator==(const ZunoAppleSignInError& o) const { return case_ == o.case_; }

private:
    Case case_;
};

// Turns one Apple sign-in into the Apple identity token. One request at a time: a new request
// ends one still pending with `cancelled`, so no caller waits for ever.
class AppleSignInManager : public ObservableObject {
public:
    AppleSignInManager();

    // The token's text exactly as issued. Fails with ZunoAppleSignInError or with the sign-in
    // client's own error, unchanged.
    Task<std::string> signIn();

private:
    OidcSignInClient client_;
};

} // namespace zuno
