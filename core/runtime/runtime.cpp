/*
 * Runs work on two pools of detached threads: each task job gets a fresh GLib main context pushed
 * as the thread's default, while blocking jobs run without one. A task waits with await_until,
 * which iterates that context until a condition holds, so GLib callbacks the task starts are
 * dispatched on its own thread. post_to_main hands a function to the global default context.
 * Destroying the Runtime only flags both pools to stop.
 */
#include "core/runtime/runtime.hpp"

#include <chrono>
#include <deque>
#include <stdexcept>
#include <thread>

namespace halvern {

// Threads that take jobs from one queue; a new thread is started whenever no idle one is
// waiting, and an idle thread ends after a while without work.
class ThreadPool : public std::enable_shared_from_this<ThreadPool> {
 public:
  explicit ThreadPool(bool with_context) : with_context_(with_context) {}

  void submit(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    // One wakeup is enough while the idle threads cover every queued job; with 1 idle and 2
    // queued, a new thread is started instead.
    if (idle_ >= jobs_.size()) {
      wake_.notify_one();
      return;
    }
    lock.unlock();
    // Each worker holds the pool through shared_from_this, so the pool outlives the Runtime while
    // any worker still runs.
    std::thread([self = shared_from_this()] { self->work(); }).detach();
  }

  void shut_down() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }

 private:
  static constexpr auto kIdleLimit = std::chrono::seconds(30);

  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      const bool woke = wake_.wait_for(lock, kIdleLimit, [&] { return !jobs_.empty() || stopping_; });
      --idle_;
      // A worker ends after 30 s without work, or when stopping with an empty queue; a stopping
      // pool still runs the jobs already queued.
      if (!woke || jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // The lock is released for the job so that submit and the other workers are not held up.
      lock.unlock();
      run(job);
      lock.lock();
    }
  }

  void run(const std::function<void()>& job) const {
    if (!with_context_) {
      job();
      return;
    }
    TaskScope scope;
    job();
    // Let callbacks of calls the task abandoned (and cancelled) run before the context goes.
    while (g_main_context_iteration(scope.context(), FALSE)) {
    }
  }

  const bool with_context_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

Runtime::Runtime()
    : tasks_(std::make_shared<ThreadPool>(true)), blocking_(std::make_shared<ThreadPool>(false)) {}

Runtime::~Runtime() {
  tasks_->shut_down();
  blocking_->shut_down();
}

void Runtime::spawn(std::function<void()> task) { tasks_->submit(std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> job) { blocking_->submit(std::move(job)); }

TaskScope::TaskScope() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }

TaskScope::~TaskScope() {
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

namespace {

GMainContext* current_context() {
  GMainContext* context = g_main_context_get_thread_default();
  return context != nullptr ? context : g_main_context_default();
}

gboolean remove_source(gpointer) { return G_SOURCE_REMOVE; }

}  // namespace

void await_until(const std::function<bool()>& done) {
  GMainContext* context = current_context();
  while (!done()) g_main_context_iteration(context, TRUE);
}

bool await_until(const std::function<bool()>& done, std::int64_t deadline_us) {
  // A timeout source wakes the blocking iteration at the deadline; once it fires it removes itself
  // and is replaced on the next turn.
  GMainContext* context = current_context();
  GSource* timer = nullptr;
  bool finished = false;
  while (true) {
    if (done()) {
      finished = true;
      break;
    }
    const std::int64_t now = g_get_monotonic_time();
    if (now >= deadline_us) {
      // At the deadline, pending events are dispatched without blocking and done is checked one
      // last time.
      while (g_main_context_iteration(context, FALSE)) {
      }
      finished = done();
      break;
    }
    if (timer != nullptr && g_source_is_destroyed(timer)) {
      g_source_unref(timer);
      timer = nullptr;
    }
    if (timer == nullptr) {
      // The wait is rounded up to whole milliseconds: 1500 µs left gives 2 ms, and a
      // sub-millisecond remainder gives 1 ms, never 0.
      const auto wait_ms = static_cast<guint>((deadline_us - now + 999) / 1000);
      timer = g_timeout_source_new(wait_ms);
      g_source_set_callback(timer, remove_source, nullptr, nullptr);
      g_source_attach(timer, context);
    }
    g_main_context_iteration(context, TRUE);
  }
  if (timer != nullptr) {
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  return finished;
}

void wake_context(GMainContext* context) { g_main_context_wakeup(context); }

void post_to_main(std::function<void()> fn) {
  // The box is freed by the destroy notify once the callback has run.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

namespace detail {

std::string describe_abnormal_end(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return std::string("blocking job failed: ") + error.what();
  } catch (...) {
    return "blocking job failed";
  }
}

}  // namespace detail
}  // namespace halvern
