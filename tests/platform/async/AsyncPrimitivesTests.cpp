/*
 * Exercises the coroutine tools by starting tasks on the main executor and driving that executor
 * from the test thread. A started task makes progress only while runUntil or runUntilIdle runs, so
 * each test first spawns its body, then pumps the executor, and reads the results last. The bodies
 * capture locals of the test by reference, so the test has to see them end before it returns.
 * Where another thread takes part, the waits have a limit of two seconds, so a lost wakeup fails
 * instead of hanging.
 */
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/async/AsyncStream.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Promise.hpp"
#include "platform/async/Sleep.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/async/Timeout.hpp"

using namespace zuno;
using namespace std::chrono_literals;

TEST(AsyncStream, DeliversInOrderThenEndsAfterFinish) {
    AsyncStream<int> stream;
    std::vector<int> got;
    bool ended = false;
    auto body = [&]() -> Task<void> {
        while (auto v = co_await stream.next()) got.push_back(*v);
        ended = true;
    };
    spawnDetached(mainExecutor(), body(), "[test]");
    // Pumping here lets the consumer reach next() on the empty stream, so the first yield has to
    // wake a waiting reader. The later values come from another thread and pile up until the
    // executor runs again.
    runUntilIdle();
    stream.yield(1);
    // The 4 comes after finish and must be dropped, while 2 and 3, queued before it, must still be
    // delivered.
    std::thread producer([&] { stream.yield(2); stream.yield(3); stream.finish(); stream.yield(4); });
    producer.join();
    ASSERT_TRUE(runUntil([&] { return ended; }, 2s));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
}

TEST(Timeout, RaceEndsTheSlowSideAndKeepsTheFastResult) {
    Promise<int> never;
    Promise<int> soon;
    // The slow result starts at 42, so finding it empty later proves that the timeout assigned it.
    std::optional<int> slow = 42, fast;
    bool done = false;
    auto body = [&]() -> Task<void> {
        slow = co_await raceTimeout(never.wait(), 5ms);
        auto waitSoon = [&]() -> Task<int> { co_await sleepFor(1ms); soon.fulfil(7); co_return co_await soon.wait(); };
        // The limit of 10 s is longer than the 2 s the test waits, so a race that sat out its
        // timeout after the fast side had finished would fail.
        fast = co_await raceTimeout(waitSoon(), 10s);
        done = true;
    };
    spawnDetached(mainExecutor(), body(), "[test]");
    ASSERT_TRUE(runUntil([&] { return done; }, 2s));
    EXPECT_FALSE(slow.has_value());
    EXPECT_EQ(fast, 7);
}

TEST(Promise, FailureRethrowsAndFirstSettleWins) {
    Promise<int> p;
    EXPECT_TRUE(p.fail(std::make_exception_ptr(std::runtime_error("boom"))));
    // The promise is already settled, so this call returns false and changes nothing. The waiter
    // starts only afterwards and must still receive the stored exception.
    EXPECT_FALSE(p.fulfil(1));
    std::string caught;
    auto body = [&]() -> Task<void> {
        try { co_await p.wait(); } catch (const std::runtime_error& e) { caught = e.what(); }
    };
    spawnDetached(mainExecutor(), body(), "[test]");
    runUntilIdle();
    EXPECT_EQ(caught, "boom");
}

TEST(Background, RunsOffTheMainThreadAndResumesOnIt) {
    std::thread::id worker, resumed;
    int value = 0;
    auto body = [&]() -> Task<void> {
        value = co_await runInBackground([&] { worker = std::this_thread::get_id(); return 5; });
        resumed = std::this_thread::get_id();
    };
    spawnDetached(mainExecutor(), body(), "[test]");
    // The body sets value and resumed without suspending in between, and the condition is checked
    // on the thread that runs the body, so both are set once it holds.
    ASSERT_TRUE(runUntil([&] { return value == 5; }, 2s));
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(resumed, std::this_thread::get_id());
}

// A task a screen cancels (it left the page) while its job runs on the pool: the job finishes
// on the pool and the task ends on its own executor; nothing is thrown on the pool's thread.
TEST(Background, ACancelledWaiterLetsItsJobFinishQuietly) {
    for (int round = 0; round < 20; ++round) {
        // These flags are shared with the pool's thread and need to be atomic; ended is touched
        // only on the main executor and can be a plain bool.
        std::atomic<bool> release = false, started = false, ran = false;
        bool ended = false;
        asio::cancellation_signal cancel;
        auto body = [&]() -> Task<void> {
            co_await runInBackground([&] {
                started = true;
                while (!release) std::this_thread::yield();
                ran = true;
                return 1;
            });
        };
        asio::co_spawn(mainExecutor(), body(), asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr) { ended = true; }));
        ASSERT_TRUE(runUntil([&] { return started.load(); }, 2s));
        // The job has started and cannot finish before release is set, so the cancellation always
        // arrives while it is running.
        cancel.emit(asio::cancellation_type::terminal);
        release = true;
        ASSERT_TRUE(runUntil([&] { return ended; }, 2s)) << "round " << round;
        // Checking ran right after ended requires that the task does not end before its job has
        // run. That also keeps the locals the job refers to alive long enough.
        EXPECT_TRUE(ran);
    }
}

TEST(Spawn, LogsTheExceptionOfADetachedTask) {
    std::vector<std::string> lines;
    setLogSink([&](const std::string& l) { lines.push_back(l); });
    // The co_return is never reached, but without it the lambda would be an ordinary function and
    // would throw before any task existed.
    spawnDetached(mainExecutor(), []() -> Task<void> { throw std::runtime_error("bad\nline"); co_return; }(), "[test]");
    runUntilIdle();
    // The sink refers to the local lines, so it must be removed before the test returns.
    setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // The line break in the message is logged as a backslash and an n, so one failure stays one
    // log line.
    EXPECT_EQ(lines[0], "[test] task failed: bad\\nline");
}
