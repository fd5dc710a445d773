/*
 * Carries out the account-security operations and publishes their outcome. A change is checked
 * locally first, then sent through the session; a refusal publishes a fixed text and stops, while
 * a success ends by reloading the record, so accountInfo comes from the server and is not patched
 * by hand. All reloads share load, which is the one place that replaces the record. The static
 * checks use no instance state and can be called on their own.
 */
#include "app/Settings/AccountSecurityStore.hpp"

#include <regex>

#include "app/App/ZunoSession.hpp"
#include "core/Auth/AuthClient.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

namespace {

// Blanks (space separators and the tab) at either end; line breaks stay.
std::string trimBlanks(std::string_view text) {
    auto parts = unicode::graphemes(text);
    std::size_t first = 0, last = parts.size();
    auto blank = [](std::string_view g) {
        const char32_t c = unicode::firstScalar(g);
        // The UTF-8 length of the first scalar. Equality with the cluster's size means it stands
        // alone: a space with a combining accent has 3 bytes against 1 and is kept, as is a CR LF
        // pair with 2 against 1.
        const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        return g.size() == length && unicode::isWhitespace(c);
    };
    while (first < last && blank(parts[first])) ++first;
    while (last > first && blank(parts[last - 1])) --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i) out += parts[i];
    return out;
}

} // namespace

std::optional<std::string> AccountSecurityStore::usernameProblem(std::string_view input, std::string* normalized) {
    const std::string name = unicode::lowercased(trimBlanks(input));
    // Written before the checks, so the caller gets the cleaned name even when it is refused.
    if (normalized) *normalized = name;
    if (name.empty()) return usernameEmptyText;
    // One letter plus 2 to 29 further characters gives the 3 to 30 in the error text. Lower-casing
    // came first, so " Anna_1 " passes as "anna_1".
    static const std::regex pattern("^[a-z][a-z0-9_]{2,29}$");
    if (!std::regex_match(name, pattern)) return usernamePatternText;
    return std::nullopt;
}

std::optional<std::string> AccountSecurityStore::codeProblem(std::string_view code) {
    // Checks only the length; whether the code is right is for the server to say.
    if (unicode::graphemeCount(code) != 6) return codeLengthText;
    return std::nullopt;
}

std::optional<std::string> AccountSecurityStore::passwordProblem(std::string_view fresh, std::string_view confirmation) {
    // Counts characters as the user sees them, not bytes: eight Chinese characters count as 8
    // though they take 24 bytes. Lengths 8 and 72 both pass.
    const auto length = unicode::graphemeCount(fresh);
    if (length < 8) return passwordShortText;
    if (length > 72) return passwordLongText;
    if (fresh != confirmation) return passwordMismatchText;
    return std::nullopt;
}

// Takes the session by reference, so the caller's frame must hold it, and the store itself, until
// this ends.
Task<bool> AccountSecurityStore::load(const std::shared_ptr<ZunoSession>& session) {
    isLoading = true;
    errorMessage = std::nullopt;
    bool loaded = false;
    try {
        auto auth = session->auth();
        auto data = co_await auth->accountInfo();
        // Decoding sits inside the try, so unreadable data is reported like a failed request. In
        // both cases the previous record stays published.
        accountInfo = AccountInfo::decode(data);
        loaded = true;
    } catch (const std::exception&) {
        errorMessage = std::string(loadFailedText);
    }
    isLoading = false;
    co_return loaded;
}

Task<void> AccountSecurityStore::loadAccountInfo(std::shared_ptr<ZunoSession> session) {
    // Keeps the store alive if its screen lets go of it during the request.
    auto self = shared_from_this();
    co_await load(session);
}

Task<void> AccountSecurityStore::saveUsername(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    std::string name;
    if (auto problem = usernameProblem(usernameInput.get(), &name)) {
        errorMessage = *problem;
        co_return;
    }
    errorMessage = std::nullopt;
    try {
        // Sends the normalized name, not the text as typed.
        co_await session->setUsername(name);
    } catch (const std::exception&) {
        errorMessage = std::string(usernameRefusedText);
        co_return;
    }
    usernameSaved = true;
    usernameInput = std::string();
    // The reload clears errorMessage and may set its own text. If it fails, usernameSaved stays
    // true, because the name itself was accepted.
    co_await load(session);
}

Task<void> AccountSecurityStore::sendVerifyEmailOTP(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    // No record, or no address to send to: nothing is asked of the server.
    if (!accountInfo.get() || accountInfo.get()->email.empty()) co_return;
    // Copied, because another operation may replace the record while the request is under way.
    const std::string email = accountInfo.get()->email;
    errorMessage = std::nullopt;
    try {
        co_await session->requestVerifyEmailOTP(email);
    } catch (const std::exception&) {
        errorMessage = std::string(codeSendFailedText);
        co_return;
    }
    // Set only once the request succeeded. The field is emptied so that a code typed earlier is
    // not submitted for the new one.
    verifyEmailOTPSent = true;
    verifyEmailOTP = std::string();
}

Task<void> AccountSecurityStore::confirmVerifyEmail(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    if (auto problem = codeProblem(verifyEmailOTP.get())) {
        errorMessage = *problem;
        co_return;
    }
    errorMessage = std::nullopt;
    try {
        co_await session->verifyEmail(verifyEmailOTP.get());
    } catch (const std::exception&) {
        errorMessage = std::string(codeRefusedText);
        co_return;
    }
    // Set apart from the record's own emailVerified, so the success shows even if the reload below
    // fails.
    isEmailVerified = true;
    verifyEmailOTPSent = false;
    verifyEmailOTP = std::string();
    co_await load(session);
}

Task<void> AccountSecurityStore::changePassword(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    if (auto problem = passwordProblem(changePasswordNew.get(), changePasswordConfirm.get())) {
        errorMessage = *problem;
        co_return;
    }
    errorMessage = std::nullopt;
    // Setting a first password is only for an account known to have none: without a record the
    // account is asked first.
    if (!accountInfo.get() && !co_await load(session)) co_return;
    // A record exists here: either it was there already or load has just stored one. When load
    // failed, its error text is already published.
    const bool hasPassword = accountInfo.get()->hasPassword;
    try {
        if (hasPassword) co_await session->changePassword(changePasswordOld.get(), changePasswordNew.get());
        else co_await session->setPassword(changePasswordNew.get());
    } catch (const std::exception&) {
        errorMessage = std::string(passwordFailedText);
        co_return;
    }
    // The inputs are cleared only on success; after a refusal the typed passwords stay for another
    // try.
    passwordChanged = true;
    changePasswordOld = std::string();
    changePasswordNew = std::string();
    changePasswordConfirm = std::string();
    co_await load(session);
}

Task<void> AccountSecurityStore::unbindSocial(std::string provider, std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    // Without a record the number of methods left is unknown, so the request is refused with the
    // same text as for a last method.
    if (!accountInfo.get() || !accountInfo.get()->canUnbind(provider)) {
        errorMessage = std::string(keepOneMethodText);
        co_return;
    }
    errorMessage = std::nullopt;
    try {
        auto auth = session->auth();
        co_await auth->unbindSocial(provider);
    } catch (const std::exception&) {
        errorMessage = std::string(unbindFailedText);
        co_return;
    }
    co_await load(session);
}

} // namespace zuno
