/*
 * Switches the TCP_CORK option on an open socket.
 */
#include "platform/net/TcpCork.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace zuno {

void setTcpCork(asio::ip::tcp::socket& socket, bool on) {
    // A closed socket has no descriptor to set it on.
    if (!socket.is_open()) return;
    const int value = on ? 1 : 0;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

} // namespace zuno
