#pragma once
#include <boost/asio/ip/tcp.hpp>

#include "platform/async/Asio.hpp"

namespace zuno {

// Corks or uncorks a TCP socket. While corked the kernel holds partial packets back (for at most
// a fifth of a second), so small writes in a row leave together; uncorking sends what is held.
// A failure only loses the coalescing, so it is not reported.
void setTcpCork(asio::ip::tcp::socket& socket, bool on);

} // namespace zuno
