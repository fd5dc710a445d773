/*
 * Turns what is typed in the e-mail field into complete addresses. The text is normalised first;
 * without an "@" it is paired with the leading domains, and with one its domain part is corrected
 * or completed from the list.
 */
#include "app/Onboarding/EmailSuggestions.hpp"

#include <utility>

#include "app/Onboarding/OnboardingRules.hpp"

namespace zuno::onboarding {

// The order decides what is offered, since both searches take matches from the front.
const std::array<std::string_view, 38> emailDomains = {
    // International
    "gmail.com", "outlook.com", "yahoo.com", "icloud.com", "hotmail.com", "live.com", "msn.com", "aol.com",
    "proton.me", "protonmail.com", "gmx.com", "zoho.com", "mail.com",
    // Japanese: webmail, mobile carriers, internet providers
    "yahoo.co.jp", "excite.co.jp", "goo.jp", "rakuten.jp", "docomo.ne.jp", "ezweb.ne.jp", "au.com",
    "softbank.ne.jp", "i.softbank.jp", "ymobile.ne.jp", "nifty.com", "biglobe.ne.jp", "ocn.ne.jp", "so-net.ne.jp",
    "plala.or.jp",
    // Chinese: portals and a mobile carrier
    "qq.com", "163.com", "126.com", "sina.com", "sina.cn", "sohu.com", "yeah.net", "foxmail.com", "aliyun.com",
    "139.com"};

namespace {

constexpr std::pair<std::string_view, std::string_view> corrections[] = {
    {"gmail.con", "gmail.com"},     {"gmail.co", "gmail.com"},     {"gmai.com", "gmail.com"},
    {"gmial.com", "gmail.com"},     {"hotmai.com", "hotmail.com"}, {"hotmial.com", "hotmail.com"},
    {"yahoo.con", "yahoo.com"},     {"outlook.con", "outlook.com"}, {"icloud.con", "icloud.com"},
    {"qq.con", "qq.com"},           {"163.con", "163.com"},
};

} // namespace

std::optional<std::string> correctedDomain(std::string_view typedDomain) {
    for (const auto& [wrong, right] : corrections)
        if (wrong == typedDomain) return std::string(right);
    return std::nullopt;
}

// "bo" gives bo@ with gmail.com, outlook.com, yahoo.com and icloud.com, while the single letter
// "b" gives nothing. "bo@g" gives gmail.com, gmx.com and goo.jp.
std::vector<std::string> emailSuggestions(std::string_view typed) {
    const auto text = normalizedCredential(typed);
    std::vector<std::string> out;
    if (text.empty() || text.find(' ') != std::string::npos) return out;
    const auto at = text.find('@');
    if (at == std::string::npos) {
        if (characterCount(text) <= 1) return out;
        for (std::size_t i = 0; i < 4; ++i) out.push_back(text + "@" + std::string(emailDomains[i]));
        return out;
    }
    const auto local = text.substr(0, at);
    const auto domain = text.substr(at + 1);
    if (local.empty()) return out;
    if (auto fixed = correctedDomain(domain)) return {local + "@" + *fixed};
    for (auto d : emailDomains) {
        if (out.size() == 4) break;
        // Every domain starts with an empty string, so "bo@" offers the first four.
        if (d.starts_with(domain)) out.push_back(local + "@" + std::string(d));
    }
    return out;
}

} // namespace zuno::onboarding
