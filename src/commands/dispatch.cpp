/*
 * Maps command names to their bodies through a fixed table and decides where each body runs. A
 * linear scan finds the entry. In-place entries run on the calling thread with the call borrowed,
 * while task entries move the shared call into a runtime task that keeps it alive until the body
 * answers.
 */
#include "src/commands/dispatch.hpp"

#include <array>
#include <string_view>

#include "src/commands/commands.hpp"

namespace halvern {
namespace {

enum class Runs { InPlace, Task };

struct CommandEntry {
  std::string_view name;
  Runs runs;
  void (*body)(Application&, CommandCall&);
};

// The size 10 is the row count; adding a row means raising it, since more rows than the size do
// not compile.
constexpr std::array<CommandEntry, 10> kCommands = {{
    {"list_services", Runs::Task, commands::list_services},
    {"service_action", Runs::Task, commands::service_action},
    {"set_service_enabled", Runs::Task, commands::set_service_enabled},
    {"service_details", Runs::Task, commands::service_details},
    {"service_logs", Runs::Task, commands::service_logs},
    {"list_processes", Runs::Task, commands::list_processes},
    {"kill_process", Runs::Task, commands::kill_process},
    {"run_stack", Runs::Task, commands::run_stack},
    {"get_config", Runs::InPlace, commands::get_config},
    {"save_config", Runs::InPlace, commands::save_config},
}};

}  // namespace

bool dispatch_command(Application& app, std::shared_ptr<CommandCall> call) {
  // string_view equality compares the lengths first: no allocation, no hashing.
  for (const auto& entry : kCommands) {
    if (entry.name != call->command()) continue;
    if (entry.runs == Runs::InPlace) {
      entry.body(app, *call);
    } else {
      // `app` is captured by reference, so the `Application` must outlive spawned tasks; the body
      // pointer is copied out of the entry.
      app.runtime().spawn([&app, call = std::move(call), body = entry.body] { body(app, *call); });
    }
    return true;
  }
  return false;
}

}  // namespace halvern
