#pragma once
#include <string>

#include "platform/ui/Color.hpp"
#include "platform/ui/View.hpp"

namespace zuno {

// A tinted card with a symbol badge, a bold title and a wrapping message.
ui::View OnboardingStatusNotice(const std::string& systemImage, const std::string& title, const std::string& message,
                                const ui::Color& tint);
// One line: a check symbol, the title, and "已通过" or "待验证".
ui::View VerificationStatusRow(const std::string& title, bool verified);
// Which code e-mail to look for: "验证码邮件 #" and the number, and the address it went to.
ui::View OTPIssueNotice(int issueNumber, const std::string& email);
// "验证码邮件 #" with the mail number at least 1 and at least two digits ("#03").
std::string otpIssueLine(int issueNumber);

} // namespace zuno
