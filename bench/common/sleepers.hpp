#pragma once
// Extra sleeping processes for the benchmarks that watch the process table: `sleep` children
// that die with the benchmark whatever happens, and are killed explicitly on the normal path.
// They exec, so they hold no copy-on-write share of the benchmark's own memory.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace bench {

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
    ::usleep(500000);  // they have finished their exec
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

}  // namespace bench
