/*
 * Answers every question about a passphrase kind from one constant table and judges a typed
 * passphrase by it. The accessors each read one column of the row picked by the enum value, and
 * parsing a raw string walks the same table. The acceptance check takes its length rule from there
 * too, then tests the characters one by one.
 */
#include "app/Onboarding/PassphraseOption.hpp"

#include "app/Onboarding/OnboardingRules.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

namespace {

struct OptionInfo {
    std::string_view raw, title, helper;
    int inputLength, minimumLength;
};

// The enum value is the index, so the rows must stay in the order the enumerators are declared:
// customNumeric is 2 and gives 12 and 4.
const OptionInfo& infoOf(PassphraseOption::Value v) {
    static constexpr OptionInfo infos[] = {
        {"fourDigit", "4 位数字", "输入 4 位数字", 4, 4},
        {"sixDigit", "6 位数字", "输入 6 位数字", 6, 6},
        {"customNumeric", "自定数字", "输入至少 4 位数字", 12, 4},
        {"customAlphanumeric", "自定字母数字", "输入至少 6 位字母或数字", 32, 6},
    };
    return infos[static_cast<int>(v)];
}

} // namespace

std::optional<PassphraseOption> PassphraseOption::fromRawValue(std::string_view raw) {
    for (auto v : allCases)
        if (infoOf(v).raw == raw) return PassphraseOption(v);
    return std::nullopt;
}

std::string_view PassphraseOption::rawValue() const { return infoOf(value_).raw; }
std::string_view PassphraseOption::title() const { return infoOf(value_).title; }
std::string_view PassphraseOption::helperText() const { return infoOf(value_).helper; }
int PassphraseOption::inputLength() const { return infoOf(value_).inputLength; }
int PassphraseOption::minimumLength() const { return infoOf(value_).minimumLength; }

std::optional<int> PassphraseOption::autoDismissLength() const {
    if (value_ == fourDigit || value_ == sixDigit) return inputLength();
    return std::nullopt;
}

bool PassphraseOption::accepts(std::string_view passphrase) const {
    const auto characters = unicode::graphemes(passphrase);
    const auto count = static_cast<int>(characters.size());
    const bool fixed = value_ == fourDigit || value_ == sixDigit;
    // Five digits fail fourDigit, which needs exactly 4, but pass customNumeric, which needs at
    // least 4.
    if (fixed ? count != minimumLength() : count < minimumLength()) return false;
    for (auto c : characters) {
        const bool fits = isNumericOnly() ? onboarding::isNumberCharacter(c) : onboarding::isLetterOrNumberCharacter(c);
        if (!fits) return false;
    }
    return true;
}

} // namespace zuno
