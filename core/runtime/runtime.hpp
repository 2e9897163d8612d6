#pragma once
// The asynchronous runtime: tasks on worker threads, each with its own GMainContext pushed as
// thread-default, so the GIO calls, D-Bus signal subscriptions and timeouts a task starts are
// delivered to that task and awaited by iterating its context. A task waiting for a polkit
// prompt or a long job holds no other task up: the pool grows as needed. A separate blocking
// pool takes the /proc work.

#include <glib.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace halvern {

class ThreadPool;

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a worker inside its own main context. Detached: nobody waits for it.
  void spawn(std::function<void()> task);
  // Runs `job` on the blocking pool.
  void spawn_blocking(std::function<void()> job);

 private:
  std::shared_ptr<ThreadPool> tasks_;
  std::shared_ptr<ThreadPool> blocking_;
};

// Gives the calling thread a fresh main context as thread-default for its lifetime, as every
// runtime task has. Tests use it to call task code directly.
class TaskScope {
 public:
  TaskScope();
  ~TaskScope();
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;
  GMainContext* context() const { return context_; }

 private:
  GMainContext* context_;
};

// Iterates the current task's context until `done()` holds.
void await_until(const std::function<bool()>& done);
// The same with a deadline on the monotonic clock (microseconds, g_get_monotonic_time). Work that
// is already waiting is always taken before the deadline is looked at. False when the deadline
// passed with `done()` still false.
bool await_until(const std::function<bool()>& done, std::int64_t deadline_us);

// Wakes the context that `await_until` is iterating, from any thread.
void wake_context(GMainContext* context);

// Hands `fn` to the main thread (the global default main context).
void post_to_main(std::function<void()> fn);

namespace detail {
std::string describe_abnormal_end(std::exception_ptr failure);
}

// Runs `job` on the blocking pool and awaits it from the current task without holding the
// worker's context up. A job that ends abnormally (throws) is an io error carrying the
// runtime's description of the failed job.
template <class T>
Result<T> run_blocking(Runtime& runtime, std::function<T()> job) {
  struct Slot {
    std::mutex mutex;
    std::optional<T> value;
    std::exception_ptr failure;
    bool finished = false;
  };
  auto slot = std::make_shared<Slot>();
  GMainContext* context = g_main_context_ref_thread_default();
  runtime.spawn_blocking([slot, context, job = std::move(job)] {
    std::optional<T> value;
    std::exception_ptr failure;
    try {
      value.emplace(job());
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(slot->mutex);
      slot->value = std::move(value);
      slot->failure = failure;
      slot->finished = true;
    }
    wake_context(context);
    g_main_context_unref(context);
  });
  await_until([&] {
    std::lock_guard lock(slot->mutex);
    return slot->finished;
  });
  std::lock_guard lock(slot->mutex);
  if (slot->failure) return CoreError::io(detail::describe_abnormal_end(slot->failure));
  return std::move(*slot->value);
}

// Runs `task` on the runtime and blocks the calling thread until it has returned.
template <class T>
T block_on(Runtime& runtime, std::function<T()> task) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
  };
  auto slot = std::make_shared<Slot>();
  runtime.spawn([slot, task = std::move(task)] {
    T value = task();
    std::lock_guard lock(slot->mutex);
    slot->value.emplace(std::move(value));
    slot->ready.notify_all();
  });
  std::unique_lock lock(slot->mutex);
  slot->ready.wait(lock, [&] { return slot->value.has_value(); });
  return std::move(*slot->value);
}

}  // namespace halvern
