/*
 * Holds the one io_context that main-thread work is queued on, and the ways to drive it. The three
 * run functions differ in when they return: once nothing is ready, once a condition holds or time
 * runs out, or once stopMain() is called. Each restarts the context before running it, because a
 * stopped context runs no handlers.
 */
#include "platform/async/MainExecutor.hpp"

#include <boost/asio/executor_work_guard.hpp>

namespace zuno {

asio::io_context& mainContext() {
    static asio::io_context context(1);
    return context;
}

Executor mainExecutor() { return mainContext().get_executor(); }

Strand makeStrand(Executor executor) { return asio::make_strand(std::move(executor)); }

bool strandRunsHere(const Strand& strand) {
    if (strand.running_in_this_thread()) return true;
    // The main context has one thread: whoever runs on it runs alone.
    return strand.get_inner_executor() == mainExecutor() && mainContext().get_executor().running_in_this_thread();
}

void runUntilIdle() {
    auto& ctx = mainContext();
    for (;;) {
        ctx.restart();
        if (ctx.poll() == 0) return;
    }
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto& ctx = mainContext();
    auto deadline = std::chrono::steady_clock::now() + limit;
    // Without the guard, run_one_for would return at once on an empty context and the loop would
    // spin until the deadline.
    auto guard = asio::make_work_guard(ctx);
    while (!done()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        ctx.restart();
        // Waits at most 20 ms at a time, so a condition made true by another thread is noticed
        // even when no handler runs here. With 5 ms left it waits 5.
        ctx.run_one_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(20)));
    }
    return true;
}

void runMain() {
    auto& ctx = mainContext();
    auto guard = asio::make_work_guard(ctx);
    // This also clears a stopMain() made before this point.
    ctx.restart();
    ctx.run();
}

void stopMain() { mainContext().stop(); }

} // namespace zuno
