/*
 * Turns account operations into request envelopes, sends them over the shared transport and
 * decodes the binary replies into tokens, login results or raw bytes. Most calls pass through
 * dispatch, which sends, checks the status and only then hands back the reply; logins that can
 * meet an account conflict use dispatchLogin, and the identity calls use send directly, because
 * for them status 409 has a meaning of its own. Payload fields carry no names, so the order of the
 * append and read calls is the wire format. Decoding failures surface as payload errors and
 * foreign transport exceptions as network errors, both as ZunoError. No tokens are kept here: the
 * caller stores what it is given.
 */
#include "core/Auth/AuthClient.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/ServerErrorMapping.hpp"
#include "platform/crypto/SecureRandom.hpp"

namespace zuno {

namespace {

constexpr const char* userRoute = "user";

struct LoginResp {
    std::int64_t userID = 0;
    Tokens tokens;
    std::int64_t identityInitializedAt = 0;
    Bytes seedCheck;
};

// Reads the five fields; bytes after them are ignored.
LoginResp readLoginResp(ByteView data, const char* errorPrefix) {
    try {
        // The reads must stay in this order, since a field is known only by its position.
        BinlogReader reader(data);
        LoginResp r;
        r.userID = reader.readVarint();
        r.tokens.access = reader.readString();
        r.tokens.refresh = reader.readString();
        r.identityInitializedAt = reader.readVarint();
        r.seedCheck = reader.readBytes();
        // The expiry is not in the reply: it is counted from this device's clock at the moment of
        // decoding, so a reply should be decoded when it arrives, not kept for later.
        r.tokens.accessExpiresAt = Date::now().addingTimeInterval(AuthClient::tokenLifetimeSeconds);
        return r;
    } catch (const BinlogError& e) {
        // The prefix names the decoder the caller used, as two of them share this reader.
        throw ZunoError::payload(std::string(errorPrefix) + e.what());
    }
}

// Variadic rather than an initializer list: GCC 12 cannot keep a list's array in a coroutine frame.
template <class... S>
Bytes strings(const S&... values) {
    // The fold over the comma operator appends strictly left to right, so strings(email, code)
    // writes the e-mail first. Swapping arguments at a call still compiles but changes the
    // message.
    Bytes out;
    (BinlogCodec::appendString(out, values), ...);
    return out;
}

// Shared by both identity initializers, so the two send the same bytes: the public key first, then
// the seed check.
Bytes identityPayload(const Bytes& publicKey, const Bytes& seedCheck) {
    Bytes data;
    BinlogCodec::appendBytes(data, publicKey);
    BinlogCodec::appendBytes(data, seedCheck);
    return data;
}

} // namespace

// Draws again until the number is not zero, so the default source never yields a zero request
// number. A source passed to the constructor is used as it is, without that check.
AuthClient::RandomSource AuthClient::defaultRandomSource() {
    return [] {
        for (;;)
            if (auto v = crypto::randomUInt64(); v != 0) return v;
    };
}

AuthClient::AuthClient(std::shared_ptr<EnvelopeTransport> transport, RandomSource randomSource)
    : transport_(std::move(transport)), randomSource_(std::move(randomSource)) {}

// --- dispatch ---

Task<ResponseEnvelope> AuthClient::send(std::string route, std::string action, Bytes data) {
    // The number is drawn anew for each send, so repeating a call goes out as a new request.
    RequestEnvelope request{randomSource_(), std::move(route), std::move(action), std::move(data)};
    try {
        // The await has to happen inside the try: returning the transport's task unawaited would
        // let its later exceptions pass by the handlers below.
        co_return co_await transport_->send(std::move(request));
    } catch (const ZunoError&) {
        // Rethrown unchanged ahead of the broader handlers, which would otherwise turn a specific
        // error into a plain network one.
        throw;
    } catch (const std::exception& e) {
        throw ZunoError::network(e.what());
    } catch (...) {
        throw ZunoError::network("unknown error");
    }
}

void AuthClient::validate(const ResponseEnvelope& response, const std::string& action) {
    checkServerStatus(response, action);
}

Task<ResponseEnvelope> AuthClient::dispatch(std::string route, std::string action, Bytes data) {
    // Built before the moves below empty both strings; for refresh the label is "user.refresh".
    const std::string label = route + "." + action;
    ResponseEnvelope response = co_await send(std::move(route), std::move(action), std::move(data));
    validate(response, label);
    co_return response;
}

Task<LoginResult> AuthClient::dispatchLogin(std::string route, std::string action, Bytes data) {
    const std::string label = route + "." + action;
    ResponseEnvelope response = co_await send(std::move(route), std::move(action), std::move(data));
    // Tested before validate, because the data of this 409 is a conflict record to decode and not
    // a failure to report.
    if (response.status == 409) co_return decodeAccountConflict(response.data);
    validate(response, label);
    co_return decodeLoginRespToLoginResult(response.data);
}

// --- helpers ---

Bytes AuthClient::encodeLoginWithApple(std::string_view idToken, std::string_view fullName, std::string_view email) {
    return strings(idToken, fullName, email);
}

Bytes AuthClient::encodeStringScalar(std::string_view value) { return BinlogCodec::encodeString(value); }

LoginResult AuthClient::decodeLoginRespToLoginResult(ByteView data) {
    LoginResp r = readLoginResp(data, "LoginResult decode: ");
    return LoginResult::success(std::move(r.tokens), r.userID, r.identityInitializedAt, std::move(r.seedCheck));
}

// Drops the identity fields from the result, yet all five fields must still decode for the tokens
// to be returned.
std::pair<Tokens, std::int64_t> AuthClient::decodeLoginRespToTokensAndUserID(ByteView data) {
    LoginResp r = readLoginResp(data, "LoginResp decode: ");
    return {std::move(r.tokens), r.userID};
}

Tokens AuthClient::decodeLoginRespToTokens(ByteView data) { return decodeLoginRespToTokensAndUserID(data).first; }

// The merge token read first is the one mergeAccount later sends back to settle the conflict.
LoginResult AuthClient::decodeAccountConflict(ByteView data) {
    try {
        BinlogReader reader(data);
        std::string mergeToken = reader.readString();
        std::string nickname = reader.readString();
        std::string provider = reader.readString();
        return LoginResult::conflict(std::move(mergeToken), std::move(nickname), std::move(provider));
    } catch (const BinlogError& e) {
        throw ZunoError::payload(std::string("AccountConflict decode: ") + e.what());
    }
}

PublishedIdentity AuthClient::decodePublishedIdentity(ByteView data) {
    try {
        BinlogReader reader(data);
        PublishedIdentity identity;
        identity.initializedAt = reader.readVarint();
        identity.seedCheck = reader.readBytes();
        return identity;
    } catch (const BinlogError& e) {
        throw ZunoError::payload(std::string("PublishedIdentity decode: ") + e.what());
    }
}

// --- logins ---

// The device context is taken by reference outside the coroutine frame: only the name travels.
Task<LoginResult> AuthClient::loginWithApple(std::string idToken, const DeviceContext& deviceContext) {
    // Not a coroutine itself: the payload is encoded before the task is returned, so the caller's
    // device context need not outlive this call.
    return dispatchLogin(userRoute, "login_apple", encodeLoginWithApple(idToken, deviceContext.deviceName, ""));
}

Task<LoginResult> AuthClient::loginWithGoogle(std::string idToken, const DeviceContext&) {
    return dispatchLogin(userRoute, "login_google", encodeStringScalar(idToken));
}

// Goes through dispatch, so a 409 here is handled by the status check and does not become a
// conflict result as it does in loginWithPassword.
Task<LoginResult> AuthClient::registerEmailResult(std::string email, std::string password) {
    auto r = co_await dispatch(std::string(userRoute), std::string("register_email"), strings(email, password));
    co_return decodeLoginRespToLoginResult(r.data);
}

// Sends the same request as registerEmailResult and keeps only the tokens. The two are
// alternatives: calling both registers twice.
Task<Tokens> AuthClient::registerEmail(std::string email, std::string password) {
    auto r = co_await dispatch(std::string(userRoute), std::string("register_email"), strings(email, password));
    co_return decodeLoginRespToTokens(r.data);
}

Task<LoginResult> AuthClient::registerUsername(std::string username, std::string password) {
    auto r = co_await dispatch(std::string(userRoute), std::string("register_username"), strings(username, password));
    co_return decodeLoginRespToLoginResult(r.data);
}

// A password may open an account whose e-mail another account holds: that is a conflict too.
Task<LoginResult> AuthClient::loginWithPassword(std::string email, std::string password) {
    return dispatchLogin(userRoute, "login_password", strings(email, password));
}

Task<void> AuthClient::requestEmailOTP(std::string email) {
    co_await dispatch(std::string(userRoute), std::string("request_email_otp"), encodeStringScalar(email));
}

Task<LoginResult> AuthClient::verifyEmailOTPResult(std::string email, std::string code, const DeviceContext&) {
    // Forwards without being a coroutine, so no frame holds on to the device context reference.
    return verifyEmailOTPLogin(std::move(email), std::move(code));
}

Task<LoginResult> AuthClient::verifyEmailOTPLogin(std::string email, std::string code) {
    auto r = co_await dispatch(std::string(userRoute), std::string("verify_email_otp"), strings(email, code));
    co_return decodeLoginRespToLoginResult(r.data);
}

Task<Tokens> AuthClient::verifyEmailOTP(std::string email, std::string code, const DeviceContext&) {
    return verifyEmailOTPTokens(std::move(email), std::move(code));
}

Task<Tokens> AuthClient::verifyEmailOTPTokens(std::string email, std::string code) {
    auto r = co_await dispatch(std::string(userRoute), std::string("verify_email_otp"), strings(email, code));
    co_return decodeLoginRespToTokens(r.data);
}

// The answer is a full login reply, so a successful merge also yields tokens.
Task<LoginResult> AuthClient::mergeAccount(std::string mergeToken) {
    auto r = co_await dispatch(std::string(userRoute), std::string("merge_account"), encodeStringScalar(mergeToken));
    co_return decodeLoginRespToLoginResult(r.data);
}

// The reply carries a refresh token as well as an access token; the caller must store the returned
// pair, as nothing here does.
Task<Tokens> AuthClient::refresh(std::string refreshToken) {
    auto r = co_await dispatch(std::string(userRoute), std::string("refresh"), encodeStringScalar(refreshToken));
    co_return decodeLoginRespToTokens(r.data);
}

// --- account management ---

Task<void> AuthClient::setPassword(std::string newPassword) {
    co_await dispatch(std::string(userRoute), std::string("set_password"), encodeStringScalar(newPassword));
}

// Unlike setPassword and resetPassword, this returns a token pair that the caller has to take
// over.
Task<Tokens> AuthClient::changePassword(std::string oldPassword, std::string newPassword) {
    auto r = co_await dispatch(std::string(userRoute), std::string("change_password"), strings(oldPassword, newPassword));
    co_return decodeLoginRespToTokens(r.data);
}

Task<void> AuthClient::resetPassword(std::string email, std::string otpCode, std::string newPassword) {
    co_await dispatch(std::string(userRoute), std::string("reset_password"), strings(email, otpCode, newPassword));
}

// Sends the same action and payload as requestEmailOTP, so the server cannot tell the two calls
// apart.
Task<void> AuthClient::requestVerifyEmailOTP(std::string email) {
    co_await dispatch(std::string(userRoute), std::string("request_email_otp"), encodeStringScalar(email));
}

// Only the code travels, with no e-mail address beside it.
Task<void> AuthClient::verifyEmail(std::string otpCode) {
    co_await dispatch(std::string(userRoute), std::string("verify_email"), encodeStringScalar(otpCode));
}

Task<Bytes> AuthClient::accountInfo() {
    auto r = co_await dispatch(std::string(userRoute), std::string("account_info"), Bytes());
    // Handed over undecoded, so the caller must know the layout. The explicit move avoids a copy,
    // since a member of a local is not moved implicitly.
    co_return std::move(r.data);
}

Task<void> AuthClient::updateMe(std::string nickname, std::string avatarURL, std::string bio) {
    // All three fields are sent every time; a caller changing one must supply the other two as
    // well.
    co_await dispatch(std::string(userRoute), std::string("update_me"), strings(nickname, avatarURL, bio));
}

Task<void> AuthClient::setUsername(std::string username) {
    co_await dispatch(std::string(userRoute), std::string("set_username"), encodeStringScalar(username));
}

Task<void> AuthClient::bindEmail(std::string email, std::string otpCode) {
    co_await dispatch(std::string(userRoute), std::string("bind_email"), strings(email, otpCode));
}

Task<void> AuthClient::changeEmail(std::string newEmail, std::string otpCode) {
    co_await dispatch(std::string(userRoute), std::string("change_email"), strings(newEmail, otpCode));
}

Task<void> AuthClient::unbindSocial(std::string provider) {
    co_await dispatch(std::string(userRoute), std::string("unbind_social"), encodeStringScalar(provider));
}

// Only tells the server; dropping the stored tokens is left to the caller.
Task<void> AuthClient::logout() { co_await dispatch(std::string(userRoute), std::string("logout"), Bytes()); }

Task<void> AuthClient::initializeIdentity(Bytes publicKey, Bytes seedCheck) {
    // Uses send and not dispatch, so that the 409 data can be dealt with before the status check
    // sees it.
    auto response = co_await send(std::string("identity"), std::string("init"), identityPayload(publicKey, seedCheck));
    // A refusal's published identity is binary, not an error text.
    if (response.status == 409) response.data.clear();
    validate(response, "identity.init");
}

// None means the server accepted this key; a value is the identity that was already published, for
// the caller to compare with its own.
Task<std::optional<PublishedIdentity>> AuthClient::initializeIdentityUnlessPublished(Bytes publicKey, Bytes seedCheck) {
    auto response = co_await send(std::string("identity"), std::string("init"), identityPayload(publicKey, seedCheck));
    // A 409 without data has nothing to decode, so it falls through to validate like other
    // statuses.
    if (response.status == 409 && !response.data.empty()) co_return decodePublishedIdentity(response.data);
    validate(response, "identity.init");
    co_return std::nullopt;
}

Task<std::optional<Bytes>> AuthClient::getPublicKey(std::int64_t userID) {
    auto r = co_await dispatch(std::string(userRoute), std::string("public_key"), BinlogCodec::encodeInt64(userID));
    // An empty but successful reply means there is no key to return, which keeps that case apart
    // from a failed request.
    if (r.data.empty()) co_return std::nullopt;
    co_return std::move(r.data);
}

// Lets a caller reach any route with the same status check and error mapping; a 409 gets no
// special treatment here.
Task<ResponseEnvelope> AuthClient::dispatchRPC(std::string route, std::string action, Bytes data) {
    co_return co_await dispatch(std::move(route), std::move(action), std::move(data));
}

} // namespace zuno
