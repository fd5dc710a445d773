#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The text rules of the sign-up and sign-in wizard. Characters are user-perceived characters
// (extended grapheme clusters); a character is judged by its first scalar.
namespace zuno::onboarding {

// A number character: its first scalar has a Unicode numeric type.
bool isNumberCharacter(std::string_view character);
// A letter (Unicode Alphabetic) or a number character.
bool isLetterOrNumberCharacter(std::string_view character);
std::size_t characterCount(std::string_view text);
// Exactly `length` characters, every one a number character.
bool isNumberCode(std::string_view text, std::size_t length);

// What the digit-box field keeps of a typed or pasted text: its number characters, at most `limit`.
std::string keepNumbers(std::string_view text, std::size_t limit);
// What the masked passphrase field keeps: letters and number characters, at most `limit`.
std::string keepLettersAndNumbers(std::string_view text, std::size_t limit);

// The address check before a code is sent: "@" and "." somewhere, as typed.
bool looksLikeEmail(std::string_view email);
// The first broken rule of a new password and its repeat, as an error code: "password_empty",
// "password_too_short" (under 8), "password_too_long" (over 72), "password_mismatch"; none
// when the password passes.
std::optional<std::string> newPasswordError(std::string_view password, std::string_view repeat);
// A password-login credential or user name as it is sent: trimmed of white space and line
// breaks, then lower-cased without regard to the locale.
std::string normalizedCredential(std::string_view text);
// Equal under canonical equivalence.
bool sameText(std::string_view a, std::string_view b);

// How the hint under the passphrase field reads: a plain instruction until something is typed,
// then met or not yet met.
enum class HintTone { instruction, met, unmet };
HintTone passphraseHintTone(std::string_view passphrase, bool valid);

} // namespace zuno::onboarding
