/*
 * Draws the account-security screen and its two sub-screens, for the user name and the password,
 * from one shared AccountSecurityStore. Each view observes the store in its constructor and builds
 * its rows from the published fields, while text fields write back through two-way bindings. Taps
 * start store coroutines that run detached. On the sub-screens the outcome comes back as a flag in
 * the store, which the screen clears before it closes. The main screen's task loads the account
 * record, and the e-mail section may be built only once that record is present.
 */
#include "app/Settings/AccountSecurityView.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Me/MePage.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Settings/AccountSecurityStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

namespace {

// The lookup by name runs once, on first use; the static keeps the returned reference valid for
// later calls.
const Color& standardRed() {
    static const Color red = Color::named("red", Color::rgb(1.0, 0.23, 0.19));
    return red;
}

// Returns without waiting for the task, so a tap handler learns nothing of the outcome; whatever
// must follow the work has to be inside the task itself.
void startSecurityTask(Task<void> task) { spawnDetached(mainExecutor(), std::move(task), "[AccountSecurity]"); }

// The member pointer selects the field, so one helper serves the code, user name and password
// inputs alike. Both closures hold the store by shared pointer, so a binding keeps it alive.
Binding<std::string> bindField(const std::shared_ptr<AccountSecurityStore>& store, Published<std::string> AccountSecurityStore::*field) {
    return Binding<std::string>([store, field] { return ((*store).*field).get(); },
                                [store, field](std::string v) { ((*store).*field).set(std::move(v)); });
}

// The linked state is a bare image, so it carries its own accessibility label; the unlinked state
// is text and needs none.
View linkState(bool linked) {
    if (linked) return SystemImage("checkmark.circle.fill").foregroundColor(ZunoTheme::accent()).accessibilityLabel("已绑定");
    return Text("未绑定").font(Font::callout()).foregroundColor(ZunoTheme::textSecondary());
}

} // namespace

// Without an error this yields an empty view, so callers can append the result unconditionally.
View accountSecurityErrorSection(const AccountSecurityStore& store) {
    const auto& error = store.errorMessage.get();
    if (!error) return EmptyView();
    return Section({Label(*error, "exclamationmark.triangle").foregroundColor(standardRed()).font(Font::callout())});
}

AccountSecurityView::AccountSecurityView() : store_(std::make_shared<AccountSecurityStore>()) { observe(*store_); }

// The result can be null: handlers and tasks test it before they start any work.
std::shared_ptr<ZunoSession> AccountSecurityView::session() const { return environmentObject<ZunoSession>(); }

// Precondition: accountInfo is set, because the optional is dereferenced unchecked. body() calls
// this only in the branch that has tested it.
View AccountSecurityView::emailSection() {
    const auto& info = *store_->accountInfo.get();
    // With no address there is nothing to show or verify, so only the heading remains.
    if (info.email.empty()) return Section({}, Text("邮箱"));
    Children rows{HStack({Text("登录邮箱"), Spacer(), Text(info.email).foregroundColor(ZunoTheme::textSecondary())})};
    auto s = session();
    // The verified state is tested before the sent flag, so a flag left over from sending a code
    // cannot bring the input field back once the record says verified.
    if (info.emailVerified) {
        rows.push_back(Label("邮箱已验证", "checkmark.shield.fill").foregroundColor(ZunoTheme::accent()));
    } else if (store_->verifyEmailOTPSent.get()) {
        // Counts user-perceived characters, not bytes, and checks nothing but length: "12345"
        // leaves the confirm button disabled, "123456" enables it.
        const bool codeComplete = unicode::graphemeCount(store_->verifyEmailOTP.get()) >= 6;
        rows.push_back(HStack({TextField("输入验证码", bindField(store_, &AccountSecurityStore::verifyEmailOTP)).keyboardType("numberPad"),
                               Button("确认", [store = store_, s] {
                                   if (s) startSecurityTask(store->confirmVerifyEmail(s));
                               }).disabled(!codeComplete)}));
        // A code that expired or went astray can be sent again while the field shows.
        rows.push_back(Button("重新发送验证码", [store = store_, s] {
                           if (s) startSecurityTask(store->sendVerifyEmailOTP(s));
                       }).foregroundColor(ZunoTheme::accent()));
    } else {
        rows.push_back(Button("验证邮箱", [store = store_, s] {
                           if (s) startSecurityTask(store->sendVerifyEmailOTP(s));
                       }).foregroundColor(ZunoTheme::accent()));
    }
    return Section(rows, Text("邮箱"));
}

// Loading takes precedence over a record that is already there, so a reload replaces all account
// rows with the progress row. When neither applies, as before the first load, only the error
// section is added.
View AccountSecurityView::body() {
    Children sections;
    if (store_->isLoading.get()) {
        // The last colour argument is an alpha of 0, which leaves the row transparent so the theme
        // background shows through.
        sections.push_back(ProgressView(std::nullopt, "加载中…").frame(FrameSpec{.maxWidth = infinity}).listRowBackground(Color::rgb(0, 0, 0, 0)));
    } else if (const auto& info = store_->accountInfo.get()) {
        View username = info->username.empty()
                            ? Text("未设置").foregroundColor(ZunoTheme::textSecondary())
                            : HStack({Text("@用户名"), Spacer(), Text("@" + info->username).foregroundColor(ZunoTheme::textSecondary())});
        // The page value carries the shared store, so the sub-screen's edits and errors land in
        // the same object this screen observes, together with the user name as loaded.
        sections.push_back(Section({NavigationLink(MePage(AccountSecuritySubPage{AccountSecuritySubPage::Kind::setUsername, store_, info->username}),
                                                   username)},
                                   Text("用户名")));
        sections.push_back(Section({HStack({Label("Apple ID", "apple.logo"), Spacer(), linkState(info->hasLoginMethod("apple"))}),
                                    HStack({Label("Google", "globe"), Spacer(), linkState(info->hasLoginMethod("google"))})},
                                   Text("登录方式")));
        sections.push_back(emailSection());
        // The password page has no use for a user name, so that slot stays empty. The row's title
        // follows hasPassword, just as the sub-screen's own title does.
        sections.push_back(Section({NavigationLink(MePage(AccountSecuritySubPage{AccountSecuritySubPage::Kind::changePassword, store_, {}}),
                                                   Text(info->hasPassword ? "修改密码" : "设置登录密码"))},
                                   Text("登录密码")));
        sections.push_back(Section({Button("退出登录", [s = session()] {
                                        if (!s) return;
                                        // Signed out on the device first; a server that cannot be told changes nothing here.
                                        startSecurityTask([](std::shared_ptr<ZunoSession> session) -> Task<void> {
                                            // A failed remote call ends here, so the detached task
                                            // finishes normally instead of passing the exception
                                            // on.
                                            try {
                                                co_await session->logoutRemote();
                                            } catch (const std::exception&) {
                                            }
                                        }(s));
                                    }, ButtonRole::destructive)
                                        .frame(FrameSpec{.maxWidth = infinity})}));
    }
    // Added in every state, so a message is also visible when no record could be shown.
    sections.push_back(accountSecurityErrorSection(*store_));
    return me::onThemeBackground(List(sections))
        .navigationTitle("账号安全")
        .accessibilityIdentifier("AccountSecurityView")
        .task([store = store_, s = session()]() -> Task<void> {
            // Without a session nothing is requested, and the list keeps showing what the store
            // already holds.
            if (s) co_await store->loadAccountInfo(s);
        });
}

SetUsernameView::SetUsernameView(std::shared_ptr<AccountSecurityStore> store, std::string currentUsername)
    : store_(std::move(store)), currentUsername_(std::move(currentUsername)) {
    // The parameter has been moved from by now, so the member must be the one observed.
    observe(*store_);
}

View SetUsernameView::body() {
    auto s = environmentObject<ZunoSession>();
    auto self = std::static_pointer_cast<SetUsernameView>(shared_from_this());
    // A save can outlast the screen, so the task holds it weakly: if the screen is gone when the
    // save ends, lock() gives null and there is nothing to dismiss.
    std::weak_ptr<SetUsernameView> weak = self;
    // Input such as "   " trims to nothing and keeps the save button disabled. The length and
    // character rules in the hint are not tested in this view.
    const bool blank = unicode::isBlank(std::string(unicode::trimmed(store_->usernameInput.get())));
    // When the field appears it is filled with the name given at construction, replacing whatever
    // an earlier visit left in the shared store.
    return me::onThemeBackground(List({Section({TextField("小写字母开头，3-30 位", bindField(store_, &AccountSecurityStore::usernameInput))
                                     .autocapitalizationNever()
                                     .autocorrectionDisabled()
                                     .keyboardType("asciiCapable")
                                     .onAppear([store = store_, name = currentUsername_] { store->usernameInput = name; })},
                                Text("设置 @用户名"),
                                Text("仅含小写字母、数字和下划线，一旦设置可以修改，但旧用户名会释放给他人。")
                                    .font(Font::caption())
                                    .foregroundColor(ZunoTheme::textSecondary())),
                        Section({Button("保存", [store = store_, s, weak] {
                                     if (!s) return;
                                     // The coroutine takes its data as parameters, not captures:
                                     // parameters are copied into the coroutine frame, while
                                     // captures live in the closure object, a temporary that is
                                     // destroyed before a suspended task resumes.
                                     startSecurityTask([](std::shared_ptr<AccountSecurityStore> store, std::shared_ptr<ZunoSession> s,
                                              std::weak_ptr<SetUsernameView> weak) -> Task<void> {
                                         co_await store->saveUsername(s);
                                         // Without success the screen stays open, where the error
                                         // section can show the store's message.
                                         if (!store->usernameSaved.get()) co_return;
                                         // The store outlives this screen, so a flag left true
                                         // could make the next visit's save look successful.
                                         store->usernameSaved = false;
                                         if (auto screen = weak.lock()) screen->dismiss();
                                     }(store, s, weak));
                                 }).disabled(blank)}),
                        accountSecurityErrorSection(*store_)}))
        .navigationTitle(currentUsername_.empty() ? "设置用户名" : "修改用户名");
}

ChangePasswordView::ChangePasswordView(std::shared_ptr<AccountSecurityStore> store) : store_(std::move(store)) { observe(*store_); }

View ChangePasswordView::body() {
    auto s = environmentObject<ZunoSession>();
    std::weak_ptr<ChangePasswordView> weak = std::static_pointer_cast<ChangePasswordView>(shared_from_this());
    const auto& info = store_->accountInfo.get();
    // A record that is not loaded counts as having no password, which hides the current-password
    // field and selects the "set" title.
    const bool hasPassword = info && info->hasPassword;
    const auto& fresh = store_->changePasswordNew.get();
    Children sections;
    if (hasPassword)
        sections.push_back(Section({SecureField("当前密码", bindField(store_, &AccountSecurityStore::changePasswordOld))}, Text("当前密码")));
    Children freshRows{SecureField("新密码（8-72 位）", bindField(store_, &AccountSecurityStore::changePasswordNew)),
                       SecureField("确认新密码", bindField(store_, &AccountSecurityStore::changePasswordConfirm))};
    // An empty field gives no warning, "abc" (3 characters) does, and 8 characters clear it. This
    // is only a hint: the save button depends on the field being non-empty, not on this length.
    if (!fresh.empty() && unicode::graphemeCount(fresh) < 8)
        freshRows.push_back(Label("至少需要 8 个字符", "exclamationmark.circle").font(Font::caption()).foregroundColor(standardRed()));
    sections.push_back(Section(freshRows, Text("新密码")));
    sections.push_back(Section({Button("保存", [store = store_, s, weak] {
                                    if (!s) return;
                                    // As in SetUsernameView, the data goes in as parameters so
                                    // that it lives in the coroutine frame across the wait.
                                    startSecurityTask([](std::shared_ptr<AccountSecurityStore> store, std::shared_ptr<ZunoSession> s,
                                             std::weak_ptr<ChangePasswordView> weak) -> Task<void> {
                                        co_await store->changePassword(s);
                                        if (!store->passwordChanged.get()) co_return;
                                        // Cleared before closing for the same reason as
                                        // usernameSaved: the flag belongs to the shared store, not
                                        // to this screen.
                                        store->passwordChanged = false;
                                        if (auto screen = weak.lock()) screen->dismiss();
                                    }(store, s, weak));
                                }).disabled(fresh.empty())}));
    sections.push_back(accountSecurityErrorSection(*store_));
    return me::onThemeBackground(List(sections)).navigationTitle(hasPassword ? "修改密码" : "设置密码");
}

} // namespace zuno
