#pragma once
#include <boost/asio/ssl/context.hpp>

namespace zuno {

// The client TLS context: system trust store, peer verification on. Include only from .cpp files.
boost::asio::ssl::context& clientTlsContext();

} // namespace zuno
