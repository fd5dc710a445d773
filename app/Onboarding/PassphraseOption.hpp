#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace zuno {

// The kinds of identity passphrase a user can choose, with the entry shape and the validity
// rule of each.
class PassphraseOption {
public:
    enum Value { fourDigit, sixDigit, customNumeric, customAlphanumeric };

    constexpr PassphraseOption(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // In declaration order, which is also the order of the menu rows.
    static constexpr std::array<Value, 4> allCases = {fourDigit, sixDigit, customNumeric, customAlphanumeric};
    // Exactly one of the four raw strings; anything else gives none.
    static std::optional<PassphraseOption> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    std::string_view title() const;
    std::string_view helperText() const;
    // The most characters the entry field takes.
    int inputLength() const;
    // The fewest characters the rule accepts (the exact length for the fixed kinds).
    int minimumLength() const;
    bool isNumericOnly() const { return value_ != customAlphanumeric; }
    // Where the digit field drops the keyboard: the fixed kinds only.
    std::optional<int> autoDismissLength() const;

    // Whether `passphrase` fits this kind. Characters are user-perceived characters; the
    // upper bounds of the entry fields are not part of the rule.
    bool accepts(std::string_view passphrase) const;

private:
    Value value_;
};

} // namespace zuno
