/*
 * Supplies real and hand-moved time to code that sleeps through the installed clock. A manual
 * sleep registers a sleeper and suspends on a timer; advance() picks the earliest one due, moves
 * time to its deadline, cancels that timer and lets the main executor run before it looks again.
 * The sleeping coroutine, not advance(), takes its own entry off the list.
 */
#include "platform/ui/Clock.hpp"

#include <algorithm>
#include <vector>

#include <boost/asio/redirect_error.hpp>

#include "platform/async/MainExecutor.hpp"

namespace zuno::ui {

Task<void> SystemClock::sleep(Duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

struct ManualClock::Impl {
    struct Sleeper {
        TimePoint deadline;
        std::uint64_t order;
        std::shared_ptr<asio::steady_timer> timer;
        bool woken = false;
    };
    TimePoint now{};
    std::uint64_t nextOrder = 0;
    std::vector<std::shared_ptr<Sleeper>> sleepers;
};

ManualClock::ManualClock() : impl_(std::make_shared<Impl>()) {}
ManualClock::~ManualClock() = default;

Clock::TimePoint ManualClock::now() const { return impl_->now; }

std::size_t ManualClock::pendingSleepers() const { return impl_->sleepers.size(); }

Task<void> ManualClock::sleep(Duration d) {
    // This copy keeps the sleeper list alive if the clock is replaced while the coroutine is
    // suspended.
    auto impl = impl_;
    auto sleeper = std::make_shared<Impl::Sleeper>();
    sleeper->deadline = impl->now + std::max(d, Duration::zero());
    sleeper->order = impl->nextOrder++;
    // Set to the end of time, so only a cancel ends the wait.
    sleeper->timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                          asio::steady_timer::time_point::max());
    if (d <= Duration::zero()) co_return;
    impl->sleepers.push_back(sleeper);
    boost::system::error_code ec;
    co_await sleeper->timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    auto& list = impl->sleepers;
    list.erase(std::remove(list.begin(), list.end(), sleeper), list.end());
    // Both advance() and a cancelled task end the wait by cancelling it; the woken flag tells them
    // apart.
    if (!sleeper->woken) throw boost::system::system_error(asio::error::operation_aborted);
}

void ManualClock::advance(Duration d) {
    auto target = impl_->now + d;
    for (;;) {
        // Woken tasks may sleep again within the same advance: from 0, advance(10) wakes a sleeper
        // due at 3, and its new sleep of 4 ends at 7.
        runUntilIdle();
        // The earliest sleeper due by the target wakes next; time stops at its deadline.
        std::shared_ptr<Impl::Sleeper> next;
        for (auto& s : impl_->sleepers)
            if (!s->woken && s->deadline <= target &&
                (!next || s->deadline < next->deadline || (s->deadline == next->deadline && s->order < next->order)))
                next = s;
        if (!next) break;
        impl_->now = std::max(impl_->now, next->deadline);
        next->woken = true;
        next->timer->cancel();
    }
    impl_->now = target;
    runUntilIdle();
}

namespace {
std::shared_ptr<Clock>& installed() {
    static std::shared_ptr<Clock> c = std::make_shared<SystemClock>();
    return c;
}
} // namespace

Clock& clock() { return *installed(); }

void setClock(std::shared_ptr<Clock> c) { installed() = c ? std::move(c) : std::make_shared<SystemClock>(); }

} // namespace zuno::ui
