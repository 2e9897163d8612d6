// The whole program on a real X display: exec to the page's first paint, the resident memory of
// the program with its web processes once the services page shows, and the CPU time of all of
// them over 60 s on the processes page with ~2000 extra sleeping processes, against `htop -d 20`
// on the same table over the same 60 s. Run it through run.sh (Xvfb and a private session bus).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// --- processes --------------------------------------------------------------------------------

struct ProcStat {
  int ppid = 0;
  std::string name;
  unsigned long long cpu_ticks = 0;  // utime + stime
};

bool read_stat(int pid, ProcStat& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  out.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  if (fields.size() < 13) return false;
  out.ppid = std::stoi(fields[1]);                                        // field 4
  out.cpu_ticks = std::stoull(fields[11]) + std::stoull(fields[12]);     // fields 14, 15
  return true;
}

// The process and all its descendants.
std::map<int, ProcStat> process_tree(int root) {
  std::map<int, ProcStat> all;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    ProcStat stat;
    if (read_stat(std::stoi(name), stat)) all.emplace(std::stoi(name), stat);
  }
  std::map<int, ProcStat> tree;
  std::set<int> members{root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& [pid, stat] : all) {
      if (!members.contains(pid) && members.contains(stat.ppid)) {
        members.insert(pid);
        grew = true;
      }
    }
  }
  for (int pid : members) {
    if (all.contains(pid)) tree.emplace(pid, all.at(pid));
  }
  return tree;
}

long status_kib(int pid, const char* file, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return 0;
}

// --- the application ---------------------------------------------------------------------------

class App {
 public:
  App(const std::string& exe, const fs::path& home) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~App() {
    // The whole tree: the web processes end with their parent, but not at once.
    const auto tree = process_tree(pid_);
    for (const auto& [pid, stat] : tree) kill(pid, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
};

class XScreen {
 public:
  XScreen() : display_(XOpenDisplay(nullptr)) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // vanished windows are not there
  }
  ~XScreen() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_; }

  Window app_window() {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XClassHint hint{};
      if (!XGetClassHint(display_, children[i], &hint)) continue;
      if (hint.res_name && std::strcmp(hint.res_name, "service-halvern") == 0) {
        char* title = nullptr;
        if (XFetchName(display_, children[i], &title) && title) {
          if (std::strcmp(title, "Service Halvern") == 0) found = children[i];
          XFree(title);
        }
      }
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
  }

  // More than a plain background in the window: the page has painted.
  bool painted(Window window) {
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) {
      return false;
    }
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < attributes.height && colours.size() < 64; y += 3) {
      for (int x = 0; x < attributes.width && colours.size() < 64; x += 3) colours.insert(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return colours.size() >= 64;
  }

  void press_ctrl_and(KeySym key) {
    const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, ctrl, True, 0);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    XTestFakeKeyEvent(display_, ctrl, False, 0);
    XFlush(display_);
  }

 private:
  Display* display_;
};

// Milliseconds from exec to the first painted frame; negative when it never came.
double time_to_first_paint(const std::string& exe, const fs::path& home, XScreen& screen) {
  const auto start = Clock::now();
  App app(exe, home);
  while (ms_since(start) < 30000) {
    if (screen.painted(screen.app_window())) return ms_since(start);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

void wait_until_gone(XScreen& screen) {
  const auto start = Clock::now();
  while (screen.app_window() && ms_since(start) < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the single-instance name goes too
}

// --- the extra processes and htop ----------------------------------------------------------------

class Sleepers {
 public:
  explicit Sleepers(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        pause();
        _exit(0);
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~Sleepers() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  std::size_t size() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

// htop on a pseudo-terminal of its own, its output drained so it never blocks.
class Htop {
 public:
  Htop() {
    winsize size{50, 200, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("HOME", "/nonexistent", 1);  // no htoprc from the user
      execlp("htop", "htop", "-d", "20", static_cast<char*>(nullptr));
      _exit(127);
    }
    reader_ = std::thread([this] {
      char buffer[65536];
      while (running_ && read(master_, buffer, sizeof buffer) > 0) {
      }
    });
  }
  ~Htop() {
    running_ = false;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(master_);
    reader_.join();
  }
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int master_ = -1;
  std::atomic<bool> running_{true};
  std::thread reader_;
};

// CPU ticks per process of the tree, keyed by pid (with the name for the report).
std::map<int, ProcStat> tree_ticks(int root) { return process_tree(root); }

unsigned long long total_ticks(const std::map<int, ProcStat>& tree) {
  unsigned long long ticks = 0;
  for (const auto& [pid, stat] : tree) ticks += stat.cpu_ticks;
  return ticks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_bench <service-halvern> [seconds]\n");
    return 2;
  }
  const std::string exe = argv[1];
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  XScreen screen;
  if (!screen.ok()) {
    std::fprintf(stderr, "no X display: run through bench/startup/run.sh\n");
    return 1;
  }
  // A desktop session already runs its accessibility bus and desktop portal; the private test
  // session starts them on first use, which is not the program's start-up.
  (void)std::system("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                    "--method org.a11y.Bus.GetAddress >/dev/null 2>&1");
  (void)std::system("gdbus call --session --dest org.freedesktop.portal.Desktop --object-path "
                    "/org/freedesktop/portal/desktop --method org.freedesktop.portal.Settings.Read "
                    "org.freedesktop.appearance color-scheme >/dev/null 2>&1");
  char pattern[] = "/tmp/halvern-bench-XXXXXX";
  const fs::path home = mkdtemp(pattern);

  // 1. Exec to first paint, five runs (the first with the page's storage still empty).
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    runs.push_back(time_to_first_paint(exe, home, screen));
    wait_until_gone(screen);
  }
  std::vector<double> sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  std::printf("first paint (exec to the page painted in the window), 5 runs:");
  for (double ms : runs) std::printf(" %.0f", ms);
  std::printf(" ms\n  median %.0f ms (goal: within 1000 ms)\n", sorted[2]);

  // 2. Resident memory with the services page shown.
  App app(exe, home);
  const auto start = Clock::now();
  while (!screen.painted(screen.app_window()) && ms_since(start) < 30000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));  // the service list has loaded
  long rss = 0, pss = 0;
  std::printf("memory with the services page shown:\n");
  for (const auto& [pid, stat] : process_tree(app.pid())) {
    const long process_rss = status_kib(pid, "status", "VmRSS:");
    const long process_pss = status_kib(pid, "smaps_rollup", "Pss:");
    rss += process_rss;
    pss += process_pss;
    std::printf("  %-22s rss %7.1f MiB  pss %7.1f MiB\n", stat.name.c_str(), mib(process_rss),
                mib(process_pss));
  }
  std::printf("  total                  rss %7.1f MiB  pss %7.1f MiB\n", mib(rss), mib(pss));

  // 3. CPU over the measured time: the processes page polling, htop on the same table.
  Sleepers sleepers(2000);
  screen.press_ctrl_and(XK_3);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Htop htop;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto app_before = tree_ticks(app.pid());
  const auto htop_before = total_ticks(tree_ticks(htop.pid()));
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto app_after = tree_ticks(app.pid());
  const auto app_ticks = static_cast<double>(total_ticks(app_after) - total_ticks(app_before));
  const auto htop_ticks = static_cast<double>(total_ticks(tree_ticks(htop.pid())) - htop_before);
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("CPU over %d s with %zu extra sleeping processes, processes page open:\n", seconds, sleepers.size());
  for (const auto& [pid, stat] : app_after) {
    const auto before = app_before.contains(pid) ? app_before.at(pid).cpu_ticks : 0ULL;
    std::printf("  %-22s %.2f s\n", stat.name.c_str(), static_cast<double>(stat.cpu_ticks - before) / hz);
  }
  std::printf("  service-halvern (UI, web and network processes) %.2f s (%.1f%% of a core)\n", app_ticks / hz,
              100.0 * app_ticks / hz / seconds);
  std::printf("  htop -d 20                                      %.2f s (%.1f%% of a core)\n", htop_ticks / hz,
              100.0 * htop_ticks / hz / seconds);
  if (htop_ticks > 0) std::printf("  ratio %.2f (goal: at most 0.3)\n", app_ticks / htop_ticks);
  fs::remove_all(home);
  return 0;
}
