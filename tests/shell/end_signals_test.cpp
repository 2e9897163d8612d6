// The end signals in one process: which ones are answered after what the process inherited,
// the watch that hands the first one caught to the main loop and gives the dispositions back,
// and ending by a signal even where it is caught or blocked.
#include <gtest/gtest.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "src/app/end_signals.hpp"

namespace halvern {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Sets the end signals' dispositions for one test and puts the previous ones back.
class Dispositions {
 public:
  explicit Dispositions(const std::vector<int>& ignored) {
    for (const int signal : kEndSignals) {
      struct sigaction action {};
      action.sa_handler = SIG_DFL;
      for (const int i : ignored) {
        if (i == signal) action.sa_handler = SIG_IGN;
      }
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, &before_[index(signal)]);
    }
  }
  ~Dispositions() {
    for (const int signal : kEndSignals) sigaction(signal, &before_[index(signal)], nullptr);
  }
  Dispositions(const Dispositions&) = delete;
  Dispositions& operator=(const Dispositions&) = delete;

 private:
  static std::size_t index(int signal) { return signal == SIGTERM ? 0 : signal == SIGINT ? 1 : 2; }
  struct sigaction before_[3] {};
};

void (*handler_of(int signal))(int) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

TEST(EndSignals, ThoseInheritedIgnoredAreLeftOut) {
  struct Case {
    std::vector<int> ignored;
    std::vector<int> answered;
  };
  const Case cases[] = {
      {{}, {SIGTERM, SIGINT, SIGHUP}},
      {{SIGHUP}, {SIGTERM, SIGINT}},        // nohup
      {{SIGINT}, {SIGTERM, SIGHUP}},        // a background job of a script
      {{SIGHUP, SIGINT, SIGTERM}, {}},
  };
  for (const Case& c : cases) {
    const Dispositions inherited(c.ignored);
    EXPECT_EQ(answerable_end_signals(), c.answered) << c.ignored.size();
  }
}

TEST(EndSignals, TheWatchHandsTheFirstSignalToTheLoopAndGivesTheDispositionsBack) {
  const Dispositions inherited({SIGINT});
  std::vector<int> seen;
  {
    const EndSignalWatch watch({SIGTERM, SIGHUP}, [&](int signal) { seen.push_back(signal); });
    EXPECT_NE(handler_of(SIGTERM), SIG_DFL);
    EXPECT_EQ(handler_of(SIGINT), SIG_IGN);  // not asked for: left alone
    raise(SIGHUP);
    raise(SIGTERM);
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (seen.empty() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    // Both came before the loop looked: the first one decides.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(seen, std::vector<int>{SIGHUP});
  }
  EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
  EXPECT_EQ(handler_of(SIGHUP), SIG_DFL);
  EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
}

// A child that has the signal caught and blocked, as it may be while the program ends.
TEST(EndSignals, EndingBySignalEndsByItEvenWhereCaughtOrBlocked) {
  for (const int signal : kEndSignals) {
    const pid_t child = fork();
    if (child == 0) {
      struct sigaction caught {};
      caught.sa_handler = [](int) {};
      sigemptyset(&caught.sa_mask);
      sigaction(signal, &caught, nullptr);
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, signal);
      pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
      end_by_signal(signal);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << signal << " exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
  }
}

}  // namespace
}  // namespace halvern
