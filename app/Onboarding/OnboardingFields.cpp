/*
 * Builds the input fields of onboarding: an e-mail field with suggestions, a code shown in boxes,
 * a masked text field, and the passphrase field and menu driven by a PassphraseOption. The text
 * lives in the caller's binding, while the two components hold only their config and the keyboard
 * focus. Both components filter after the change: the input writes to the binding, onChange cleans
 * the new text and writes it back only if it differs.
 */
#include "app/Onboarding/OnboardingFields.hpp"

#include "app/Onboarding/EmailSuggestions.hpp"
#include "app/Onboarding/OnboardingRules.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

namespace {

View textContentType(View field, const std::string& type) { return field.mod({"textContentType", {{"value", type}}}); }

// The minimum outranks the box's own content, so once it is reached the empty boxes take the
// accent colour as well.
Color codeBorder(bool hasValue, bool reachedMinimum) {
    if (reachedMinimum) return ZunoTheme::accent();
    if (hasValue) return ZunoTheme::primary().opacity(0.72);
    return ZunoTheme::separator().opacity(0.72);
}

} // namespace

View EmailInputField(const Binding<std::string>& email) {
    View field = TextField("邮箱", email)
                     .textFieldStyle("roundedBorder")
                     .keyboardType("emailAddress")
                     .autocapitalizationNever()
                     .autocorrectionDisabled();
    const auto suggestions = onboarding::emailSuggestions(email.get());
    // Without suggestions the field stands alone, and neither the rows nor their accessibility
    // identifier are built.
    if (suggestions.empty())
        return VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading}, {textContentType(field, "emailAddress")})
            .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
    const auto shape = ShapeSpec::rounded(12);
    View rows = VStack(StackOptions{.spacing = 8}, {ForEach(suggestions, [](const std::string& a) { return a; },
                                                            [email, shape](const std::string& address) {
        View label = HStack(StackOptions{.spacing = 10},
                            {SystemImage("envelope").foregroundColor(ZunoTheme::primary()),
                             Text(address).font(Font::callout()).lineLimit(1), Spacer(0),
                             SystemImage("arrow.up.left").font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())})
                         .padding(EdgeInsets{10, 12, 10, 12})
                         .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
                         .background(shape, ZunoTheme::panelElevated())
                         .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(0.7), 1));
        // The binding and the address are captured by copy, since the tap comes after this
        // function has returned.
        return Button(label, [email, address] { email.set(address); })
            .buttonStyle("plain")
            .foregroundColor(ZunoTheme::textPrimary());
    })}).accessibilityIdentifier("EmailDomainSuggestions");
    return VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading}, {textContentType(field, "emailAddress"), rows})
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

View DigitCodeField::make(Config config) {
    // The first function builds the component; the second gives an existing one the new config and
    // leaves focused_ alone, so the focus is kept while title, binding and limits follow the
    // caller.
    return child<DigitCodeField>([config] { return std::make_shared<DigitCodeField>(config); },
                                 [config](DigitCodeField& f) { f.config_ = config; });
}

void DigitCodeField::textChanged(const std::string& text) {
    // A negative length would become a huge limit as size_t, so it is raised to 0 first.
    const auto cleaned = onboarding::keepNumbers(text, static_cast<std::size_t>(std::max(config_.length, 0)));
    // Writing back only a differing text ends the round: "12a4" is replaced by "124", and the
    // change this causes finds nothing left to clean.
    if (cleaned != text) config_.text.set(cleaned);
    // Clearing the focus sends the keyboard away. The cleaned text is counted, so stray letters do
    // not bring that forward, and >= also catches a code pasted in one go.
    if (config_.autoDismissLength &&
        static_cast<int>(onboarding::characterCount(cleaned)) >= *config_.autoDismissLength)
        focused_.set(std::nullopt);
}

View DigitCodeField::digitBox(int index, const std::string& text) const {
    // Split into graphemes, so a box shows one whole character even when it takes several bytes.
    const auto characters = unicode::graphemes(text);
    const int count = static_cast<int>(characters.size());
    const bool hasValue = index < count;
    // With a length of 6 and a minimum of 4, four digits are enough to count as reached; without a
    // minimum it takes all 6.
    const bool reachedMinimum = config_.minimumFilledCount ? count >= *config_.minimumFilledCount : count == config_.length;
    const auto shape = ShapeSpec::rounded(12, true);
    // The character is read only when hasValue holds, so a box beyond the end of the text does not
    // index past the list. A secure field draws a dot and never the digit.
    std::string shown = hasValue ? (config_.isSecure ? std::string("•") : std::string(characters[index])) : std::string();
    return ZStack({Shape(shape).fill(ZunoTheme::panelElevated()),
                   Shape(shape).stroke(codeBorder(hasValue, reachedMinimum), 1.2),
                   If(hasValue, Text(shown)
                                    .font(Font::system(config_.isSecure ? 22 : 19, "black", "rounded"))
                                    .foregroundColor(ZunoTheme::textPrimary()))})
        .frame(FrameSpec{.height = 50, .maxWidth = infinity});
}

View DigitCodeField::body() {
    // One reading serves the whole build: the boxes, the spoken count and the onChange below all
    // work from the same text.
    const auto text = config_.text.get();
    View input = config_.isSecure ? SecureField(config_.title, config_.text) : TextField(config_.title, config_.text);
    // The input is shrunk and faded but stays in the view, because it still receives the typing
    // and the focus while the boxes do the drawing. The content type tells the system whether to
    // treat it as a password or a one-time code.
    input = textContentType(input.keyboardType("numberPad"), config_.isSecure ? "password" : "oneTimeCode")
                .frame(1, 1)
                .opacity(0.01)
                .accessibilityIdentifier(config_.accessibilityIdentifier)
                .focused(focused_.binding(), true);
    Children boxes;
    // One box for each position, filled or not; a length of 0 or less gives none.
    for (int i = 0; i < config_.length; ++i) boxes.push_back(digitBox(i, text));
    // The boxes take the whole width; the hidden input sits behind them.
    View row = HStack(StackOptions{.spacing = 8}, std::move(boxes))
                   .frame(FrameSpec{.maxWidth = infinity})
                   .contentShape(ShapeSpec::rectangle())
                   .onTapGesture([this] { focused_.set(true); })
                   .accessibilityElement("ignore")
                   .accessibilityLabel(config_.title)
                   .mod({"accessibilityValue", {{"value", std::to_string(onboarding::characterCount(text)) + " 位"}}});
    // The input is the row's background, so it adds nothing to the layout of the boxes. The
    // handlers capture this, so they must not run after the component is gone.
    return VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading},
                  {Text(config_.title).font(Font::caption().weighted("bold")).foregroundColor(ZunoTheme::textSecondary()),
                   row.background(input, Alignment::topLeading)})
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .onChange(text, [this](const std::string&, const std::string& now) { textChanged(now); })
        .onChange(isFocused(), [this](bool, bool now) {
            // Reports the focus arriving, not leaving. The callback is optional, and calling an
            // empty one would throw.
            if (now && config_.onFocus) config_.onFocus();
        });
}

View SecureTextEntryField::make(Config config) {
    // As in DigitCodeField::make, an existing component gets the new config and keeps its focus.
    return child<SecureTextEntryField>([config] { return std::make_shared<SecureTextEntryField>(config); },
                                       [config](SecureTextEntryField& f) { f.config_ = config; });
}

View SecureTextEntryField::body() {
    const auto text = config_.text.get();
    // Decides the border colour and is also the value watched below to call onFocus.
    const bool focused = focused_.get().has_value();
    const auto shape = ShapeSpec::rounded(12);
    // The "done" key only clears the focus; it neither checks the text nor moves the flow on.
    View field = SecureField(config_.title, config_.text)
                     .autocapitalizationNever()
                     .autocorrectionDisabled()
                     .submitLabel("done")
                     .onSubmit([this] { focused_.set(std::nullopt); })
                     .foregroundColor(ZunoTheme::textPrimary())
                     .padding(Edges::horizontal, 12)
                     .frame(FrameSpec{.height = 50})
                     .background(shape, ZunoTheme::panelElevated())
                     .overlay(Shape(shape).stroke(focused ? ZunoTheme::accent() : ZunoTheme::separator().opacity(0.72),
                                                  1.2))
                     .accessibilityIdentifier(config_.accessibilityIdentifier)
                     .focused(focused_.binding(), true);
    return VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading},
                  {Text(config_.title).font(Font::caption().weighted("bold")).foregroundColor(ZunoTheme::textSecondary()),
                   field.frame(FrameSpec{.maxWidth = infinity})})
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .onChange(text, [this](const std::string&, const std::string& now) {
            // The same round as in DigitCodeField::textChanged, with letters kept: "ab-1" becomes
            // "ab1". A negative maxLength counts as 0.
            const auto cleaned =
                onboarding::keepLettersAndNumbers(now, static_cast<std::size_t>(std::max(config_.maxLength, 0)));
            if (cleaned != now) config_.text.set(cleaned);
        })
        .onChange(focused, [this](bool, bool now) {
            if (now && config_.onFocus) config_.onFocus();
        });
}

View PassphraseEntryField(const std::string& title, const Binding<std::string>& text, PassphraseOption option,
                          const std::string& accessibilityIdentifier, std::function<void()> onFocus) {
    // A numeric option maps its three lengths onto the boxes: inputLength sets how many there are,
    // minimumLength when the border turns to the accent colour, and autoDismissLength when the
    // keyboard goes.
    if (option.isNumericOnly())
        return DigitCodeField::make({.title = title,
                                     .text = text,
                                     .length = option.inputLength(),
                                     .isSecure = true,
                                     .minimumFilledCount = option.minimumLength(),
                                     .autoDismissLength = option.autoDismissLength(),
                                     .accessibilityIdentifier = accessibilityIdentifier,
                                     .onFocus = std::move(onFocus)});
    // Only the upper limit is passed on here, so the field gives no sign of a text that is too
    // short; whether it is acceptable is for the flow model's passphraseIsValid to say.
    return SecureTextEntryField::make({.title = title,
                                       .text = text,
                                       .maxLength = option.inputLength(),
                                       .accessibilityIdentifier = accessibilityIdentifier,
                                       .onFocus = std::move(onFocus)});
}

View PassphraseOptionMenu(PassphraseOption selected, std::function<void(PassphraseOption)> onSelect) {
    View label = HStack(StackOptions{.spacing = 10},
                        {SystemImage("slider.horizontal.3").font(Font::callout().weighted("bold")),
                         Text("密语类型").font(Font::callout().weighted("semibold")), Spacer(),
                         Text(std::string(selected.title())).font(Font::callout().weighted("bold")),
                         SystemImage("chevron.down").font(Font::caption().weighted("bold"))})
                     .foregroundColor(ZunoTheme::textPrimary())
                     .padding(12)
                     .background(ShapeSpec::rounded(12), ZunoTheme::panelElevated());
    std::vector<View> rows;
    // allCases holds plain values, so each is wrapped in a PassphraseOption to get its title and
    // to be compared with the selected one.
    for (auto value : PassphraseOption::allCases) {
        const PassphraseOption option(value);
        const std::string title(option.title());
        // onSelect and option are copied into the closure, which runs long after this loop has
        // ended. With an empty onSelect a row does nothing.
        auto pick = [onSelect, option] {
            if (onSelect) onSelect(option);
        };
        // The current option gets a checkmark but keeps the same action, so tapping it hands the
        // same kind over again; OnboardingFlowModel::selectPassphraseOption returns early in that
        // case.
        rows.push_back(option == selected ? Button(title, "checkmark", pick) : Button(title, pick));
    }
    return Menu(label, std::move(rows)).accessibilityIdentifier("PassphraseOptionMenu");
}

} // namespace zuno
