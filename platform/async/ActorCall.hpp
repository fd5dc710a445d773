#pragma once
#include <utility>

#include "platform/async/Asio.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno {

// Runs one operation of an actor that lives on `strand`. A caller already where the strand would
// run it (inside the strand, or on the main executor's one thread the strand sits on, where
// nothing else of the actor can run beside it) runs it at once; any other caller queues it on the
// strand. Saves a trip through the queue on the main thread, where every other turn waits behind it.
template <class T>
Task<T> callOnActor(const Strand& strand, Task<T> operation) {
    if (strandRunsHere(strand)) co_return co_await std::move(operation);
    co_return co_await asio::co_spawn(strand, std::move(operation), asio::use_awaitable);
}

inline Task<void> callOnActor(const Strand& strand, Task<void> operation) {
    if (strandRunsHere(strand)) {
        co_await std::move(operation);
        co_return;
    }
    co_await asio::co_spawn(strand, std::move(operation), asio::use_awaitable);
}

} // namespace zuno
