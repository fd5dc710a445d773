#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/State.hpp"

namespace zuno {

// The e-mail entry with up to four address suggestions under it; a tapped suggestion replaces
// the text.
ui::View EmailInputField(const ui::Binding<std::string>& email);

// A code typed into `length` boxes over an almost invisible field that holds the keyboard: the
// text keeps only number characters, at most `length`, and the keyboard goes at
// `autoDismissLength`. The hidden field carries the accessibility identifier.
class DigitCodeField : public ui::Component {
public:
    struct Config {
        std::string title{};
        ui::Binding<std::string> text{};
        int length = 6;
        bool isSecure = false;
        std::optional<int> minimumFilledCount{};
        std::optional<int> autoDismissLength{};
        std::string accessibilityIdentifier{};
        // Heard each time the field takes the keyboard.
        std::function<void()> onFocus{};
    };
    static ui::View make(Config config);
    explicit DigitCodeField(Config config) : config_(std::move(config)) {}
    ui::View body() override;
    bool isFocused() const { return focused_.get().has_value(); }

private:
    ui::View digitBox(int index, const std::string& text) const;
    void textChanged(const std::string& text);

    Config config_;
    ui::FocusState<bool> focused_;
};

// A masked field that keeps only letters and number characters, at most `maxLength`.
class SecureTextEntryField : public ui::Component {
public:
    struct Config {
        std::string title{};
        ui::Binding<std::string> text{};
        int maxLength = 32;
        std::string accessibilityIdentifier{};
        // Heard each time the field takes the keyboard.
        std::function<void()> onFocus{};
    };
    static ui::View make(Config config);
    explicit SecureTextEntryField(Config config) : config_(std::move(config)) {}
    ui::View body() override;

private:
    Config config_;
    ui::FocusState<bool> focused_;
};

// The passphrase input of the chosen kind: masked digit boxes, or the masked letters field.
ui::View PassphraseEntryField(const std::string& title, const ui::Binding<std::string>& text, PassphraseOption option,
                              const std::string& accessibilityIdentifier, std::function<void()> onFocus = {});
// The passphrase-kind menu; choosing a row hands that kind over and does nothing else.
ui::View PassphraseOptionMenu(PassphraseOption selected, std::function<void(PassphraseOption)> onSelect);

} // namespace zuno
