#pragma once
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

#include "platform/async/Asio.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno::test {

// A passphrase derivation is slow by design, and slower still beside the sanitizer pass on a
// loaded machine: a wait for one is bounded by this, not by the default.
inline constexpr std::chrono::seconds kDerivationLimit{30};

// Runs a task on the main executor until it finishes; rethrows its exception.
template <class T>
T runTask(Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    asio::co_spawn(mainExecutor(), std::move(task), [&](std::exception_ptr e, T v) {
        if (e) error = e;
        else value = std::move(v);
        done = true;
    });
    if (!runUntil([&] { return done; }, limit)) throw std::runtime_error("task did not finish in time");
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

inline void runTask(Task<void> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::exception_ptr error;
    bool done = false;
    asio::co_spawn(mainExecutor(), std::move(task), [&](std::exception_ptr e) {
        error = e;
        done = true;
    });
    if (!runUntil([&] { return done; }, limit)) throw std::runtime_error("task did not finish in time");
    if (error) std::rethrow_exception(error);
}

} // namespace zuno::test
