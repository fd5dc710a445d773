#pragma once
#include <stdexcept>
#include <string>

namespace zuno {

// A failure below HTTP: resolve, connect, TLS, read, write, or a refused WebSocket upgrade.
class NetError : public std::runtime_error {
public:
    enum class Kind { connection, upgradeRefused, insecureCredentials, invalidURL, tooLarge, cancelled };
    NetError(Kind k, const std::string& what, int httpStatus = 0)
        : std::runtime_error(what), kind(k), status(httpStatus) {}
    Kind kind;
    int status; // the HTTP status of a refused upgrade
};

// The kind's stable name, for logs and error descriptions.
const char* netErrorKindName(NetError::Kind kind);

} // namespace zuno
