/*
 * Pins the exact strings onboarding shows for its error codes and the codes that Google sign-in
 * errors are turned into. The two halves meet at the prefix "google_login_failed:": the detail
 * tests build codes with it from error objects, and the text tests feed such codes to the title,
 * icon and message lookups. Rewording a text or changing the code format on one side therefore has
 * to be matched here.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/Onboarding/DomainError.hpp"
#include "app/Onboarding/GoogleLoginErrorDetail.hpp"
#include "app/Onboarding/GoogleSignInManager.hpp"
#include "app/Onboarding/OnboardingErrorText.hpp"
#include "core/Messaging/ZunoError.hpp"

using namespace zuno;

TEST(OnboardingErrorText, EachCodeHasItsIconTitleAndMessage) {
    struct Row {
        const char *code, *icon, *title, *message;
    };
    const Row rows[] = {
        {"invalid_email", "envelope.badge", "邮箱格式不正确", "检查邮箱格式后再发送验证码。"},
        {"wrong_code", "number.circle", "验证码格式不正确", "请输入邮件里的 6 位数字验证码。"},
        {"otp_send_failed", "wifi.exclamationmark", "验证码发送失败", "当前网络或服务暂时不可用，请稍后重试。"},
        {"otp_verify_failed", "number.circle", "验证码验证失败", "请确认使用的是最新邮件里的 6 位数字。"},
        {"weak_passphrase", "lock.trianglebadge.exclamationmark", "密语强度不足", "密语需要至少 4 位数字。"},
        {"passphrase_warning_required", "lock.trianglebadge.exclamationmark", "需要确认恢复风险",
         "请先确认你已经了解密语的恢复风险。"},
        {"username_taken", "exclamationmark.triangle", "用户名已存在", "该用户名已被注册，请换一个试试。"},
        {"account_locked", "exclamationmark.triangle", "账号已锁定", "登录错误次数过多，请稍后再试。"},
        {"google_login_failed", "exclamationmark.triangle", "Google 登录失败", "Google 登录失败，请重试。"},
        // Codes the table does not name, and near misses, get the last row.
        {"keychain_save_failed", "exclamationmark.triangle", "操作未完成", "操作没有完成，请再试一次。"},
        {"Wrong_code", "exclamationmark.triangle", "操作未完成", "操作没有完成，请再试一次。"},
        {"wrong_code ", "exclamationmark.triangle", "操作未完成", "操作没有完成，请再试一次。"},
    };
    // Lookup is by exact code: "Wrong_code" and "wrong_code " with a trailing space both get the
    // generic texts, so case is not folded and spaces are not trimmed.
    for (const auto& r : rows) {
        EXPECT_EQ(onboarding::errorIcon(r.code), r.icon) << r.code;
        EXPECT_EQ(onboarding::errorTitle(r.code), r.title) << r.code;
        EXPECT_EQ(onboarding::errorMessage(r.code), r.message) << r.code;
    }
}

TEST(OnboardingErrorText, GoogleCodesQuoteTheirDetail) {
    EXPECT_EQ(onboarding::errorTitle("google_login_failed:timeout"), "Google 登录失败");
    EXPECT_EQ(onboarding::errorIcon("google_login_failed:timeout"), "exclamationmark.triangle");
    EXPECT_EQ(onboarding::errorMessage("google_login_failed:timeout"),
              "Google 登录失败（timeout）。请重试，或把这段错误码发给开发者。");
    // The colon alone selects the quoting message, so an empty detail leaves empty brackets
    // instead of the plain text that "google_login_failed" gets.
    EXPECT_EQ(onboarding::errorMessage("google_login_failed:"), "Google 登录失败（）。请重试，或把这段错误码发给开发者。");
}

TEST(GoogleLoginErrorDetail, EveryErrorBecomesOneColonSafeDetail) {
    struct Row {
        ZunoError error;
        const char* detail;
    };
    // Colons separate the fields of a detail, so those inside a message become underscores and
    // line breaks become spaces: "gate:way\nbroke\r" ends as "gate_way broke " after
    // "server:500:". Seconds are cut, not rounded: 30.9 gives 30.
    const Row rows[] = {
        {ZunoError::server(500, "gate:way\nbroke\r"), "server:500:gate_way broke "},
        {ZunoError::network("host: down"), "network:host_ down"},
        {ZunoError::payload("LoginResult decode: eof"), "payload:LoginResult decode_ eof"},
        {ZunoError::timeout(30.9), "timeout:30"},
        {ZunoError::auth(AuthError::tokenInvalid()), "auth:tokenInvalid"},
        // A conflict shows its case name only: the merge token never reaches the screen.
        {ZunoError::auth(AuthError::accountConflict("merge-secret", "Ann", "email")), "auth:accountConflict"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(onboarding::googleLoginErrorDetail(r.error), r.detail);
        EXPECT_EQ(onboarding::googleLoginFailureCode(r.error), std::string("google_login_failed:") + r.detail);
    }
    // Errors of this type are written as domain and number, so changing either alters the code
    // users see.
    EXPECT_EQ(onboarding::googleLoginFailureCode(ZunoGoogleSignInError(ZunoGoogleSignInError::notConfigured)),
              "google_login_failed:Zunora.ZunoGoogleSignInError:3");
    struct Odd : DomainError {
        std::string_view domain() const noexcept override { return "a:b:c"; }
        long code() const noexcept override { return -7; }
    };
    // The domain is cleaned before the number is joined on: "a:b:c" becomes "a_b_c", while the
    // separator before -7 and the minus sign stay.
    EXPECT_EQ(onboarding::googleLoginFailureCode(Odd{}), "google_login_failed:a_b_c:-7");
    // Each character is replaced by itself, with no merging or trimming: two colons and two line
    // breaks give two underscores and two spaces.
    EXPECT_EQ(onboarding::sanitizeErrorDetail("::\n\r"), "__  ");
}
