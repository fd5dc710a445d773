#pragma once
// A TCP relay on 127.0.0.1 in front of a local server, on a thread of its own, that can go silent
// on the connections it carries: a stalled connection stays open and passes nothing either way
// (what arrives on it is dropped), while a connection made afterwards passes as before. It stands
// for a server, or anything between, that keeps a connection but stops answering on it.
// The first request of each connection is presented as the server's own: its Host header names
// the server's port, not the relay's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zuno::test {

class StallingRelay {
public:
    explicit StallingRelay(std::uint16_t serverPort);
    // Closes every connection and ends the relay's thread.
    ~StallingRelay();
    StallingRelay(const StallingRelay&) = delete;
    StallingRelay& operator=(const StallingRelay&) = delete;

    std::uint16_t port() const;
    // The fake server's WebSocket endpoint, through the relay.
    std::string wsURL() const;

    // Every connection open now goes silent.
    void stall();
    // The silent connections are closed, both their ends.
    void closeStalled();
    // How many connections it has carried so far.
    std::size_t accepted() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace zuno::test
