/*
 * Builds the TLS client context on first use, which C++ makes thread-safe, and shares it for the
 * process's lifetime.
 */
#include "platform/net/TlsContext.hpp"

namespace zuno {

boost::asio::ssl::context& clientTlsContext() {
    static boost::asio::ssl::context ctx = [] {
        boost::asio::ssl::context c(boost::asio::ssl::context::tls_client);
        c.set_default_verify_paths();
        c.set_verify_mode(boost::asio::ssl::verify_peer);
        return c;
    }();
    return ctx;
}

} // namespace zuno
