/*
 * Translates the keep-alive settings into socket options, in the units each one takes.
 */
#include "platform/net/TcpKeepAlive.hpp"

#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace zuno {

void setTcpKeepAlive(int fd, const TcpKeepAlive& keepAlive) {
    // A zero count is treated like a zero idle time: nothing is set.
    if (fd < 0 || keepAlive.idle.count() <= 0 || keepAlive.count <= 0) return;
    const int on = 1;
    const int idle = static_cast<int>(keepAlive.idle.count());
    // The kernel rejects an interval below one second.
    const int interval = static_cast<int>(std::max<std::chrono::seconds::rep>(keepAlive.interval.count(), 1));
    const int count = keepAlive.count;
    // In milliseconds, unlike the others: the defaults give 20 + 5 * 3 = 35 s, so 35000.
    const unsigned userTimeout = static_cast<unsigned>(std::chrono::milliseconds(keepAlive.span()).count());
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

} // namespace zuno
