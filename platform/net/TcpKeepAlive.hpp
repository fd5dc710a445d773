#pragma once
#include <chrono>

namespace zuno {

// How the system finds out that the peer of a quiet connection is gone (the network dropped, the
// machine slept, the peer vanished without a word): after `idle` without traffic it probes every
// `interval`, and after `count` unanswered probes the connection fails. Probes are the kernel's
// own empty segments; nothing is written into the stream. Written data left unacknowledged for
// the same span fails the connection too. A zero idle time leaves the system's defaults.
struct TcpKeepAlive {
    std::chrono::seconds idle{20};
    std::chrono::seconds interval{5};
    int count = 3;

    // How long a dead peer goes unnoticed at most.
    std::chrono::seconds span() const { return idle + interval * count; }
};

// Applies it to a connected TCP socket. A failure only leaves the system's defaults in place, so it
// is not reported.
void setTcpKeepAlive(int socketHandle, const TcpKeepAlive& keepAlive);

} // namespace zuno
