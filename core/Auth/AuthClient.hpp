#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/Auth/DeviceContext.hpp"
#include "core/Auth/LoginResult.hpp"
#include "core/Auth/Tokens.hpp"
#include "core/Network/EnvelopeCodec.hpp"
#include "core/Network/EnvelopeTransport.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The account RPC client: one request envelope per call with a positional payload, sent through
// the transport (which carries the bearer, if any). Holds no token and no mutable state, so
// calls may overlap from any task. Failures are ZunoError: the transport's own pass through,
// anything else the transport throws becomes network(reason), a reply status other than 200
// becomes the mapped server error under the label "<route>.<action>".
// The identity an account has already published: when it was set up and its seed check.
struct PublishedIdentity {
    std::int64_t initializedAt = 0;
    Bytes seedCheck;
    bool operator==(const PublishedIdentity&) const = default;
};

class AuthClient {
public:
    using RandomSource = std::function<std::uint64_t()>;

    // A uniformly random request id in 1 ... 2^64-1 (0 marks server pushes).
    static RandomSource defaultRandomSource();

    explicit AuthClient(std::shared_ptr<EnvelopeTransport> transport, RandomSource randomSource = defaultRandomSource());

    // Logins that open or renew a session (route "user").
    Task<LoginResult> loginWithApple(std::string idToken, const DeviceContext& deviceContext);
    Task<LoginResult> loginWithGoogle(std::string idToken, const DeviceContext& deviceContext);
    Task<LoginResult> registerEmailResult(std::string email, std::string password);
    Task<Tokens> registerEmail(std::string email, std::string password);
    Task<LoginResult> registerUsername(std::string username, std::string password);
    Task<LoginResult> loginWithPassword(std::string email, std::string password);
    Task<void> requestEmailOTP(std::string email);
    Task<LoginResult> verifyEmailOTPResult(std::string email, std::string code, const DeviceContext& deviceContext);
    Task<Tokens> verifyEmailOTP(std::string email, std::string code, const DeviceContext& deviceContext);
    // The merged account's whole sign-in answer (user id, identity time and seed check included).
    Task<LoginResult> mergeAccount(std::string mergeToken);
    Task<Tokens> refresh(std::string refreshToken);

    // Account management.
    Task<void> setPassword(std::string newPassword);
    Task<Tokens> changePassword(std::string oldPassword, std::string newPassword);
    Task<void> resetPassword(std::string email, std::string otpCode, std::string newPassword);
    Task<void> requestVerifyEmailOTP(std::string email);
    Task<void> verifyEmail(std::string otpCode);
    Task<Bytes> accountInfo();
    Task<void> updateMe(std::string nickname, std::string avatarURL, std::string bio);
    Task<void> setUsername(std::string username);
    Task<void> bindEmail(std::string email, std::string otpCode);
    Task<void> changeEmail(std::string newEmail, std::string otpCode);
    Task<void> unbindSocial(std::string provider);
    Task<void> logout();
    Task<void> initializeIdentity(Bytes publicKey, Bytes seedCheck);
    // As initializeIdentity, but an account that already has an identity is no failure: the
    // identity the server keeps for it is returned (none when the server took this one).
    Task<std::optional<PublishedIdentity>> initializeIdentityUnlessPublished(Bytes publicKey, Bytes seedCheck);
    // Empty reply data gives no value; the key is not checked.
    Task<std::optional<Bytes>> getPublicKey(std::int64_t userID);
    // Any route and action over this client's transport; status 200 returns the whole envelope.
    Task<ResponseEnvelope> dispatchRPC(std::string route, std::string action, Bytes data);

    // Payload and reply helpers.
    static Bytes encodeLoginWithApple(std::string_view idToken, std::string_view fullName, std::string_view email);
    static Bytes encodeStringScalar(std::string_view value);
    // Reply decoders; a reply that does not read throws ZunoError::payload with the reason
    // "LoginResult decode: ", "LoginResp decode: " or "AccountConflict decode: " and the reader's error.
    // Tokens expire 86,400 seconds after the moment of decoding.
    static LoginResult decodeLoginRespToLoginResult(ByteView data);
    static std::pair<Tokens, std::int64_t> decodeLoginRespToTokensAndUserID(ByteView data);
    static Tokens decodeLoginRespToTokens(ByteView data);
    static LoginResult decodeAccountConflict(ByteView data);
    // The answer to an identity registration of an account that has one: its identity time and
    // seed check, as the last two fields of a login answer. Throws ZunoError::payload
    // ("PublishedIdentity decode: ...") when it does not read.
    static PublishedIdentity decodePublishedIdentity(ByteView data);

    static constexpr double tokenLifetimeSeconds = 86'400;

private:
    Task<ResponseEnvelope> send(std::string route, std::string action, Bytes data);
    Task<ResponseEnvelope> dispatch(std::string route, std::string action, Bytes data);
    Task<LoginResult> verifyEmailOTPLogin(std::string email, std::string code);
    Task<Tokens> verifyEmailOTPTokens(std::string email, std::string code);
    Task<LoginResult> dispatchLogin(std::string route, std::string action, Bytes data);
    static void validate(const ResponseEnvelope& response, const std::string& action);

    std::shared_ptr<EnvelopeTransport> transport_;
    RandomSource randomSource_;
};

} // namespace zuno
