#pragma once
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

#include "platform/async/Asio.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno::legacy_test {

// Runs one coroutine on the main executor to its end and returns its value or rethrows its
// error. The older stack's operations complete without timers, so a short limit is plenty.
template <class T>
T runTask(Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    asio::co_spawn(mainExecutor(), std::move(task), [&](std::exception_ptr e, T value) {
        error = e;
        if (!e) result.emplace(std::move(value));
        done = true;
    });
    if (!runUntil([&] { return done; }, std::chrono::seconds(2))) throw std::runtime_error("task did not finish");
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(Task<void> task) {
    std::exception_ptr error;
    bool done = false;
    asio::co_spawn(mainExecutor(), std::move(task), [&](std::exception_ptr e) {
        error = e;
        done = true;
    });
    if (!runUntil([&] { return done; }, std::chrono::seconds(2))) throw std::runtime_error("task did not finish");
    if (error) std::rethrow_exception(error);
}

} // namespace zuno::legacy_test
