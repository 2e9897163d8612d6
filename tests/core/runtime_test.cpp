/*
 * Exercises the task runtime. block_on runs a task on a Runtime and returns its value, and spawn
 * starts another task. await_until iterates the current thread-default context until a predicate
 * holds or a monotonic deadline, in microseconds, passes. run_blocking turns a job's value or
 * exception into a Result, and post_to_main hands work to the default main context. The tests pin
 * down ordering: a waiting task must not stall others, and pending sources are dispatched even
 * when the deadline has already passed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/runtime/runtime.hpp"

namespace halvern {
namespace {

TEST(Runtime, TaskWaitingOnItsContextHoldsNoOtherTaskUp) {
  Runtime runtime;
  std::atomic<bool> release{false};
  std::atomic<bool> second_ran{false};
  // The first task waits (on its own context) until the second one has run.
  const bool first_finished = block_on<bool>(runtime, [&] {
    // The waiting task's context is referenced so the spawned task can wake it later; the spawned
    // task releases that reference when it is done.
    GMainContext* waiting = g_main_context_ref_thread_default();
    runtime.spawn([&, waiting] {
      second_ran = true;
      release = true;
      // Both flags are set before the wake, so when the woken context rechecks the predicate,
      // release is already true.
      wake_context(waiting);
      g_main_context_unref(waiting);
    });
    return await_until([&] { return release.load(); }, g_get_monotonic_time() + 10 * G_USEC_PER_SEC);
  });
  EXPECT_TRUE(first_finished);
  EXPECT_TRUE(second_ran);
}

TEST(Runtime, DeadlinePassesWhenNothingArrives) {
  TaskScope scope;
  const auto start = g_get_monotonic_time();
  // 50'000 µs is 50 ms. The second check proves await_until actually waited that long rather than
  // returning early.
  EXPECT_FALSE(await_until([] { return false; }, start + 50'000));
  EXPECT_GE(g_get_monotonic_time() - start, 50'000);
}

TEST(Runtime, WorkAlreadyWaitingWinsOverAPassedDeadline) {
  TaskScope scope;
  bool queued = false;
  GSource* idle = g_idle_source_new();
  g_source_set_callback(idle, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &queued, nullptr);
  g_source_attach(idle, scope.context());
  g_source_unref(idle);
  // The deadline is already one microsecond in the past, yet the idle source queued on the scope's
  // context must still be dispatched and the predicate seen as true.
  EXPECT_TRUE(await_until([&] { return queued; }, g_get_monotonic_time() - 1));
}

TEST(Runtime, BlockingJobResultsAndAbnormalEnds) {
  Runtime runtime;
  auto results = block_on<std::pair<Result<int>, Result<int>>>(runtime, [&] {
    auto good = run_blocking<int>(runtime, [] { return 42; });
    // The exception's text is carried as an io error, which gives "blocking job failed: boom"
    // after the E/S prefix.
    auto bad = run_blocking<int>(runtime, []() -> int { throw std::runtime_error("boom"); });
    return std::pair{std::move(good), std::move(bad)};
  });
  ASSERT_TRUE(results.first.ok());
  EXPECT_EQ(results.first.value(), 42);
  ASSERT_FALSE(results.second.ok());
  EXPECT_EQ(error_message(results.second.error()), "Error de E/S: blocking job failed: boom");
}

TEST(Runtime, PostToMainRunsOnTheDefaultContext) {
  Runtime runtime;
  std::atomic<bool> ran{false};
  runtime.spawn([&] { post_to_main([&] { ran = true; }); });
  const auto deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!ran && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace halvern
