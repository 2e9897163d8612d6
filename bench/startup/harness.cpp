/*
 * Helpers for the benchmarks: reading /proc to find a process tree with its CPU ticks and memory,
 * driving an X display to find a program's window and send key presses, launching a program under
 * a private HOME and tearing its whole tree down, and running htop on a pseudo-terminal. Session
 * marks this process as a child subreaper, so descendants orphaned after that point are reparented
 * here and reap_orphans can collect them. Launched records its start time just before the fork,
 * wait_for_first_paint measures against that clock through XScreen, and its destructor uses
 * process_tree to kill every descendant.
 */
#include "harness.hpp"

#include "tests/shell/x_display.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

extern char** environ;

namespace bench {
namespace fs = std::filesystem;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An empty list gives 0 instead of indexing, and an even count averages the middle two: {4, 1, 3,
// 2} sorts to {1, 2, 3, 4} and gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void sleep_for_seconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// --- processes ---------------------------------------------------------------------------------

namespace {

// The command name sits in parentheses and may itself hold spaces or ')', so it is taken between
// the first '(' and the last ')', and splitting starts two characters past that ')'. fields[0] is
// then stat field 3, so fields[1] is the parent pid and fields[11] and fields[12] are user and
// system ticks.
bool read_stat(int pid, ProcStat& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) return false;
  out.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  if (fields.size() < 13) return false;
  out.ppid = std::stoi(fields[1]);                                     // field 4
  out.cpu_ticks = std::stoull(fields[11]) + std::stoull(fields[12]);  // fields 14, 15
  return true;
}

// The "Key:   <n> kB" lines of a /proc/<pid> file, summed for each of `keys`.
std::vector<long> kib_fields(int pid, const char* file, const std::vector<std::string>& keys) {
  // Every line that starts with a key adds to that key's total, and atol skips the spaces and
  // stops at " kB". A file that cannot be opened leaves all totals at zero.
  std::vector<long> values(keys.size(), 0);
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (line.starts_with(keys[i])) values[i] += std::atol(line.c_str() + keys[i].size());
    }
  }
  return values;
}

}  // namespace

std::map<int, ProcStat> process_tree(int root) {
  std::map<int, ProcStat> all;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    ProcStat stat;
    // A process that exits between the directory listing and the read is skipped.
    if (read_stat(std::stoi(name), stat)) all.emplace(std::stoi(name), stat);
  }
  // Passes are repeated until one adds nothing, because the map is walked in pid order and a child
  // can have a lower pid than its parent. With root 100, child 300 and grandchild 200, the first
  // pass reaches 200 before 300 is a member and adds only 300; the second pass adds 200.
  std::set<int> members{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, stat] : all) {
      if (!members.contains(pid) && members.contains(stat.ppid)) {
        members.insert(pid);
        grew = true;
      }
    }
  }
  std::map<int, ProcStat> tree;
  for (int pid : members) {
    if (all.contains(pid)) tree.emplace(pid, all.at(pid));
  }
  return tree;
}

// A pid missing from `before` counts from zero ticks, so its whole lifetime is charged. A count
// lower than before gives 0, and ticks become seconds through _SC_CLK_TCK.
std::map<int, double> cpu_seconds_between(const std::map<int, ProcStat>& before, const std::map<int, ProcStat>& after) {
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::map<int, double> used;
  for (const auto& [pid, stat] : after) {
    const auto earlier = before.find(pid);
    const unsigned long long start = earlier == before.end() ? 0 : earlier->second.cpu_ticks;
    used[pid] = static_cast<double>(stat.cpu_ticks > start ? stat.cpu_ticks - start : 0) / hz;
  }
  return used;
}

double total(const std::map<int, double>& per_process) {
  double sum = 0;
  for (const auto& [pid, value] : per_process) sum += value;
  return sum;
}

// Missing task directories of exited processes are skipped through the error code.
bool composites(const std::map<int, ProcStat>& tree) {
  for (const auto& [pid, stat] : tree) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream in(task.path() / "comm");
      std::string name;
      // WebKit shortens long thread names to their last 15 bytes: "...ThreadedCompositor".
      if (std::getline(in, name) && name.ends_with("Compositor")) return true;
    }
  }
  return false;
}

// RSS comes from VmRSS in status; PSS and private memory (clean plus dirty) come from
// smaps_rollup. All are read in kB and divided by 1024 to give MiB.
Memory memory_of(int pid) {
  const auto mib = [](long kib) { return static_cast<double>(kib) / 1024.0; };
  const long rss = kib_fields(pid, "status", {"VmRSS:"})[0];
  const auto rollup = kib_fields(pid, "smaps_rollup", {"Pss:", "Private_Clean:", "Private_Dirty:"});
  return {mib(rss), mib(rollup[0]), mib(rollup[1] + rollup[2])};
}

// Non-blocking, so it collects every child that has already exited, including orphans reparented
// to this subreaper, and stops once none is left.
void reap_orphans() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// --- the display ---------------------------------------------------------------------------------

XScreen::XScreen() : display_(XOpenDisplay(nullptr)) {
  // The handler returns 0 so that X errors are ignored, for example a query about a window that
  // was destroyed in the meantime.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // vanished windows are not there
}

XScreen::~XScreen() {
  if (display_) XCloseDisplay(display_);
}

// Returns 0 when no top-level window matches the class and title; painted treats 0 as not painted.
Window XScreen::find(const Program& program) {
  return halvern::testing::find_top_level(display_, program.window_class, program.window_title).value_or(0);
}

bool XScreen::painted(Window window) { return window && halvern::testing::shows_painted_page(display_, window); }

// The events go Ctrl down, key down, key up, Ctrl up, and XFlush sends them at once.
void XScreen::press_ctrl_and(KeySym key) {
  const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(display_, key);
  XTestFakeKeyEvent(display_, ctrl, True, 0);
  XTestFakeKeyEvent(display_, code, True, 0);
  XTestFakeKeyEvent(display_, code, False, 0);
  XTestFakeKeyEvent(display_, ctrl, False, 0);
  XFlush(display_);
}

// --- programs and the session -----------------------------------------------------------------------------

Program service_halvern(const std::string& executable, const fs::path& home,
                        std::vector<std::pair<std::string, std::string>> env) {
  return {{executable}, std::move(env), "service-halvern", "Service Halvern", home};
}

Session::Session() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Without a display the constructor returns before creating the directory, which leaves
  // directory() empty for callers to test.
  if (!screen_.ok()) {
    std::fprintf(stderr, "no X display: run the benchmark through its run.sh\n");
    return;
  }
  // A desktop session already runs its accessibility bus and desktop portal; the private session
  // of the benchmark starts them on first use, which is not the programs' start-up.
  (void)std::system("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                    "--method org.a11y.Bus.GetAddress >/dev/null 2>&1");
  (void)std::system("gdbus call --session --dest org.freedesktop.portal.Desktop --object-path "
                    "/org/freedesktop/portal/desktop --method org.freedesktop.portal.Settings.Read "
                    "org.freedesktop.appearance color-scheme >/dev/null 2>&1");
  // mkdtemp fills in the X's of the pattern in place; on failure directory_ stays empty.
  char pattern[] = "/tmp/halvern-bench-XXXXXX";
  if (const char* made = ::mkdtemp(pattern)) directory_ = made;
}

Session::~Session() {
  std::error_code error;
  if (!directory_.empty()) fs::remove_all(directory_, error);
}

Launched::Launched(const Program& program, XScreen& screen) : program_(program), screen_(screen) {
  // Everything the child needs is built before the fork: only exec-safe calls after it.
  std::map<std::string, std::string> variables;
  // The environment goes through a map so that the HOME and XDG values, and then program.env,
  // replace entries with the same name.
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  variables["HOME"] = program.home.string();
  variables["XDG_CONFIG_HOME"] = (program.home / ".config").string();
  variables["XDG_DATA_HOME"] = (program.home / ".local/share").string();
  variables["XDG_CACHE_HOME"] = (program.home / ".cache").string();
  for (const auto& [name, value] : program.env) variables[name] = value;
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : variables) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  // envp and argv point into env_texts and args, which live until the constructor returns; the
  // child calls execve before that.
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = program.argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // O_CLOEXEC keeps this descriptor out of the launched program, while the dup2 copies on stdout
  // and stderr stay open across the exec.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

  // The clock is started before the fork, so the time to first paint includes the fork and the
  // exec.
  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(null);
}

Launched::~Launched() {
  // The whole tree: the web processes end with their parent, but not at once.
  for (const auto& [pid, stat] : process_tree(pid_)) ::kill(pid, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  // Waits up to 10 s for the window to leave the display before the next launch.
  const auto start = Clock::now();
  while (screen_.find(program_) && ms_since(start) < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // names on the session bus go too
  reap_orphans();
}

// Polls every 2 ms for at most 30 s and returns the milliseconds since started_, or -1 if no
// painted window appeared.
double Launched::wait_for_first_paint() {
  while (ms_since(started_) < 30000) {
    if (screen_.painted(screen_.find(program_))) return ms_since(started_);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// --- htop ----------------------------------------------------------------

Htop::Htop() {
  // The terminal is 50 rows by 200 columns.
  winsize size{50, 200, 0, 0};
  pid_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("HOME", "/nonexistent", 1);  // no htoprc from the user
    ::execlp("htop", "htop", "-d", "20", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Drains the terminal so that htop never blocks on a full pty. The loop ends when running_ is
  // cleared or a read returns 0 or an error.
  reader_ = std::thread([this] {
    char buffer[65536];
    while (running_ && ::read(terminal_, buffer, sizeof buffer) > 0) {
    }
  });
}

// running_ is cleared before the kill; killing htop makes the blocked read return, so the loop
// sees running_ as false and join can finish.
Htop::~Htop() {
  running_ = false;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  ::close(terminal_);
  reader_.join();
}

}  // namespace bench
