/*
 * Reduces a failed Google sign-in to one line of text with colon-separated fields. Free text is
 * sanitised before it is joined, so the colons left in the result are the separators.
 */
#include "app/Onboarding/GoogleLoginErrorDetail.hpp"

#include <cmath>
#include <cstdint>

#include "app/Onboarding/DomainError.hpp"

namespace zuno::onboarding {

namespace {

std::string replaceAll(std::string text, char from, char to) {
    for (auto& c : text)
        if (c == from) c = to;
    return text;
}

} // namespace

std::string sanitizeErrorDetail(std::string_view text) {
    // Each character is replaced by exactly one other, so "a:b\r\nc" becomes "a_b", two spaces and
    // "c".
    return replaceAll(replaceAll(replaceAll(std::string(text), ':', '_'), '\n', ' '), '\r', ' ');
}

std::string googleLoginErrorDetail(const ZunoError& error) {
    if (auto* e = error.as<ZunoError::Network>()) return "network:" + sanitizeErrorDetail(e->reason);
    // The case name only: a conflict's merge token must never reach the screen.
    if (auto* e = error.as<ZunoError::Auth>()) return "auth:" + sanitizeErrorDetail(e->error.what());
    if (auto* e = error.as<ZunoError::Server>())
        return "server:" + std::to_string(e->code) + ":" + sanitizeErrorDetail(e->kind);
    if (auto* e = error.as<ZunoError::Payload>()) return "payload:" + sanitizeErrorDetail(e->reason);
    // Relies on Timeout being the only kind left after the four tests above; a new kind needs its
    // own branch before this line. Fractions are dropped, so 2.9 seconds gives "timeout:2".
    const double after = error.as<ZunoError::Timeout>()->after;
    return "timeout:" + std::to_string(static_cast<std::int64_t>(std::trunc(after)));
}

std::string googleLoginFailureCode(const std::exception& error) {
    std::string detail;
    if (auto* zuno = dynamic_cast<const ZunoError*>(&error)) {
        detail = googleLoginErrorDetail(*zuno);
    } else if (auto* domain = dynamic_cast<const DomainError*>(&error)) {
        // A cancelled Google sign-in, for example, ends up as
        // "google_login_failed:Zunora.ZunoGoogleSignInError:2".
        detail = replaceAll(std::string(domain->domain()), ':', '_') + ":" + std::to_string(domain->code());
    } else {
        detail = "Zunora.UnknownError:0";
    }
    return "google_login_failed:" + detail;
}

} // namespace zuno::onboarding
