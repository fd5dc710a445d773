#pragma once
// The shared steps of every typed server call: the payload is already encoded (so an encoding
// failure never holds a request id), take an id, send, check the status for the call's action.
#include <string>
#include <utility>

#include "core/Network/ZunoClient.hpp"

namespace zuno::api {

inline Task<ResponseEnvelope> typedCall(ZunoClient& client, std::string route, std::string action, Bytes payload,
                                        std::string statusAction) {
    RequestEnvelope request{client.nextRPCID(), std::move(route), std::move(action), std::move(payload)};
    ResponseEnvelope response = co_await client.call(std::move(request));
    ZunoClient::checkServerStatus(response, statusAction);
    co_return response;
}

// The media transfer calls: the same, raced against the media deadline.
inline Task<ResponseEnvelope> typedMediaCall(ZunoClient& client, std::string action, Bytes payload,
                                             std::string statusAction) {
    RequestEnvelope request{client.nextRPCID(), "media", std::move(action), std::move(payload)};
    ResponseEnvelope response = co_await client.callWithTimeout(std::move(request), ZunoClient::mediaCallTimeoutSeconds);
    ZunoClient::checkServerStatus(response, statusAction);
    co_return response;
}

} // namespace zuno::api
