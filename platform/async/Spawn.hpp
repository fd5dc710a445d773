#pragma once
#include <exception>
#include <string>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

// Logs how a detached task ended under `tag`, unless it ended well or was cancelled.
inline void logTaskEnd(const std::string& tag, std::exception_ptr e) {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const boost::system::system_error& err) {
        if (err.code() == asio::error::operation_aborted) return;
        logLine(tag + " task failed: " + escapeForLog(err.what()));
    } catch (const std::exception& err) {
        logLine(tag + " task failed: " + escapeForLog(err.what()));
    } catch (...) {
        logLine(tag + " task failed");
    }
}

// A detached task: its exception is caught and logged under `tag`, never lost silently.
template <class Exec>
void spawnDetached(const Exec& executor, Task<void> task, std::string tag) {
    asio::co_spawn(executor, std::move(task), [tag = std::move(tag)](std::exception_ptr e) { logTaskEnd(tag, e); });
}

// The same, cancelled through `slot` (the slot of a signal that outlives the task).
template <class Exec>
void spawnDetached(const Exec& executor, Task<void> task, std::string tag, asio::cancellation_slot slot) {
    asio::co_spawn(executor, std::move(task),
                   asio::bind_cancellation_slot(slot, [tag = std::move(tag)](std::exception_ptr e) { logTaskEnd(tag, e); }));
}

} // namespace zuno
