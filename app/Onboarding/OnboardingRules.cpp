#include "app/Onboarding/OnboardingRules.hpp"

#include "platform/foundation/Unicode.hpp"

namespace zuno::onboarding {

namespace {

template <class Keep>
std::string keepCharacters(std::string_view text, std::size_t limit, Keep keep) {
    std::string out;
    std::size_t kept = 0;
    for (auto c : unicode::graphemes(text)) {
        if (kept == limit) break;
        if (!keep(c)) continue;
        out += c;
        ++kept;
    }
    return out;
}

} // namespace

bool isNumberCharacter(std::string_view character) {
    return !character.empty() && unicode::isNumeric(unicode::firstScalar(character));
}

bool isLetterOrNumberCharacter(std::string_view character) {
    if (character.empty()) return false;
    const auto first = unicode::firstScalar(character);
    return unicode::isAlphabetic(first) || unicode::isNumeric(first);
}

std::size_t characterCount(std::string_view text) { return unicode::graphemeCount(text); }

bool isNumberCode(std::string_view text, std::size_t length) {
    const auto characters = unicode::graphemes(text);
    if (characters.size() != length) return false;
    for (auto c : characters)
        if (!isNumberCharacter(c)) return false;
    return true;
}

std::string keepNumbers(std::string_view text, std::size_t limit) {
    return keepCharacters(text, limit, isNumberCharacter);
}

std::string keepLettersAndNumbers(std::string_view text, std::size_t limit) {
    return keepCharacters(text, limit, isLetterOrNumberCharacter);
}

bool looksLikeEmail(std::string_view email) {
    return email.find('@') != std::string_view::npos && email.find('.') != std::string_view::npos;
}

std::optional<std::string> newPasswordError(std::string_view password, std::string_view repeat) {
    if (password.empty()) return "password_empty";
    const auto count = characterCount(password);
    if (count < 8) return "password_too_short";
    if (count > 72) return "password_too_long";
    if (!sameText(password, repeat)) return "password_mismatch";
    return std::nullopt;
}

std::string normalizedCredential(std::string_view text) { return unicode::lowercased(unicode::trimmed(text)); }

bool sameText(std::string_view a, std::string_view b) { return unicode::canonicallyEqual(a, b); }

HintTone passphraseHintTone(std::string_view passphrase, bool valid) {
    if (valid) return HintTone::met;
    return passphrase.empty() ? HintTone::instruction : HintTone::unmet;
}

} // namespace zuno::onboarding
