#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/Settings/AccountInfo.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

class ZunoSession;

// The state behind the account-security screens: the account record, the user name, the e-mail
// verification and the login password. Every operation runs on the main thread, never throws and
// tells its outcome through the published fields; server errors become the fixed texts below.
class AccountSecurityStore : public ObservableObject, public std::enable_shared_from_this<AccountSecurityStore> {
public:
    static constexpr const char* loadFailedText = "加载账号信息失败，请重试。";
    static constexpr const char* usernameEmptyText = "用户名不能为空。";
    static constexpr const char* usernamePatternText = "用户名须以字母开头，仅含小写字母、数字和下划线，长度 3-30 位。";
    static constexpr const char* usernameRefusedText = "用户名已被占用或格式不正确，请换一个试试。";
    static constexpr const char* codeSendFailedText = "验证码发送失败，请稍后重试。";
    static constexpr const char* codeLengthText = "请输入 6 位验证码。";
    static constexpr const char* codeRefusedText = "验证码不正确或已过期，请重新发送。";
    static constexpr const char* passwordShortText = "新密码至少 8 位。";
    static constexpr const char* passwordLongText = "密码最长 72 位。";
    static constexpr const char* passwordMismatchText = "两次密码不一致。";
    static constexpr const char* passwordFailedText = "密码修改失败，请检查旧密码是否正确。";
    static constexpr const char* keepOneMethodText = "至少保留一种登录方式，无法解绑。";
    static constexpr const char* unbindFailedText = "解绑失败，请重试。";

    Published<std::optional<AccountInfo>> accountInfo{this};
    Published<bool> isLoading{this, false};
    Published<std::optional<std::string>> errorMessage{this};
    Published<std::string> usernameInput{this};
    Published<bool> usernameSaved{this, false};
    Published<std::string> verifyEmailOTP{this};
    Published<bool> verifyEmailOTPSent{this, false};
    Published<bool> isEmailVerified{this, false};
    Published<std::string> changePasswordOld{this};
    Published<std::string> changePasswordNew{this};
    Published<std::string> changePasswordConfirm{this};
    Published<bool> passwordChanged{this, false};

    Task<void> loadAccountInfo(std::shared_ptr<ZunoSession> session);
    Task<void> saveUsername(std::shared_ptr<ZunoSession> session);
    Task<void> sendVerifyEmailOTP(std::shared_ptr<ZunoSession> session);
    Task<void> confirmVerifyEmail(std::shared_ptr<ZunoSession> session);
    Task<void> changePassword(std::shared_ptr<ZunoSession> session);
    Task<void> unbindSocial(std::string provider, std::shared_ptr<ZunoSession> session);

    // The checks that need no server: the error text, or none when the input passes.
    // A user name is trimmed of blanks and lower-cased first (`normalized` receives the result).
    static std::optional<std::string> usernameProblem(std::string_view input, std::string* normalized = nullptr);
    static std::optional<std::string> codeProblem(std::string_view code);
    static std::optional<std::string> passwordProblem(std::string_view fresh, std::string_view confirmation);

private:
    // Loads and reports whether a record came back.
    Task<bool> load(const std::shared_ptr<ZunoSession>& session);
};

} // namespace zuno
