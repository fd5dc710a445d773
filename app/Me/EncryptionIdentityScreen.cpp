/*
 * Shows the steps of the identity reset and passes each press to the Me store, which holds the
 * state of the flow. The screen itself keeps just the typed word; it observes the store and words
 * the current state on the last line of its list.
 */
#include "app/Me/EncryptionIdentityScreen.hpp"

#include "app/Me/MeScreenRules.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

EncryptionIdentityScreen::EncryptionIdentityScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) { observe(*store_); }

View EncryptionIdentityScreen::body() {
    auto store = store_;
    auto self = std::static_pointer_cast<EncryptionIdentityScreen>(shared_from_this());
    const auto& state = store_->resetState.get();
    // The page enforces no order: the buttons stay enabled in each state and leave it to the store
    // what a press leads to. The typed word is read at the moment of the press and handed over
    // unchecked.
    Children rows{Text(MeStore::resetWarningText).foregroundColor(Color::red_()),
                  Button("我已了解不可逆风险", [store] { store->showResetIrreversibleNotice(); }).accessibilityIdentifier("ResetAcknowledge"),
                  TextField("输入 RESET", typedWord_.binding())
                      .autocapitalizationNever()
                      .autocorrectionDisabled()
                      .accessibilityIdentifier("ResetWordField"),
                  Button("输入 RESET 后继续", [self] { self->store_->requestSecondResetConfirmation(*self->typedWord_); })
                      .accessibilityIdentifier("ResetContinue"),
                  Button("二次确认重置", [store] { store->completeIdentityReset(true); }, ButtonRole::destructive)
                      .accessibilityIdentifier("ResetConfirm"),
                  Text(me::resetStateText(state)).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())
                      .accessibilityIdentifier("ResetStateLine")};
    // Matches the blocked state with this one reason. A state blocked for another reason shows on
    // the state line alone, without the extra label.
    if (state == IdentityResetState::blocked(MeStore::identityResetUnavailable))
        rows.push_back(Label(MeStore::identityResetUnavailableText, "exclamationmark.circle")
                           .foregroundColor(ZunoTheme::textSecondary())
                           .accessibilityIdentifier("ResetUnavailable"));
    return me::onThemeBackground(List({Section(rows)}).listStyle("insetGrouped"))
        .navigationTitle("加密身份")
        .accessibilityIdentifier("EncryptionIdentityScreen");
}

} // namespace zuno
