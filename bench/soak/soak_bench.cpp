// Leaks over a long watch: the program shows its processes page, polling a table with 2000 extra
// sleeping processes, and the resident memory (RSS and PSS) of each of its processes is sampled
// every minute. The end is compared with the first minute; the goal is within 5% for every
// process. Run it through run.sh (Xvfb and a private session bus).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/common/sleepers.hpp"
#include "harness.hpp"

namespace {

// Compared with the absolute relative change of RSS only; the PSS change is printed but never
// judged.
constexpr double kGoal = 0.05;  // the end within 5% of the first minute

// One process from the tree at minute 1. The columns are fixed then, so a process that starts
// later gets no column and is only listed at the end.
struct Column {
  int pid;
  std::string name;
};

// One minute's figures, by pid; a process missing from it had ended.
using Sample = std::map<int, bench::Memory>;

// The tree is read again at every call, so a process that has ended is simply absent from that
// minute's map.
Sample sample(int root) {
  Sample figures;
  for (const auto& [pid, stat] : bench::process_tree(root)) figures[pid] = bench::memory_of(pid);
  return figures;
}

void print_header(const std::vector<Column>& columns) {
  std::printf("%-8s", "minute");
  for (const auto& column : columns) {
    const std::string title = column.name + " " + std::to_string(column.pid);
    std::printf("  %-21s", title.c_str());
  }
  std::printf("\n%-8s", "");
  for (std::size_t i = 0; i < columns.size(); ++i) std::printf("  %10s %10s", "RSS MiB", "PSS MiB");
  std::printf("\n");
}

void print_sample(int minute, const std::vector<Column>& columns, const Sample& figures) {
  std::printf("%-8d", minute);
  for (const auto& column : columns) {
    const auto found = figures.find(column.pid);
    if (found == figures.end()) {
      std::printf("  %21s", "ended");
    } else {
      std::printf("  %10.1f %10.1f", found->second.rss_mib, found->second.pss_mib);
    }
  }
  std::printf("\n");
  // Flushed every minute so that progress shows when the output goes to a file.
  std::fflush(stdout);
}

// For example, 100 MiB then 104 MiB gives 0.04, which is within kGoal. A first value of zero gives
// NaN, which fails the fabs(...) <= kGoal test.
double change(double first, double last) { return first > 0 ? (last - first) / first : NAN; }

// The change from the first minute to the last per process, and whether each met the goal.
bool print_summary(const std::vector<Column>& columns, const Sample& first, const Sample& last) {
  std::printf("%-8s", "change");
  for (const auto& column : columns) {
    const auto before = first.find(column.pid);
    const auto after = last.find(column.pid);
    if (before == first.end() || after == last.end()) {
      std::printf("  %21s", "ended");
    } else {
      std::printf("  %+9.1f%% %+9.1f%%", 100 * change(before->second.rss_mib, after->second.rss_mib),
                  100 * change(before->second.pss_mib, after->second.pss_mib));
    }
  }
  // met is the AND over all columns, so a process missing from the first or last sample fails the
  // goal.
  std::printf("\n%-8s", "goal");
  bool met = true;
  for (const auto& column : columns) {
    const auto before = first.find(column.pid);
    const auto after = last.find(column.pid);
    const bool within = before != first.end() && after != last.end() &&
                        std::fabs(change(before->second.rss_mib, after->second.rss_mib)) <= kGoal;
    met = met && within;
    std::printf("  %21s", within ? "RSS within 5%" : "RSS NOT within 5%");
  }
  std::printf("\n");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: soak_bench <service-halvern> [minutes]\n");
    return 2;
  }
  // atoi gives 0 for text that is not a number, and that is rejected below. The minimum is two
  // because minute 1 is the baseline the last minute is compared with.
  const int minutes = argc > 2 ? std::atoi(argv[2]) : 30;
  if (minutes < 2) {
    std::fprintf(stderr, "soak_bench: at least 2 minutes\n");
    return 2;
  }
  bench::Session session;
  if (!session.ok() || session.directory().empty()) return 1;
  bench::XScreen& screen = session.screen();
  // The sleepers are children of this benchmark, not of the program, so they fill the process
  // table without showing up in its tree.
  const bench::Sleepers sleepers(2000);
  bench::Launched launched(bench::service_halvern(argv[1], session.directory()), screen);
  if (launched.wait_for_first_paint() < 0) {
    std::fprintf(stderr, "the program never painted\n");
    return 1;
  }
  bench::sleep_for_seconds(3);
  screen.press_ctrl_and(XK_3);
  // Samples are taken at start + n minutes, so time spent sampling does not push later samples
  // back.
  const auto start = bench::Clock::now();
  // Tick counts at the start, compared with the final tree to give CPU seconds per process.
  const auto cpu_before = bench::process_tree(launched.pid());
  std::printf("%d minutes on the processes page with %zu extra sleeping processes\n", minutes, sleepers.size());

  std::vector<Sample> samples;
  std::vector<Column> columns;
  for (int minute = 1; minute <= minutes; ++minute) {
    std::this_thread::sleep_until(start + std::chrono::minutes(minute));
    samples.push_back(sample(launched.pid()));
    // Columns and the header come from minute 1; the tree is read a second time here, apart from
    // the sample.
    if (minute == 1) {
      const auto tree = bench::process_tree(launched.pid());
      for (const auto& [pid, stat] : tree) columns.push_back({pid, stat.name});
      std::printf("WebKit %s\n", bench::composites(tree) ? "composites" : "does not composite");
      print_header(columns);
    }
    print_sample(minute, columns, samples.back());
  }
  const bool met = print_summary(columns, samples.front(), samples.back());

  const auto after = bench::process_tree(launched.pid());
  for (const auto& [pid, stat] : after) {
    const bool known = std::any_of(columns.begin(), columns.end(), [pid](const Column& c) { return c.pid == pid; });
    if (!known) std::printf("a process started after the first minute: %s %d\n", stat.name.c_str(), pid);
  }
  // A pid missing from cpu_before is charged from zero, and columns whose pid has gone are left
  // out.
  const auto cpu = bench::cpu_seconds_between(cpu_before, after);
  std::printf("CPU over the soak, s:");
  for (const auto& column : columns) {
    const auto found = cpu.find(column.pid);
    if (found != cpu.end()) std::printf("  %s %.1f", column.name.c_str(), found->second);
  }
  std::printf("\nresident memory after %d minutes within 5%% of the first minute for every process: %s\n", minutes,
              met ? "yes" : "no");
  // Exits with 0 whether or not the goal was met; the verdict is only in the output.
  return 0;
}
