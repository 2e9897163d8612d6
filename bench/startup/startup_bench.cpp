// The whole program on a real X display against its floor, a bare WebKitGTK program (one window,
// one web view, a small static page) started and measured the same way in the same run:
// - exec to first paint, the summed memory of every process of each (UI, web and network
//   processes) once the page shows, and their CPU over the same idle time (the program on its
//   services page), as medians over interleaved runs, in both of WebKit's rendering modes;
// - the CPU of the whole program over 60 s on the processes page with 2000 extra sleeping
//   processes, against `htop -d 20` on the same table over the same time.
// Run it through run.sh (Xvfb and a private session bus).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/common/sleepers.hpp"
#include "harness.hpp"

namespace {

using bench::median;

// WebKit's own switches, given to both programs so that they render the same way whatever the
// program would choose for this machine by itself.
struct Mode {
  const char* name;
  const char* variable;
};
constexpr Mode kModes[] = {
    {"composited", "WEBKIT_FORCE_COMPOSITING_MODE"},
    {"not composited", "WEBKIT_DISABLE_COMPOSITING_MODE"},
};

struct Options {
  std::string program;
  std::string bare_page;
  int runs = 5;
  double cpu_seconds = 60;
  double idle_seconds = 20;
};

void usage() {
  std::fprintf(stderr,
               "usage: startup_bench <service-halvern> <bare_page> [--runs N] [--seconds S] [--idle-seconds S]\n");
}

bool parse_options(int argc, char** argv, Options& options) {
  if (argc < 3) return false;
  options.program = argv[1];
  options.bare_page = argv[2];
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const double value = std::atof(argv[i + 1]);
    if (value <= 0) return false;
    if (name == "--runs") {
      options.runs = static_cast<int>(value);
    } else if (name == "--seconds") {
      options.cpu_seconds = value;
    } else if (name == "--idle-seconds") {
      options.idle_seconds = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// One start of one program: what the page costs once it shows.
struct Launch {
  bool painted = false;
  bool composited = false;
  double first_paint_ms = 0;
  double rss_mib = 0;
  double pss_mib = 0;
  double uss_mib = 0;
  double idle_cpu_s = 0;
  std::map<std::string, double> pss_by_name;  // processes of the same name summed
};

Launch measure_launch(const bench::Program& program, bench::XScreen& screen, double idle_seconds) {
  Launch launch;
  bench::Launched launched(program, screen);
  launch.first_paint_ms = launched.wait_for_first_paint();
  if (launch.first_paint_ms < 0) return launch;
  launch.painted = true;
  bench::sleep_for_seconds(5);  // the page has loaded what it shows first (the service list)
  const auto tree = bench::process_tree(launched.pid());
  launch.composited = bench::composites(tree);
  for (const auto& [pid, stat] : tree) {
    const bench::Memory memory = bench::memory_of(pid);
    launch.rss_mib += memory.rss_mib;
    launch.pss_mib += memory.pss_mib;
    launch.uss_mib += memory.uss_mib;
    launch.pss_by_name[stat.name] += memory.pss_mib;
  }
  // Clock ticks of whole processes: the threads that end meanwhile count too.
  const auto before = bench::process_tree(launched.pid());
  bench::sleep_for_seconds(idle_seconds);
  launch.idle_cpu_s = bench::total(bench::cpu_seconds_between(before, bench::process_tree(launched.pid())));
  return launch;
}

std::string by_name(const std::vector<Launch>& launches) {
  std::map<std::string, std::vector<double>> values;
  for (const auto& launch : launches) {
    for (const auto& [name, pss] : launch.pss_by_name) values[name].push_back(pss);
  }
  std::string text;
  for (const auto& [name, list] : values) {
    char item[96];
    std::snprintf(item, sizeof item, "%s%s %.1f", text.empty() ? "" : ", ", name.c_str(), median(list));
    text += item;
  }
  return text;
}

using Figure = double (*)(const Launch&);

// One figure: the medians of both over the runs that painted, their ratio, and the median of the
// ratios of the runs taken side by side (less moved by a change of the machine's load).
void print_row(const char* name, const std::vector<Launch>& program, const std::vector<Launch>& bare, Figure figure,
               int decimals, const char* goal) {
  std::vector<double> program_values, bare_values, paired;
  for (std::size_t i = 0; i < program.size() && i < bare.size(); ++i) {
    if (program[i].painted) program_values.push_back(figure(program[i]));
    if (bare[i].painted) bare_values.push_back(figure(bare[i]));
    if (program[i].painted && bare[i].painted && figure(bare[i]) > 0) {
      paired.push_back(figure(program[i]) / figure(bare[i]));
    }
  }
  const double program_median = median(program_values);
  const double bare_median = median(bare_values);
  std::printf("  %-24s %10.*f %10.*f", name, decimals, program_median, decimals, bare_median);
  if (bare_median > 0) {
    std::printf(" %7.2f", program_median / bare_median);
  } else {
    std::printf(" %7s", "-");
  }
  if (!paired.empty()) {
    std::printf(" %7.2f", median(paired));
  } else {
    std::printf(" %7s", "-");
  }
  std::printf("   %s\n", goal);
}

void print_mode(const Mode& mode, const Options& options, const std::vector<Launch>& program,
                const std::vector<Launch>& bare) {
  std::printf("\n%s (%s=1 for both)\n", mode.name, mode.variable);
  std::printf("  %-24s %10s %10s %7s %7s   %s\n", "medians", "program", "bare page", "ratio", "paired", "goal");
  print_row("first paint, ms", program, bare, [](const Launch& l) { return l.first_paint_ms; }, 0, "at most 1.15");
  print_row("PSS, MiB", program, bare, [](const Launch& l) { return l.pss_mib; }, 1, "at most 1.15");
  print_row("RSS, MiB", program, bare, [](const Launch& l) { return l.rss_mib; }, 1, "");
  print_row("USS (private), MiB", program, bare, [](const Launch& l) { return l.uss_mib; }, 1, "");
  char idle[48];
  std::snprintf(idle, sizeof idle, "idle CPU over %.0f s, s", options.idle_seconds);
  print_row(idle, program, bare, [](const Launch& l) { return l.idle_cpu_s; }, 2, "");
  std::printf("  first paint of each run, ms (program / bare page):");
  for (std::size_t i = 0; i < program.size() && i < bare.size(); ++i) {
    std::printf(" %.0f/%.0f", program[i].first_paint_ms, bare[i].first_paint_ms);
  }
  const auto composited = [](const std::vector<Launch>& launches) {
    return std::count_if(launches.begin(), launches.end(), [](const Launch& l) { return l.composited; });
  };
  std::printf("\n  runs where WebKit composited: program %td of %zu, bare page %td of %zu", composited(program),
              program.size(), composited(bare), bare.size());
  std::printf("\n  PSS by process, MiB: program: %s\n                       bare page: %s\n", by_name(program).c_str(),
              by_name(bare).c_str());
}

// The program on its processes page and htop on the same table, over the same seconds.
void compare_with_htop(const bench::Program& program, bench::XScreen& screen, const Options& options,
                       const Mode& mode) {
  bench::Launched launched(program, screen);
  if (launched.wait_for_first_paint() < 0) {
    std::printf("  %-16s the program never painted\n", mode.name);
    return;
  }
  bench::sleep_for_seconds(3);
  screen.press_ctrl_and(XK_3);
  bench::sleep_for_seconds(3);
  const bench::Htop htop;
  bench::sleep_for_seconds(1);
  const auto program_before = bench::process_tree(launched.pid());
  const auto htop_before = bench::process_tree(htop.pid());
  bench::sleep_for_seconds(options.cpu_seconds);
  const auto program_used = bench::cpu_seconds_between(program_before, bench::process_tree(launched.pid()));
  const double htop_used = bench::total(bench::cpu_seconds_between(htop_before, bench::process_tree(htop.pid())));
  const auto after = bench::process_tree(launched.pid());

  const double used = bench::total(program_used);
  std::printf("  %-16s %8.2f %8.2f", mode.name, used, htop_used);
  if (htop_used > 0) {
    std::printf(" %7.2f", used / htop_used);
  } else {
    std::printf(" %7s", "-");
  }
  std::printf("   at most 0.5  (");
  const char* separator = "";
  for (const auto& [pid, seconds] : program_used) {
    const auto found = after.find(pid);
    std::printf("%s%s %.2f", separator, found == after.end() ? "?" : found->second.name.c_str(), seconds);
    separator = ", ";
  }
  std::printf("; WebKit %s)\n", bench::composites(after) ? "composited" : "did not composite");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    usage();
    return 2;
  }
  bench::Session session;
  if (!session.ok() || session.directory().empty()) return 1;
  bench::XScreen& screen = session.screen();

  std::vector<bench::Program> programs, bare_pages;
  for (const Mode& mode : kModes) {
    const std::vector<std::pair<std::string, std::string>> env = {{mode.variable, "1"}};
    programs.push_back(bench::service_halvern(options.program, session.directory() / "program", env));
    bare_pages.push_back(
        {{options.bare_page}, env, "bare_page", "Bare WebKit page", session.directory() / "bare"});
  }

  std::printf("Service Halvern against a bare WebKitGTK page, %d interleaved runs each per rendering mode\n",
              options.runs);
  std::printf("load average at the start: %s (%ld CPUs)\n", load_average().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
  std::fflush(stdout);

  // Interleaved: each run starts the program and the bare page in each mode in turn, so that a
  // change of the machine's load falls on both.
  std::vector<std::vector<Launch>> program_launches(std::size(kModes)), bare_launches(std::size(kModes));
  for (int run = 0; run < options.runs; ++run) {
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
      program_launches[m].push_back(measure_launch(programs[m], screen, options.idle_seconds));
      bare_launches[m].push_back(measure_launch(bare_pages[m], screen, options.idle_seconds));
    }
  }
  for (std::size_t m = 0; m < std::size(kModes); ++m) {
    print_mode(kModes[m], options, program_launches[m], bare_launches[m]);
  }
  std::fflush(stdout);

  const bench::Sleepers sleepers(2000);
  std::printf("\nCPU over %.0f s with %zu extra sleeping processes: the whole program on its processes page\n"
              "against htop -d 20 showing the same table, CPU seconds\n",
              options.cpu_seconds, sleepers.size());
  std::printf("  %-16s %8s %8s %7s   %s\n", "mode", "program", "htop", "ratio", "goal  (by process)");
  std::fflush(stdout);
  for (std::size_t m = 0; m < std::size(kModes); ++m) {
    compare_with_htop(programs[m], screen, options, kModes[m]);
    std::fflush(stdout);
  }
  std::printf("load average at the end: %s\n", load_average().c_str());
  return 0;
}
