/*
 * Draws the unlock screen from the model's published fields and starts an attempt when the button
 * is pressed. The text field writes straight into the model, the attempt runs detached on the main
 * executor, and its outcome comes back through the error code or the success flag. The flag's
 * change to true is what sends the router to the main shell.
 */
#include "app/Onboarding/UnlockIdentityView.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Components/ZunoButton.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

UnlockIdentityView::UnlockIdentityView(std::shared_ptr<AppRouter> router) : router_(std::move(router)) {
    observe(*model_);
    observe(*router_);
}

// The general text at the end also covers "unlock_failed", "keychain_save_failed" and
// "unlock_session_missing", so a new code needs a line here only if it deserves its own wording.
std::string UnlockIdentityView::errorText(std::string_view code) {
    if (code == "wrong_passphrase") return "密语错误，请重试。";
    if (code == "passphrase_empty") return "请输入密语。";
    if (code == "seed_check_unavailable") return "无法验证密语，请重新登录。";
    return "解锁失败，请重试。";
}

View UnlockIdentityView::body() {
    const auto& m = *model_;
    const bool unlocking = m.isUnlocking.get();
    // The closures below capture this shared pointer instead of the component, so they stay valid
    // however long the view keeps them.
    auto model = model_;
    auto session = environmentObject<ZunoSession>();
    // Reads and writes the model directly, with no copy in the view: when the model clears a wrong
    // passphrase, the field empties too.
    const Binding<std::string> passphrase([model] { return model->passphrase.get(); },
                                          [model](std::string v) { model->passphrase = std::move(v); });

    Children card = {SecureField("密语", passphrase).textFieldStyle("roundedBorder").disabled(unlocking)};
    if (m.errorMessage.get())
        card.push_back(Text(errorText(*m.errorMessage.get())).font(Font::caption()).foregroundColor(Color::red_()));
    card.push_back(ZunoButton::make({.title = unlocking ? "正在解锁…" : "解锁",
                                     .systemImage = unlocking ? "hourglass" : "lock.open",
                                     .disabled = unlocking || m.passphrase.get().empty(),
                                     .action =
                                         [model, session] {
                                             if (!session) return;
                                             // The lambda captures nothing on purpose. A
                                             // coroutine's parameters are copied into its frame,
                                             // while captures would stay in `run`, which is gone
                                             // when the action returns and the attempt may still
                                             // be suspended.
                                             auto run = [](std::shared_ptr<UnlockIdentityModel> m,
                                                           std::shared_ptr<ZunoSession> s) -> Task<void> {
                                                 co_await m->unlock(std::move(s));
                                             };
                                             spawnDetached(mainExecutor(), run(model, session), "[Unlock]");
                                         }}));
    // Shared by the card's fill and its border, so both follow the same corners.
    const auto shape = ShapeSpec::rounded(20);
    View content =
        VStack(StackOptions{.spacing = 22, .alignment = Alignment::leading},
               {VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading},
                       {Text("欢迎回来").font(Font::system(34, "bold")).foregroundColor(ZunoTheme::textPrimary()),
                        Text("输入密语以解锁加密身份。").foregroundColor(ZunoTheme::textSecondary())}),
                VStack(StackOptions{.spacing = 16, .alignment = Alignment::leading}, std::move(card))
                    .padding(20)
                    .background(shape, ZunoTheme::panel())
                    .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(0.7), 1))})
            .padding(EdgeInsets{28, 20, 28, 20})
            .frame(FrameSpec{.maxWidth = 560})
            .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});
    // Only the background colour reaches under the safe area; the content stays inside it, at most
    // 560 wide and held to the top leading corner.
    return ZStack({ColorView(ZunoTheme::background()).ignoresSafeArea(), content})
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .onChange(m.unlockSucceeded.get(),
                  [router = router_](bool, bool now) {
                      if (now) router->enterMain();
                  })
        .accessibilityIdentifier("UnlockIdentityScreen");
}

} // namespace zuno
