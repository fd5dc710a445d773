#pragma once
#include <chrono>
#include <functional>

#include "platform/async/Asio.hpp"

namespace zuno {

// The main executor: one io_context, run by the process's main thread. Stores and screens are
// touched only there. Tests drive it explicitly with runUntilIdle / runUntil.
asio::io_context& mainContext();
Executor mainExecutor();
Strand makeStrand(Executor executor = mainExecutor());
// Whether work queued on `strand` would run on this thread with nothing of it beside: the calling
// thread is in the strand, or is the main thread running the main executor the strand sits on.
bool strandRunsHere(const Strand& strand);

// Runs handlers that are ready now (and those they make ready) until none is left.
void runUntilIdle();
// Runs the main context until `done` holds or `limit` passes; returns whether `done` held.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// The process entry: runs the main context until stopMain().
void runMain();
void stopMain();

} // namespace zuno
