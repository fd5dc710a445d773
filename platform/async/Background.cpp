/*
 * Creates the process's one two-thread pool on first use and returns that same pool afterwards.
 */
#include "platform/async/Background.hpp"

namespace zuno {

asio::thread_pool& backgroundPool() {
    static asio::thread_pool pool(2);
    return pool;
}

} // namespace zuno
