#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuno {
class ZunoSession;
}

namespace zuno::moments {

class MomentsStore;

// The API base address that media paths resolve against: the account endpoint
// ("<base>/v1/rpc") without its last two path components, ending in "/".
std::optional<std::string> momentsMediaBaseURL(std::string_view authBaseURL);
// The session's user id, else the access token's claim, else 0.
std::int64_t momentsUserID(const ZunoSession& session);
// Hands the session's user, client, runtime and media queues to the store, in that order.
void wireMomentsStore(MomentsStore& store, const ZunoSession& session);

} // namespace zuno::moments
