#pragma once
#include <chrono>
#include <memory>

#include "platform/async/Asio.hpp"

namespace zuno::ui {

// The clock of the view layer: sleeps of view tasks, timers and animations. Screens sleep
// through it so tests can move time by hand.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Ends early with operation_aborted when the awaiting task is cancelled.
    virtual Task<void> sleep(Duration d) = 0;
};

// Real time, on asio timers of the current executor.
class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    Task<void> sleep(Duration d) override;
};

// Time that moves only by advance(); sleepers whose deadline passes wake in deadline order.
class ManualClock final : public Clock {
public:
    ManualClock();
    ~ManualClock() override;
    TimePoint now() const override;
    Task<void> sleep(Duration d) override;
    // Moves time forward, waking and running (on the main executor) every sleeper due.
    void advance(Duration d);
    std::size_t pendingSleepers() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

Clock& clock();
// Installs a clock for the view layer (the test host installs a ManualClock); null restores real time.
void setClock(std::shared_ptr<Clock> c);

template <class Rep, class Period>
Task<void> sleep(std::chrono::duration<Rep, Period> d) {
    return ui::clock().sleep(std::chrono::duration_cast<Clock::Duration>(d));
}

} // namespace zuno::ui
