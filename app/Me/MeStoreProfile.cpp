// Profile editing and the avatar change.
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/App/ZunoSession.hpp"
#include "app/Me/AvatarImage.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Settings/AccountInfo.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/net/HttpClient.hpp"

namespace zuno {

namespace {

// Why an avatar upload failed, as the code the store keeps.
class AvatarUploadError : public std::runtime_error {
public:
    // The base class is initialised first and copies the text, so moving code into code_
    // afterwards loses nothing. Both what() and code() give the same string.
    explicit AvatarUploadError(std::string code) : std::runtime_error(code), code_(std::move(code)) {}
    const std::string& code() const { return code_; }

    // Four statuses map to fixed codes and the rest keep their number plus the server's text. A
    // 503 with the body text "try_later" becomes avatar_upload_http_503_try_later; with an empty
    // body it is avatar_upload_http_503, without a trailing underscore.
    static AvatarUploadError httpStatus(int status, const std::string& body) {
        switch (status) {
        case 401: return AvatarUploadError("avatar_upload_requires_login");
        case 413: return AvatarUploadError("avatar_upload_too_large");
        case 415: return AvatarUploadError("avatar_upload_type_unsupported");
        case 400: return AvatarUploadError("avatar_image_invalid");
        default:
            return AvatarUploadError("avatar_upload_http_" + std::to_string(status) + (body.empty() ? "" : "_" + body));
        }
    }

private:
    std::string code_;
};

// The answer body as it goes into a code: trimmed, blanks as "_", empty when not UTF-8.
std::string bodyText(const Bytes& body) {
    // An empty result makes httpStatus leave the suffix off, so bytes that are not text do not end
    // up in lastError.
    if (!isValidUtf8(body)) return {};
    std::string text(unicode::trimmed(std::string_view(reinterpret_cast<const char*>(body.data()), body.size())));
    for (auto& c : text)
        if (c == ' ') c = '_';
    return text;
}

} // namespace

// Checks the input, saves it on the server and only then touches the local profile. Each early
// exit leaves the profile as it was and puts a code in lastError; success clears lastError.
Task<void> MeStore::updateProfile(std::shared_ptr<ZunoSession> session, std::string nickname, std::string bio,
                                  bool forceFailure) {
    // Keeps the store alive across the waits below, even if the caller drops its reference
    // meanwhile.
    auto self = shared_from_this();
    const std::string trimmedNickname(unicode::trimmed(nickname));
    // Lengths are counted in graphemes, so an emoji built from several code points counts once. A
    // text exactly at its limit passes.
    if (trimmedNickname.empty() || unicode::graphemeCount(trimmedNickname) > nicknameLimit || unicode::graphemeCount(bio) > bioLimit) {
        lastError = std::string("profile_validation_failed");
        co_return;
    }
    if (forceFailure) {
        lastError = std::string("profile_update_failed_retry_available");
        co_return;
    }
    const std::string trimmedBio(unicode::trimmed(bio));
    bool saved = true;
    try {
        // The save call takes all three fields together, so the current avatar address goes along
        // unchanged.
        co_await saveProfile(session, trimmedNickname, profile->avatarURL, trimmedBio);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) {
        lastError = std::string("profile_update_failed_retry_available");
        co_return;
    }
    // Used twice, before and after the reload. The captures are references into this coroutine's
    // frame, so the lambda must not outlive the call.
    auto keepSaved = [&] {
        profile.modify([&](MeProfile& p) {
            p.nickname = trimmedNickname;
            p.bio = trimmedBio;
        });
    };
    keepSaved();
    // A failed account request does not undo the success: fetchAccountInfo turns it into an empty
    // result and the reload then applies nothing.
    co_await reloadProfileAfterUpdate(session);
    // What the server just accepted wins over an older account answer.
    keepSaved();
    // Comes after the second keepSaved, so listeners receive the saved nickname and not one the
    // reload brought in.
    postProfileDidChange();
    lastError = std::nullopt;
}

// Tries the session's auth service first and falls back to its zuno client. Without that client
// the caller gets the first error; if the fallback fails too, the caller gets the fallback's
// error.
Task<void> MeStore::saveProfile(std::shared_ptr<ZunoSession> session, std::string nickname, std::string avatarURL,
                                std::string bio) {
    std::exception_ptr accountError;
    try {
        auto auth = session->auth();
        co_await auth->updateMe(nickname, avatarURL, bio);
        co_return;
    } catch (...) {
        // C++ does not allow co_await inside a handler, so the error is kept here and the second
        // attempt runs after the block.
        accountError = std::current_exception();
    }
    auto client = session->zuno.get();
    if (!client) std::rethrow_exception(accountError);
    co_await client->updateMe(nickname, avatarURL, bio);
}

// A failed request and an answer that makes decode throw both come back as nullopt, which the
// reload takes as nothing to apply.
Task<std::optional<AccountInfo>> MeStore::fetchAccountInfo(std::shared_ptr<ZunoSession> session) {
    try {
        auto auth = session->auth();
        auto data = co_await auth->accountInfo();
        co_return AccountInfo::decode(data);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

Task<void> MeStore::reloadProfileAfterUpdate(std::shared_ptr<ZunoSession> session) {
    // The session's user id wins when it is positive; otherwise the profile's own id is used. With
    // 0 in the session and 42 in the profile, the answer is applied for user 42. The choice is
    // made before the wait, so a later change of the session's id does not affect it.
    const std::int64_t userID = session->currentUserID.get() > 0 ? session->currentUserID.get() : profile->userID;
    const std::optional<AccountInfo> account = co_await fetchAccountInfo(session);
    if (account) apply(*account, userID);
}

void MeStore::postProfileDidChange() {
    // Without a positive user id the notification would name nobody, so none is posted.
    if (profile->userID <= 0) return;
    NotificationCenter::defaultCenter().post(zunoProfileDidChange,
                                             {{ZunoProfileNotificationKey::userID, profile->userID},
                                              {ZunoProfileNotificationKey::nickname, profile->nickname},
                                              {ZunoProfileNotificationKey::avatarURL, profile->avatarURL}});
}

// Converts the picture to JPEG, uploads it, saves the returned address in the profile and reloads
// the account. avatarUploadState holds the progress text during this and is cleared on failure as
// well as on success; a picture that cannot be converted ends the call before it is set.
Task<void> MeStore::updateAvatar(std::shared_ptr<ZunoSession> session, Bytes imageData) {
    auto self = shared_from_this();
    auto jpeg = avatarJPEGData(imageData);
    if (!jpeg) {
        lastError = std::string("avatar_image_invalid");
        co_return;
    }
    avatarUploadState = std::string("准备头像");
    avatarUploadState = std::string("上传头像");
    std::optional<std::string> failure;
    std::string absolute;
    try {
        const std::string returned = co_await uploadAvatarJPEG(std::move(*jpeg), session);
        absolute = absoluteMediaURL(returned, apiRoot(session->authBaseURL()));
        avatarUploadState = std::string("保存头像");
        co_await saveProfile(session, profile->nickname, absolute, profile->bio);
    } catch (const AvatarUploadError& e) {
        // This handler has to stay ahead of the std::exception one, which would also match an
        // AvatarUploadError and replace its code with the general one.
        failure = e.code();
    } catch (const ZunoError& e) {
        failure = profileErrorMessage(e, "avatar_upload_failed_retry_available");
    } catch (const std::exception&) {
        // An upload answer that is not the expected JSON lands here too, since the nlohmann
        // exceptions derive from std::exception.
        failure = "avatar_upload_failed_retry_available";
    }
    if (failure) {
        avatarUploadState = std::nullopt;
        lastError = *failure;
        co_return;
    }
    profile.modify([&](MeProfile& p) { p.avatarURL = absolute; });
    avatarUploadState = std::string("刷新资料");
    co_await reloadProfileAfterUpdate(session);
    // The reload may have applied an account answer that still has the old picture, so the new
    // address is set again before listeners are told.
    profile.modify([&](MeProfile& p) { p.avatarURL = absolute; });
    postProfileDidChange();
    avatarUploadState = std::nullopt;
    lastError = std::nullopt;
}

// Posts the raw JPEG bytes, not a multipart form, and returns the address from the answer. It
// either yields a non-empty string or throws; updateAvatar turns the exceptions into codes.
Task<std::string> MeStore::uploadAvatarJPEG(Bytes jpeg, std::shared_ptr<ZunoSession> session) {
    const auto& tokens = session->tokens.get();
    if (!tokens || tokens->access.empty()) throw AvatarUploadError("avatar_upload_requires_login");
    const std::string access = tokens->access;
    auto base = URL::parse(session->authBaseURL());
    if (!base || base->scheme.empty() || !base->host) throw AvatarUploadError("avatar_upload_url_invalid");
    URL target;
    target.scheme = base->scheme;
    target.host = base->host;
    target.port = base->port;
    // Scheme, host and port come from the base address, but its path is replaced, not extended: a
    // base path of /app does not appear in the target.
    target.path = "/v1/avatar";

    HttpRequest request;
    request.method = "POST";
    request.url = target.string();
    // The size must be read before the body is moved out below, because a moved-from buffer no
    // longer has a dependable size.
    request.headers = {{"Authorization", "Bearer " + access},
                       {"Content-Type", "image/jpeg"},
                       {"Content-Length", std::to_string(jpeg.size())}};
    request.body = std::move(jpeg);
    HttpOptions options;
    options.timeout = options_.avatarUploadTimeout;
    auto response = co_await performHttp(std::move(request), options);
    // Any status from 200 to 299 goes on to the parser, so a 204 with an empty body fails there as
    // a decoding error, not here.
    if (response.status < 200 || response.status > 299) throw AvatarUploadError::httpStatus(response.status, bodyText(response.body));
    // A body that is not JSON with a text "url" is a decoding error.
    auto json = nlohmann::json::parse(response.body.begin(), response.body.end());
    const std::string url = json.at("url").get<std::string>();
    if (url.empty()) throw AvatarUploadError("avatar_upload_empty_url");
    co_return url;
}

} // namespace zuno
