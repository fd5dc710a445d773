#pragma once
// Connections and descriptor limits of a local process that tries to wear a server down.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zuno::test {

// Plain connections a local process holds open; closed when it goes.
class HeldConnections {
public:
    explicit HeldConnections(unsigned short port) : port_(port) {}
    ~HeldConnections() { closeAll(); }
    HeldConnections(const HeldConnections&) = delete;
    HeldConnections& operator=(const HeldConnections&) = delete;

    // One more connection; false when no descriptor was left for it.
    bool open() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port_);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes the handshake into the listen queue whether or not the host accepts.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return false;
        }
        fds_.push_back(fd);
        return true;
    }
    // Whether the host has closed the connection (its end reads as finished).
    bool closedByHost(std::size_t i) const {
        char byte = 0;
        return ::recv(fds_.at(i), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    // Sends bytes on connection i; false when they could not all go.
    bool send(std::size_t i, std::string_view bytes) {
        return ::send(fds_.at(i), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What the host sent on connection i since the last call (read without waiting).
    std::string received(std::size_t i) {
        std::string out;
        char bytes[4096];
        for (ssize_t n; (n = ::recv(fds_.at(i), bytes, sizeof bytes, MSG_DONTWAIT)) > 0;) out.append(bytes, static_cast<std::size_t>(n));
        return out;
    }
    std::size_t size() const { return fds_.size(); }
    void closeAll() {
        for (int fd : fds_) ::close(fd);
        fds_.clear();
    }

private:
    unsigned short port_;
    std::vector<int> fds_;
};

inline std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Lowers this process's descriptor limit for the life of the object.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) ADD_FAILURE() << "cannot lower the descriptor limit";
    }
    ~DescriptorLimit() { restore(); }
    void restore() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

} // namespace zuno::test
