#pragma once
#include <utility>

#include "platform/async/Asio.hpp"

namespace zuno::transport_detail {

// Runs one actor operation on the actor's strand and resumes the caller on its own executor.
// The callable is kept alive by co_spawn for as long as the operation runs.
template <class F>
auto onStrand(const Strand& strand, F&& f) {
    return asio::co_spawn(strand, std::forward<F>(f), asio::use_awaitable);
}

} // namespace zuno::transport_detail
