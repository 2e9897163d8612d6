#pragma once
// The command hook: every call the page makes by name, after the shell's permission check.

#include <memory>

#include "src/app/application.hpp"
#include "src/shell/command_call.hpp"

namespace halvern {

// Matches the call against the ten commands. get_config and save_config run in place on the
// main thread; the others move into a task on the runtime and answer from there. False for a
// name that is none of the ten (the shell answers "Command {} not found").
bool dispatch_command(Application& app, std::shared_ptr<CommandCall> call);

}  // namespace halvern
