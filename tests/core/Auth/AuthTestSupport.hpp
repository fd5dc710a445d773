#pragma once
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/Messaging/ZunoError.hpp"
#include "core/Network/EnvelopeTransport.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno::test {

// Records every request and answers it with a scripted function (which may throw).
struct ScriptedTransport final : EnvelopeTransport {
    std::vector<RequestEnvelope> sent;
    std::function<ResponseEnvelope(const RequestEnvelope&)> reply = [](const RequestEnvelope&) {
        return ResponseEnvelope{0, 200, 0, {}};
    };
    Task<ResponseEnvelope> send(RequestEnvelope request) override {
        sent.push_back(request);
        co_return reply(request);
    }
};

// Runs a task on the main executor to completion; rethrows its exception.
template <class T>
T await(Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        asio::co_spawn(mainExecutor(), std::move(task), [&](std::exception_ptr e) {
            error = e;
            done = true;
        });
    } else {
        asio::co_spawn(mainExecutor(), std::move(task), [&](std::exception_ptr e, T v) {
            error = e;
            if (!e) result = std::move(v);
            done = true;
        });
    }
    if (!runUntil([&] { return done; }, limit)) throw std::runtime_error("task did not finish");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The ZunoError a task fails with; a test failure when it succeeds or throws something else.
template <class T>
std::optional<ZunoError> zunoErrorOf(Task<T> task) {
    try {
        await(std::move(task));
    } catch (const ZunoError& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

} // namespace zuno::test
