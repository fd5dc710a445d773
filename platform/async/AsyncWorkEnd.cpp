#include "platform/async/AsyncWorkEnd.hpp"

#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno {

namespace {

// A context's shutdown is protected: it is named through a class of our own.
struct ContextShutdown : asio::execution_context {
    static void now(asio::execution_context& context) {
        void (asio::execution_context::*shutdownOf)() = &ContextShutdown::shutdown;
        (context.*shutdownOf)();
    }
};

} // namespace

void endAsyncWork() {
    auto& pool = backgroundPool();
    pool.stop();
    pool.join();
    ContextShutdown::now(pool);
    ContextShutdown::now(mainContext());
}

} // namespace zuno
