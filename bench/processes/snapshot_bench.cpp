// The back end's cost of one update of the processes page, with about two thousand extra
// sleeping processes, stage by stage, as CPU time of this process and as ratios to two floors
// measured in the same run: one bare read of every /proc/<pid>/stat, and `ps` listing the same
// table. The stages:
// - the snapshot alone;
// - the snapshot and its JSON text;
// - the whole command road short of the web process: the page's message read, the call
//   dispatched to its task, the snapshot on the blocking pool, the answer carried to the main
//   context, its envelope text and the string value handed to WebKit (the main thread's share
//   is shown apart);
// - the page's JSON.parse of that envelope, in JavaScriptCore.
// Usage: processes_bench [sleepers] [repetitions]
#include <dirent.h>
#include <fcntl.h>
#include <jsc/jsc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bench/common/sleepers.hpp"
#include "core/glib_ptr.hpp"
#include "core/processes/snapshot.hpp"
#include "src/app/application.hpp"
#include "src/commands/dispatch.hpp"
#include "src/shell/bridge.hpp"
#include "src/state.hpp"

extern char** environ;

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
double cpu_seconds(const rusage& usage) { return seconds(usage.ru_utime) + seconds(usage.ru_stime); }

// Every thread of this process: the road crosses three of them.
double self_cpu() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return cpu_seconds(usage);
}

double thread_cpu() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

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

// The command road as the window runs it, with the main context iterated here instead of by GTK.
class Road {
 public:
  Road() {
    app_.manage(std::make_shared<halvern::AppState>("/nonexistent/config.json",
                                                    halvern::make_monitor_handle(halvern::ProcessMonitor::create()),
                                                    std::nullopt, halvern::AppConfig{}));
  }

  struct Cost {
    double total = 0;
    double main_thread = 0;
  };

  // One list_processes call; `envelope` gets the text the page receives.
  std::optional<Cost> call(std::string& envelope) {
    Cost cost;
    bool delivered = false;
    const double start = self_cpu();
    auto parsed = halvern::parse_page_call(R"({"cmd":"list_processes","args":{}})");
    auto& page_call = std::get<halvern::PageCall>(parsed);
    auto deliver = [&](halvern::CommandAnswer answer) {
      const double main_start = thread_cpu();
      envelope = halvern::answer_envelope(answer);
      halvern::GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), envelope.c_str()));
      answer = {};  // the answer's tree goes here, as it does when the window's handler returns
      cost.main_thread = thread_cpu() - main_start;
      delivered = value != nullptr;
    };
    auto command = std::make_shared<halvern::CommandCall>(std::move(page_call.command), std::move(page_call.args),
                                                          std::move(deliver));
    if (!halvern::dispatch_command(app_, std::move(command))) return std::nullopt;
    while (!delivered) g_main_context_iteration(nullptr, TRUE);
    cost.total = self_cpu() - start;
    return cost;
  }

  // The page's side: its bridge parses the envelope text.
  double page_parse(const std::string& envelope) {
    halvern::GObjectPtr<JSCValue> text(jsc_value_new_string(context_.get(), envelope.c_str()));
    jsc_context_set_value(context_.get(), "text", text.get());
    const double start = self_cpu();
    halvern::GObjectPtr<JSCValue> parsed(
        jsc_context_evaluate(context_.get(), "JSON.parse(text).value.processes.length", -1));
    const double used = self_cpu() - start;
    if (!parsed || !jsc_value_is_number(parsed.get()) || jsc_value_to_int32(parsed.get()) <= 0) return -1;
    return used;
  }

 private:
  halvern::Application app_{halvern::AppOptions{}};
  halvern::GObjectPtr<JSCContext> context_{jsc_context_new()};
};

void print_stage(const char* stage, double cpu, double floor, double ps) {
  std::printf("  %-44s %9.3f %9.2f %9.3f\n", stage, cpu * 1e3, cpu / floor, cpu / ps);
}

}  // namespace

int main(int argc, char** argv) {
  const int extra = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 9;

  const bench::Sleepers sleepers(extra);

  auto handle = halvern::make_monitor_handle(halvern::ProcessMonitor::create());
  std::size_t listed = halvern::collect_process_snapshot(handle).processes.size();  // warm-up
  Road road;
  std::string envelope;
  if (!road.call(envelope)) return 1;  // the road's own monitor: first snapshot, threads started

  std::vector<double> floor_times, ps_times, snapshot_times, json_times, road_times, main_times, parse_times;
  for (int i = 0; i < repetitions; ++i) {
    const double ps = ps_cpu();
    if (ps < 0) return 1;  // the sleepers are still ended by their destructor
    ps_times.push_back(ps);
    floor_times.push_back(bare_stat_reads());

    double start = self_cpu();
    const halvern::ProcessSnapshot snapshot = halvern::collect_process_snapshot(handle);
    snapshot_times.push_back(self_cpu() - start);
    listed = snapshot.processes.size();

    start = self_cpu();
    const std::string text = halvern::to_json(halvern::collect_process_snapshot(handle)).dump();
    json_times.push_back(self_cpu() - start);

    const auto cost = road.call(envelope);
    if (!cost) return 1;
    road_times.push_back(cost->total);
    main_times.push_back(cost->main_thread);
    const double parse = road.page_parse(envelope);
    if (parse < 0) {
      std::fprintf(stderr, "the page could not read the envelope\n");
      return 1;
    }
    parse_times.push_back(parse);
  }

  const double floor = median(floor_times);
  const double ps = median(ps_times);
  std::printf("processes listed: %zu (extra sleepers: %zu), answer %zu bytes; medians of %d repetitions\n", listed,
              sleepers.size(), envelope.size(), repetitions);
  std::printf("  %-44s %9s %9s %9s\n", "CPU per call", "ms", "× stat", "× ps");
  print_stage("bare read of every /proc/<pid>/stat", floor, floor, ps);
  print_stage("ps", ps, floor, ps);
  print_stage("snapshot", median(snapshot_times), floor, ps);
  print_stage("snapshot + JSON text", median(json_times), floor, ps);
  print_stage("list_processes, page message to WebKit value", median(road_times), floor, ps);
  print_stage("  of which on the main thread", median(main_times), floor, ps);
  print_stage("the page's JSON.parse of the answer", median(parse_times), floor, ps);
  return 0;
}
