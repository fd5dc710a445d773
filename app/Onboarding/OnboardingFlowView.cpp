/*
 * Draws the wizard from the model's state and carries the user's actions back to it. `body` stacks
 * the header and the content panel and hangs the conflict sheet on them; both texts and progress
 * follow from the current step. Actions go through `launcher`, which runs them on the main
 * executor with the session from the environment. When the step becomes `complete`, `stepChanged`
 * waits a moment and then hands over to the router. A shared counter calls that hand-over off if
 * the step changes again or the view disappears first.
 */
#include "app/Onboarding/OnboardingFlowView.hpp"

#include "app/App/SplashScreen.hpp"
#include "app/App/ZunoSession.hpp"
#include "app/Onboarding/AccountConflictSheet.hpp"
#include "app/Onboarding/AppleSignInManager.hpp"
#include "app/Onboarding/GoogleSignInManager.hpp"
#include "app/Onboarding/OnboardingErrorText.hpp"
#include "app/Onboarding/OnboardingNotices.hpp"
#include "app/Onboarding/OnboardingProgressView.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Sleep.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/ui/Clock.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

namespace {

// The session check that ends every sign-in: unlock when the account has an identity whose
// key this device lacks, else the main shell.
void routeAfterSignIn(AppRouter& router, const ZunoSession& session) {
    const auto uid = session.currentUserID.get();
    const bool authenticated = session.tokens.get().has_value();
    // The keychain is asked only for a real user id; 0 or less counts as having no key.
    const bool hasLocalSeed = uid > 0 && IdentityKeychain::hasPrivateKey(uid);
    // Either sign is enough: a set timestamp or a non-empty seed check. With user 7 signed in, a
    // timestamp present and no key on this device, the router gets true, false, true, the case
    // that leads to unlock.
    const bool identityInitialized = session.identityInitializedAt.get() > 0 || !session.serverSeedCheck.get().empty();
    router.routeAfterSessionCheck(authenticated, hasLocalSeed, identityInitialized);
}

} // namespace

OnboardingFlowView::OnboardingFlowView(std::shared_ptr<AppRouter> router)
    : OnboardingFlowView(std::make_shared<OnboardingFlowModel>(), std::move(router)) {}

OnboardingFlowView::OnboardingFlowView(std::shared_ptr<OnboardingFlowModel> model, std::shared_ptr<AppRouter> router)
    : model_(std::move(model)), router_(std::move(router)), appleManager_(std::make_shared<AppleSignInManager>()),
      googleManager_(std::make_shared<GoogleSignInManager>()) {
    // Observing both makes a change in the model or the router reach this view.
    observe(*model_);
    observe(*router_);
}

template <class T>
Binding<T> OnboardingFlowView::field(Published<T> OnboardingFlowModel::*member) const {
    // The binding holds the model by shared pointer instead of `this`, so it keeps working after
    // this view object is gone.
    auto m = model_;
    return Binding<T>([m, member] { return ((*m).*member).get(); }, [m, member](T v) { ((*m).*member).set(std::move(v)); });
}
// The template is defined in this source file, so other files can link only to the types
// instantiated here. A field of another type used elsewhere needs its own line.
template Binding<std::string> OnboardingFlowView::field(Published<std::string> OnboardingFlowModel::*) const;

std::function<void(OnboardingFlowView::Action)> OnboardingFlowView::launcher() const {
    // The session is looked up when the launcher is made, not when the action runs, so the
    // launcher keeps the one it found then.
    return [model = model_, session = environmentObject<ZunoSession>()](Action action) {
        if (!session) {
            logLine("[Onboarding] no session in the environment; the action is dropped");
            return;
        }
        // The lambda captures nothing and gets everything as parameters on purpose. Parameters are
        // moved into the coroutine's frame and last as long as the task, while captures would stay
        // in the local `run`, which is gone once this function returns. `a` must live that long
        // too, since its own task may refer to it.
        auto run = [](std::shared_ptr<OnboardingFlowModel> m, std::shared_ptr<ZunoSession> s, Action a) -> Task<void> {
            co_await a(*m, std::move(s));
        };
        spawnDetached(mainExecutor(), run(model, session, std::move(action)), "[Onboarding]");
    };
}

// Raising the number makes a waiting hand-over stale; nothing is interrupted, it finds out when it
// wakes.
void OnboardingFlowView::cancelHandOver() { ++*completionTask_; }

void OnboardingFlowView::stepChanged(Step step) {
    // Comes first for every change, so leaving `complete` drops a hand-over that is still waiting,
    // and entering it starts from a fresh number.
    cancelHandOver();
    if (step != Step::complete) return;
    auto run = [](std::shared_ptr<std::uint64_t> current, std::uint64_t mine, std::shared_ptr<AppRouter> router,
                  std::shared_ptr<ZunoSession> session) -> Task<void> {
        // An interrupted sleep is not treated as a cancel; the counter check below alone decides
        // whether to go on.
        try {
            co_await ui::sleep(secondsDuration(handOverSeconds));
        } catch (const boost::system::system_error&) {
        }
        // If entering `complete` raised the counter to 4, the wait carries 4. Should the view
        // disappear meanwhile, the counter becomes 5 and the wait ends here without routing.
        if (*current != mine) co_return;
        // Without a session there is nothing to check, so the router goes straight to the main
        // shell.
        if (session) routeAfterSignIn(*router, *session);
        else router->enterMain();
    };
    // The task gets the counter, the router and the session but not the view, so it does not
    // depend on the view's lifetime.
    spawnDetached(mainExecutor(), run(completionTask_, *completionTask_, router_, environmentObject<ZunoSession>()),
                  "[Onboarding]");
}

std::string OnboardingFlowView::headerTitle(Step step) {
    if (step == Step::intro) return "有人在身边，话就不会冷掉";
    if (step == Step::complete) return "设置完成";
    return "开始使用 Zunora";
}

// The tab matters only at `emailLogin`, where one step covers two forms; elsewhere it is ignored.
std::string OnboardingFlowView::stepTitle(Step step, EmailLoginTab tab) {
    switch (step) {
    case Step::intro: return "Zunora";
    case Step::authChoice: return "账号验证";
    case Step::emailLogin: return tab == EmailLoginTab::otp ? "邮箱验证码" : "用户名 / 密码";
    case Step::register_: return "注册账号";
    case Step::forgotPassword: return "重置密码";
    case Step::profile: return "设置昵称";
    case Step::createPassphrase: return "保护聊天身份";
    case Step::confirmPassphrase: return "确认密语";
    case Step::complete: return "完成";
    }
    // Reached only by a value outside the listed steps. The switch has no default, so a compiler
    // can warn when a new step is given no title.
    return "";
}

std::string OnboardingFlowView::stepDescription(Step step, EmailLoginTab tab) {
    switch (step) {
    case Step::intro: return "Zunora 让朋友和同好保持近距离，随时聊、一起玩、一起笑。";
    case Step::authChoice: return "用邮箱确认账号归属，下一步会在本设备设置聊天身份保护。";
    case Step::emailLogin:
        return tab == EmailLoginTab::otp ? "向邮箱发送验证码，验证后登录或自动注册。" : "使用邮箱或 @用户名 配合密码登录。";
    case Step::register_: return "设置密码后可直接通过邮箱+密码登录。";
    case Step::forgotPassword: return "通过验证码验证邮箱归属，设置新密码。";
    case Step::profile: return "给朋友看到的名字可以之后再修改。";
    case Step::createPassphrase:
    case Step::confirmPassphrase: return "这组密语用于在本机解锁加密聊天，请认真确认。";
    case Step::complete: return "账号和本机聊天身份已准备好，正在进入首页。";
    }
    return "";
}

// Several steps share one position: the four account steps count as 1 and both passphrase steps as
// 3. Going from login to registration therefore does not move the bar.
int OnboardingFlowView::progressIndex(Step step) {
    switch (step) {
    case Step::intro: return 0;
    case Step::authChoice:
    case Step::emailLogin:
    case Step::register_:
    case Step::forgotPassword: return 1;
    case Step::profile: return 2;
    case Step::createPassphrase:
    case Step::confirmPassphrase: return 3;
    case Step::complete: return 4;
    }
    return 0;
}

std::string OnboardingFlowView::errorIcon(std::string_view code) { return onboarding::errorIcon(code); }
std::string OnboardingFlowView::errorTitle(std::string_view code) { return onboarding::errorTitle(code); }
std::string OnboardingFlowView::errorMessage(std::string_view code) { return onboarding::errorMessage(code); }

View OnboardingFlowView::header() const {
    const auto& m = *model_;
    View brand = HStack(StackOptions{.spacing = 12},
                        {ZunoLogoMark(52),
                         VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                                {Text("Zunora").font(Font::system(18, "black")).foregroundColor(ZunoTheme::textPrimary()),
                                 Text("Zunora · 亲密无间").font(Font::system(13, "semibold")).foregroundColor(ZunoTheme::accent())})});
    return VStack(StackOptions{.spacing = 12, .alignment = Alignment::leading},
                  {brand,
                   Text(headerTitle(m.step.get())).font(Font::system(36, "bold")).foregroundColor(ZunoTheme::textPrimary()),
                   Text(stepDescription(m.step.get(), m.emailLoginTab.get()))
                       .font(Font::body())
                       .foregroundColor(ZunoTheme::textSecondary())
                       .fixedSize(false, true)});
}

View OnboardingFlowView::contentPanel() {
    const auto& m = *model_;
    const auto step = m.step.get();
    Children rows;
    // The intro comes before the counted steps and shows no bar.
    if (step != Step::intro) rows.push_back(OnboardingProgressView(progressIndex(step), progressTotal));
    rows.push_back(HStack(StackOptions{.spacing = 8},
                          {Circle().fill(ZunoTheme::accent()).frame(10, 10),
                           Text(stepTitle(step, m.emailLoginTab.get())).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary())}));
    if (!m.errors.get().empty()) {
        // Only the newest code is shown, even if `errors` holds more; the check above keeps
        // `back()` off an empty list.
        const auto& code = m.errors.get().back();
        rows.push_back(OnboardingStatusNotice(errorIcon(code), errorTitle(code), errorMessage(code), ZunoTheme::warning()));
    }
    rows.push_back(stepView());
    const auto shape = ShapeSpec::rounded(20);
    return VStack(StackOptions{.spacing = 16, .alignment = Alignment::leading}, std::move(rows))
        .padding(20)
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .background(shape, ZunoTheme::panel())
        .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(0.7), 1))
        .shadow(Color::black().opacity(0.08), 18, 0, 10)
        .id(panelAnchor);
}

// Copies the scroll proxy instead of capturing `this`. The target is the id that `contentPanel`
// puts on the panel, so both must use the same anchor.
std::function<void()> OnboardingFlowView::showsPanelEnd() const {
    return [scroll = scroll_] { scroll.scrollTo(panelAnchor, Alignment::bottom); };
}

View OnboardingFlowView::body() {
    // The order of the frames matters: the first stretches the column, the second caps it at 560,
    // and the third lets the area around it fill the width again. In a window 900 wide the column
    // is thus 560, padding included.
    View page = VStack(StackOptions{.spacing = 22, .alignment = Alignment::leading}, {header(), contentPanel()})
                    .padding(EdgeInsets{28, 20, 28, 20})
                    .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
                    .frame(FrameSpec{.maxWidth = 560, .alignment = Alignment::leading})
                    .frame(FrameSpec{.maxWidth = infinity});
    // Attaching the proxy here is what lets the callback from `showsPanelEnd` move this scroll
    // view.
    View scroll = ScrollView({page}).scrollProxy(scroll_).navigationTitle("").scrollContentBackgroundHidden().background(
        ColorView(ZunoTheme::background()).ignoresSafeArea());

    auto model = model_;
    // The sheet has no flag of its own: it is up exactly while the model holds a conflict. Closing
    // it writes false, which clears the conflict; writing true does nothing, since only a sign-in
    // can create one.
    const Binding<bool> conflictShown([model] { return model->pendingConflict.get().has_value(); },
                                      [model](bool shown) {
                                          if (!shown) model->clearPendingConflict();
                                      });
    auto sheet = [model, go = launcher()]() -> View {
        // Read again whenever the sheet is built, as the conflict may have been merged or
        // cancelled by then; an empty view stands in for it.
        const auto& conflict = model->pendingConflict.get();
        if (!conflict) return EmptyView();
        // The sheet wears the screen's dark panel, so its light texts stay readable.
        return AccountConflictSheet(
                   *conflict,
                   [go] { go([](OnboardingFlowModel& m, std::shared_ptr<ZunoSession> s) { return m.confirmMerge(std::move(s)); }); },
                   [go] { go([](OnboardingFlowModel& m, std::shared_ptr<ZunoSession> s) { return m.cancelMerge(std::move(s)); }); })
            .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top})
            .background(ColorView(ZunoTheme::panel()).ignoresSafeArea());
    };
    // The disappear handler raises the counter through its own shared pointer, so leaving the
    // wizard during the wait keeps a late hand-over from routing the user once more.
    return NavigationStack(scroll)
        .sheet(conflictShown, sheet, {"fraction:0.45"})
        .onChange(model_->step.get(), [this](Step, Step now) { stepChanged(now); })
        .onDisappear([current = completionTask_] { ++*current; })
        .accessibilityIdentifier("OnboardingFlow");
}

} // namespace zuno
