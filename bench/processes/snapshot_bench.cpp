// CPU time of one process snapshot as a ratio to `ps` listing the same table, with about two
// thousand extra sleeping processes. Usage: processes_bench [sleepers] [repetitions]
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/processes/snapshot.hpp"

extern char** environ;

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
double cpu_seconds(const rusage& usage) { return seconds(usage.ru_utime) + seconds(usage.ru_stime); }

double self_cpu() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return cpu_seconds(usage);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Sleepers that die with us whatever happens, and are killed explicitly on the normal path.
class Sleepers {
 public:
  explicit Sleepers(int count) {
    const pid_t parent = ::getpid();
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
        ::execl("/bin/sleep", "sleep", "3600", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      if (pid < 0) break;
      pids_.push_back(pid);
    }
  }
  ~Sleepers() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  Sleepers(const Sleepers&) = delete;
  Sleepers& operator=(const Sleepers&) = delete;
  std::size_t size() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

// CPU time of one `ps` run (its own rusage, from wait4), output discarded. posix_spawn shares
// our memory until the exec, so our pages are not left copy-on-write to fault in the next
// measurement, as after a fork.
double ps_cpu() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"ps", "-e", "-o", "pid,ppid,comm,args,user,pcpu,rss,stat", nullptr};
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, "ps", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (failed == 0) ::wait4(pid, &status, 0, &usage);
  if (failed != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "ps failed\n");
    return -1;
  }
  return cpu_seconds(usage);
}

// The floor: one open and read of every /proc/<pid>/stat, nothing else.
double bare_stat_reads() {
  const double start = self_cpu();
  DIR* proc = ::opendir("/proc");
  char buffer[1024];
  char path[300];
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::read(fd, buffer, sizeof buffer) < 0) std::perror("read");
    ::close(fd);
  }
  ::closedir(proc);
  return self_cpu() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const int extra = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 9;

  const Sleepers sleepers(extra);
  ::usleep(500000);  // let the sleepers finish exec

  auto handle = halvern::make_monitor_handle(halvern::ProcessMonitor::create());
  std::size_t listed = halvern::collect_process_snapshot(handle).processes.size();  // warm-up

  std::vector<double> snapshot_times, json_times, ps_times, floor_times;
  for (int i = 0; i < repetitions; ++i) {
    const double ps = ps_cpu();
    if (ps < 0) return 1;  // the sleepers are still ended by their destructor
    ps_times.push_back(ps);

    double start = self_cpu();
    const halvern::ProcessSnapshot snapshot = halvern::collect_process_snapshot(handle);
    snapshot_times.push_back(self_cpu() - start);
    listed = snapshot.processes.size();

    start = self_cpu();
    const std::string text = halvern::to_json(halvern::collect_process_snapshot(handle)).dump();
    json_times.push_back(self_cpu() - start);

    floor_times.push_back(bare_stat_reads());
  }

  const double ps = median(ps_times);
  std::printf("processes listed: %zu (extra sleepers: %zu, repetitions: %d)\n", listed, sleepers.size(), repetitions);
  std::printf("ps:                       %.3f ms CPU\n", ps * 1e3);
  std::printf("snapshot:                 %.3f ms CPU  ratio %.3f\n", median(snapshot_times) * 1e3,
              median(snapshot_times) / ps);
  std::printf("snapshot + JSON text:     %.3f ms CPU  ratio %.3f\n", median(json_times) * 1e3,
              median(json_times) / ps);
  std::printf("bare read of every stat:  %.3f ms CPU  ratio %.3f\n", median(floor_times) * 1e3,
              median(floor_times) / ps);
  return 0;
}
