#pragma once
#include <string>
#include <string_view>

// What the onboarding screen shows for an error code of the flow model: a symbol, a title and
// a message. Every code, known or not, gets a text.
namespace zuno::onboarding {

std::string errorIcon(std::string_view code);
std::string errorTitle(std::string_view code);
std::string errorMessage(std::string_view code);

} // namespace zuno::onboarding
