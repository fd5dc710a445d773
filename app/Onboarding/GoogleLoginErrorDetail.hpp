#pragma once
#include <exception>
#include <string>
#include <string_view>

#include "core/Messaging/ZunoError.hpp"

// The failure code of a Google sign-in: "google_login_failed:" and a short technical detail the
// user can pass on. No detail carries a colon of its own, a line break or a credential.
namespace zuno::onboarding {

// Colons become "_", line feeds and carriage returns a space; nothing else changes.
std::string sanitizeErrorDetail(std::string_view text);
// "network:", "auth:", "server:<code>:", "payload:" with the sanitised reason, kind or case
// name, or "timeout:" with the whole seconds.
std::string googleLoginErrorDetail(const ZunoError& error);
// The whole code for any failure: a ZunoError by its detail, a DomainError by its domain
// (colons replaced) and number, anything else as an unknown error.
std::string googleLoginFailureCode(const std::exception& error);

} // namespace zuno::onboarding
