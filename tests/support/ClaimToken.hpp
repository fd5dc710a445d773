#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno::test {

// An access token in the dotted form whose second piece is Base64url JSON {"uid": <userID>},
// with a random third piece so no two are alike.
std::string claimToken(std::int64_t userID);
// The same form with any payload JSON text.
std::string claimTokenWithPayload(std::string_view payloadJSON);

} // namespace zuno::test
