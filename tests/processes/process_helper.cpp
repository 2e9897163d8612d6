// A child for the process tests:
//   process_helper threads <n> spin|sleep   a process with n extra threads, until killed
//   process_helper kill <pid> <force 0|1>   kill_process from a runtime-like task; prints the
//                                           answer ("null" or the error object) on stdout
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "core/processes/kill.hpp"
#include "core/runtime/runtime.hpp"

namespace {

int run_threads(int count, bool spin) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        if (!spin) ::pause();
      }
    });
  }
  ::pause();
  return 0;
}

int run_kill(std::uint32_t pid, bool force) {
  halvern::TaskScope scope;
  const halvern::Status status = halvern::kill_process(pid, force);
  const std::string answer = status.ok() ? "null" : halvern::error_to_json(status.error()).dump();
  std::printf("%s\n", answer.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "threads") return run_threads(std::stoi(args[1]), args[2] == "spin");
  if (args.size() == 3 && args[0] == "kill") {
    return run_kill(static_cast<std::uint32_t>(std::stoul(args[1])), args[2] == "1");
  }
  std::fprintf(stderr, "usage: process_helper threads <n> spin|sleep | kill <pid> <0|1>\n");
  return 2;
}
