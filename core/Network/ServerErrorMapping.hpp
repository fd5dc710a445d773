#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/Messaging/ZunoError.hpp"
#include "core/Network/EnvelopeCodec.hpp"
#include "core/Network/ServerErrorKind.hpp"

namespace zuno {

// How a failed reply becomes a ZunoError: none for 200, auth for 401, else a server error whose
// kind comes from the gateway's body or from the status and the caller's action label.
std::optional<ZunoError> mapServerError(const ResponseEnvelope& response, std::string_view action);
// The error kind a gateway put in a reply body (JSON "kind"/"error"/"message", or the plain text).
std::optional<std::string> gatewayErrorKind(const ResponseEnvelope& response);
// Throws what mapServerError gives.
void checkServerStatus(const ResponseEnvelope& response, std::string_view action = {});

} // namespace zuno
