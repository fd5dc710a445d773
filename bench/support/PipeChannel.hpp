#pragma once
// One direction of talk between two processes of a benchmark: plain records and length-prefixed
// strings over a pipe. A failed or short read answers nothing (the other side ended).
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace zuno::bench {

class PipeChannel {
public:
    explicit PipeChannel(int fd) : fd_(fd) {}
    PipeChannel(const PipeChannel&) = delete;
    PipeChannel& operator=(const PipeChannel&) = delete;
    ~PipeChannel() {
        if (fd_ >= 0) ::close(fd_);
    }

    template <class T>
        requires std::is_trivially_copyable_v<T>
    bool send(const T& record) {
        return writeAll(&record, sizeof record);
    }
    bool sendString(std::string_view s) {
        const std::uint64_t size = s.size();
        return send(size) && writeAll(s.data(), s.size());
    }

    template <class T>
        requires std::is_trivially_copyable_v<T>
    std::optional<T> receive() {
        T record;
        if (!readAll(&record, sizeof record)) return std::nullopt;
        return record;
    }
    std::optional<std::string> receiveString() {
        const auto size = receive<std::uint64_t>();
        // Nothing a benchmark passes comes near this; a larger length is a broken pipe's garbage.
        if (!size || *size > (1u << 20)) return std::nullopt;
        std::string s(*size, '\0');
        if (!readAll(s.data(), s.size())) return std::nullopt;
        return s;
    }

private:
    bool writeAll(const void* data, std::size_t size) {
        const auto* p = static_cast<const char*>(data);
        while (size > 0) {
            const auto n = ::write(fd_, p, size);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool readAll(void* data, std::size_t size) {
        auto* p = static_cast<char*>(data);
        while (size > 0) {
            const auto n = ::read(fd_, p, size);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
};

} // namespace zuno::bench
