#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Address completion for the e-mail field: public mail domains and common misspellings.
namespace zuno::onboarding {

// International providers first (the first four complete an address typed without "@"), then
// Japanese, then Chinese ones.
extern const std::array<std::string_view, 38> emailDomains;

// The domain a common misspelling stands for (exact, case-sensitive match).
std::optional<std::string> correctedDomain(std::string_view typedDomain);
// At most four whole addresses for what is typed, built from the trimmed, lower-cased text.
std::vector<std::string> emailSuggestions(std::string_view typed);

} // namespace zuno::onboarding
