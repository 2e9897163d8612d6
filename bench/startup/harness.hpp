#pragma once
// What the window benchmarks share: programs started on the X display with a home of their own
// and recognised by their window, the first-paint rule, the process tree's CPU and memory read
// from /proc, and htop on a pseudo-terminal of its own.

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start);
double median(std::vector<double> values);
void sleep_for_seconds(double seconds);

// --- processes ---------------------------------------------------------------------------------

struct ProcStat {
  int ppid = 0;
  std::string name;
  unsigned long long cpu_ticks = 0;  // utime + stime, all threads
};

// The process and all its descendants, keyed by pid.
std::map<int, ProcStat> process_tree(int root);

// CPU seconds each process of `after` used since `before` (a process new in `after` counts from 0).
std::map<int, double> cpu_seconds_between(const std::map<int, ProcStat>& before, const std::map<int, ProcStat>& after);
double total(const std::map<int, double>& per_process);

// Whether WebKit composites in this tree: its threaded compositor runs in the web process.
bool composites(const std::map<int, ProcStat>& tree);

struct Memory {
  double rss_mib = 0;
  double pss_mib = 0;  // shared pages divided among the processes that map them, on the whole machine
  double uss_mib = 0;  // private pages only
};
Memory memory_of(int pid);

// Orphans of the programs come back to this process (see Session), which reaps them.
void reap_orphans();

// --- programs on the display ---------------------------------------------------------------------

struct Program {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;  // set on top of ours
  std::string window_class;                               // WM_CLASS instance name
  std::string window_title;
  std::filesystem::path home;  // HOME and the XDG directories under it
};

class XScreen {
 public:
  XScreen();
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The top-level window of that class and title, or 0.
  Window find(const Program& program);
  // The first-paint rule: more than a plain background in the window, that is at least 64
  // colours among the pixels of a 3-pixel grid.
  bool painted(Window window);
  void press_ctrl_and(KeySym key);

 private:
  Display* display_;
};

// Service Halvern itself, recognised by its main window.
Program service_halvern(const std::string& executable, const std::filesystem::path& home,
                        std::vector<std::pair<std::string, std::string>> env = {});

// The benchmark's side of the session: the display, the session's services started, orphans of
// the programs reaped here, and a temporary directory for the programs' homes, removed at the end.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool ok() const { return screen_.ok(); }
  XScreen& screen() { return screen_; }
  const std::filesystem::path& directory() const { return directory_; }

 private:
  XScreen screen_;
  std::filesystem::path directory_;
};

// A started program; its whole process tree ends with it.
class Launched {
 public:
  Launched(const Program& program, XScreen& screen);
  ~Launched();
  Launched(const Launched&) = delete;
  Launched& operator=(const Launched&) = delete;

  int pid() const { return pid_; }
  // Milliseconds from exec to the first painted frame; negative when it never came (30 s).
  double wait_for_first_paint();

 private:
  const Program& program_;
  XScreen& screen_;
  Clock::time_point started_;
  int pid_ = -1;
};

// --- htop ----------------------------------------------------------------

// `htop -d 20` on a pseudo-terminal of its own, its output drained so it never blocks.
class Htop {
 public:
  Htop();
  ~Htop();
  Htop(const Htop&) = delete;
  Htop& operator=(const Htop&) = delete;
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int terminal_ = -1;
  std::atomic<bool> running_{true};
  std::thread reader_;
};

}  // namespace bench
