// What one poll of the processes page costs each process of the program, and the program's own
// process thread by thread, with 2000 extra sleeping processes; for one build or several
// builds started in turn in each round, so that a change of the machine's load falls on all of
// them. The page polls every 2 s: a poll's cost is the CPU over the measured time divided by
// the number of 2-second periods in it.
// Run it through run-under-x.sh (Xvfb and a private session bus):
//   poll_bench [--seconds S] [--rounds N] <service-halvern> [<another service-halvern> ...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/common/sleepers.hpp"
#include "harness.hpp"

namespace {

namespace fs = std::filesystem;

constexpr double kPollSeconds = 2;

struct Options {
  std::vector<std::string> programs;
  double seconds = 30;
  int rounds = 3;
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--seconds" || arg == "--rounds") && i + 1 < argc) {
      const double value = std::atof(argv[++i]);
      if (value <= 0) return false;
      if (arg == "--seconds") {
        options.seconds = value;
      } else {
        options.rounds = static_cast<int>(value);
      }
    } else {
      options.programs.push_back(arg);
    }
  }
  return !options.programs.empty();
}

// CPU ticks of every thread of one process, summed by the group the thread belongs to: the main
// thread, the program's own unnamed workers (they carry the process's name), and every named
// thread (WebKit's, GLib's) by its name.
std::map<std::string, unsigned long long> thread_ticks(int pid) {
  std::map<std::string, unsigned long long> ticks;
  std::error_code error;
  std::string process_name;
  {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, process_name);
  }
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string name = line.substr(open + 1, close - open - 1);
    // Fields 14 and 15 (utime, stime) are the 12th and 13th after the closing parenthesis.
    const char* rest = line.c_str() + close + 2;
    for (int field = 3; field < 14 && rest; ++field) {
      rest = std::strchr(rest, ' ');
      if (rest) ++rest;
    }
    if (!rest) continue;
    char* end = nullptr;
    const unsigned long long utime = std::strtoull(rest, &end, 10);
    const unsigned long long stime = std::strtoull(end, nullptr, 10);
    if (task.path().filename() == std::to_string(pid)) {
      name = "main thread";
    } else if (name == process_name) {
      name = "own worker threads";
    }
    ticks[name] += utime + stime;
  }
  return ticks;
}

// Milliseconds per poll, by entry, from two readings of ticks.
std::map<std::string, double> per_poll_ms(const std::map<std::string, unsigned long long>& before,
                                          const std::map<std::string, unsigned long long>& after, double seconds) {
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double polls = seconds / kPollSeconds;
  std::map<std::string, double> ms;
  for (const auto& [name, ticks] : after) {
    const auto earlier = before.find(name);
    const unsigned long long start = earlier == before.end() ? 0 : earlier->second;
    ms[name] = static_cast<double>(ticks > start ? ticks - start : 0) / hz * 1e3 / polls;
  }
  return ms;
}

std::map<std::string, unsigned long long> process_ticks(const std::map<int, bench::ProcStat>& tree, int ui_pid) {
  std::map<std::string, unsigned long long> ticks;
  for (const auto& [pid, stat] : tree) ticks[pid == ui_pid ? std::string("UI process") : stat.name] += stat.cpu_ticks;
  return ticks;
}

// One round of one build: per-poll milliseconds by process and by thread of the UI process.
struct Sample {
  std::map<std::string, double> processes;
  std::map<std::string, double> ui_threads;
};

bool measure(const bench::Program& program, bench::XScreen& screen, double seconds, Sample& sample) {
  bench::Launched launched(program, screen);
  if (launched.wait_for_first_paint() < 0) return false;
  bench::sleep_for_seconds(3);
  screen.press_ctrl_and(XK_3);
  bench::sleep_for_seconds(6);  // the page is shown and its first polls are behind it
  const int pid = launched.pid();
  const auto processes_before = process_ticks(bench::process_tree(pid), pid);
  const auto threads_before = thread_ticks(pid);
  bench::sleep_for_seconds(seconds);
  sample.processes = per_poll_ms(processes_before, process_ticks(bench::process_tree(pid), pid), seconds);
  sample.ui_threads = per_poll_ms(threads_before, thread_ticks(pid), seconds);
  return true;
}

// Medians over the rounds, one column per build, rows in name order.
void print_table(const char* title, const std::vector<std::vector<std::map<std::string, double>>>& by_build) {
  std::map<std::string, std::vector<std::vector<double>>> rows;
  for (std::size_t b = 0; b < by_build.size(); ++b) {
    for (const auto& round : by_build[b]) {
      for (const auto& [name, ms] : round) {
        auto& row = rows[name];
        row.resize(by_build.size());
        row[b].push_back(ms);
      }
    }
  }
  std::printf("\n%s, ms per poll (medians)\n", title);
  std::vector<double> totals(by_build.size(), 0);
  for (auto& [name, columns] : rows) {
    columns.resize(by_build.size());
    std::printf("  %-28s", name.c_str());
    for (std::size_t b = 0; b < columns.size(); ++b) {
      const double value = bench::median(columns[b]);
      totals[b] += value;
      std::printf(" %9.1f", value);
    }
    std::printf("\n");
  }
  std::printf("  %-28s", "sum of the medians");
  for (double value : totals) std::printf(" %9.1f", value);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: poll_bench [--seconds S] [--rounds N] <service-halvern> [<service-halvern> ...]\n");
    return 2;
  }
  bench::Session session;
  if (!session.ok() || session.directory().empty()) return 1;
  const bench::Sleepers sleepers(2000);

  std::vector<bench::Program> programs;
  for (std::size_t b = 0; b < options.programs.size(); ++b) {
    programs.push_back(
        bench::service_halvern(options.programs[b], session.directory() / ("program-" + std::to_string(b))));
  }
  std::printf("The processes page with %zu extra sleeping processes, %.0f s per measure, %d rounds; builds:\n",
              sleepers.size(), options.seconds, options.rounds);
  for (std::size_t b = 0; b < programs.size(); ++b) std::printf("  %zu: %s\n", b + 1, options.programs[b].c_str());
  std::fflush(stdout);

  std::vector<std::vector<std::map<std::string, double>>> processes(programs.size()), threads(programs.size());
  for (int round = 0; round < options.rounds; ++round) {
    for (std::size_t b = 0; b < programs.size(); ++b) {
      Sample sample;
      if (!measure(programs[b], session.screen(), options.seconds, sample)) {
        std::printf("build %zu never painted\n", b + 1);
        return 1;
      }
      // The machine's load drifts more from round to round than builds differ within one, so
      // builds are best compared round by round.
      // Read, not indexed: a process missing from this round must not enter the medians as a 0.
      const auto figure = [&sample](const char* name) {
        const auto found = sample.processes.find(name);
        return found == sample.processes.end() ? -1.0 : found->second;
      };
      std::printf("  round %d, build %zu: UI process %.1f, web process %.1f ms per poll (-1: none)\n", round + 1,
                  b + 1, figure("UI process"), figure("WebKitWebProces"));
      std::fflush(stdout);
      processes[b].push_back(std::move(sample.processes));
      threads[b].push_back(std::move(sample.ui_threads));
    }
  }
  print_table("By process", processes);
  print_table("The UI process by thread", threads);
  return 0;
}
