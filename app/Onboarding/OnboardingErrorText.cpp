/*
 * Turns an error code into an icon, a title and a message through one lookup shared by the three
 * functions. Codes with the Google prefix are the exception: their title is fixed and their
 * message is built from the text after the prefix, while their icon still comes from the lookup.
 */
#include "app/Onboarding/OnboardingErrorText.hpp"

namespace zuno::onboarding {

namespace {

// Views of literals, which lets the table be constexpr; the public functions copy them into
// strings.
struct ErrorText {
    std::string_view code, icon, title, message;
};

constexpr std::string_view warningIcon = "exclamationmark.triangle";
constexpr std::string_view lockIcon = "lock.trianglebadge.exclamationmark";
// Google failures carry a technical detail after this prefix.
constexpr std::string_view googlePrefix = "google_login_failed:";

// The codes must match what the flow model passes to fail, such as "weak_passphrase", letter for
// letter.
constexpr ErrorText table[] = {
    {"invalid_email", "envelope.badge", "邮箱格式不正确", "检查邮箱格式后再发送验证码。"},
    {"wrong_code", "number.circle", "验证码格式不正确", "请输入邮件里的 6 位数字验证码。"},
    {"otp_send_failed", "wifi.exclamationmark", "验证码发送失败", "当前网络或服务暂时不可用，请稍后重试。"},
    {"otp_verify_failed", "number.circle", "验证码验证失败", "请确认使用的是最新邮件里的 6 位数字。"},
    {"validation_failed", warningIcon, "信息还不完整", "补全必要信息后再继续。"},
    {"passphrase_warning_required", lockIcon, "需要确认恢复风险", "请先确认你已经了解密语的恢复风险。"},
    {"weak_passphrase", lockIcon, "密语强度不足", "密语需要至少 4 位数字。"},
    {"passphrase_mismatch", lockIcon, "两次密语不一致", "两次输入不一致，请重新设置密语。"},
    {"email_already_registered", warningIcon, "邮箱已被注册", "该邮箱已注册，请直接登录或使用忘记密码功能重置。"},
    {"username_taken", warningIcon, "用户名已存在", "该用户名已被注册，请换一个试试。"},
    {"invalid_username", warningIcon, "用户名格式不正确", "用户名只能包含小写字母、数字和下划线，3-30 位，且以字母开头。"},
    {"register_failed", warningIcon, "注册失败", "注册失败，请稍后重试。"},
    {"network_error", warningIcon, "网络连接失败", "网络连接失败，请检查网络后重试。"},
    {"credential_empty", warningIcon, "请输入凭据", "请输入邮箱或用户名。"},
    {"login_failed", warningIcon, "登录失败", "账号或密码不正确，请重试。"},
    {"account_locked", warningIcon, "账号已锁定", "登录错误次数过多，请稍后再试。"},
    {"password_empty", warningIcon, "请输入密码", "请输入密码。"},
    {"password_too_short", warningIcon, "密码太短", "密码至少需要 8 个字符。"},
    {"password_too_long", warningIcon, "密码太长", "密码最长 72 个字符。"},
    {"password_mismatch", warningIcon, "密码不一致", "两次输入的密码不一致，请重新填写。"},
    {"apple_login_failed", warningIcon, "Apple 登录失败", "Apple 登录失败，请重试。"},
    {"google_login_failed", warningIcon, "Google 登录失败", "Google 登录失败，请重试。"},
    {"merge_failed", warningIcon, "账号关联失败", "账号关联失败，请重试。"},
    {"reset_failed", warningIcon, "密码重置失败", "密码重置失败，请重试。"},
};
constexpr ErrorText fallback{"", warningIcon, "操作未完成", "操作没有完成，请再试一次。"};

// Compares whole codes row by row, and the first match wins. The returned reference points at
// static data, so it does not expire.
const ErrorText& lookup(std::string_view code) {
    for (const auto& row : table)
        if (row.code == code) return row;
    return fallback;
}

} // namespace

// A code such as "google_login_failed:12" equals no row and gets the fallback's icon, which is the
// same triangle as in the plain Google row.
std::string errorIcon(std::string_view code) { return std::string(lookup(code).icon); }

std::string errorTitle(std::string_view code) {
    if (code.starts_with(googlePrefix)) return "Google 登录失败";
    return std::string(lookup(code).title);
}

std::string errorMessage(std::string_view code) {
    // "google_login_failed:12" puts 12 between the brackets. Without the colon the code is no
    // prefixed one and takes its message from the table.
    if (code.starts_with(googlePrefix))
        return "Google 登录失败（" + std::string(code.substr(googlePrefix.size())) + "）。请重试，或把这段错误码发给开发者。";
    return std::string(lookup(code).message);
}

} // namespace zuno::onboarding
