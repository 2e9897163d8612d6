#pragma once
// Stack runs started without the page: from the tray menu and at program start.

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/stacks/stack_host.hpp"
#include "core/stacks/stack_runner.hpp"
#include "core/unit_action.hpp"

namespace halvern {

inline constexpr std::string_view kStackFinishedEvent = "stack-finished";

// {"stack": name, "action": wire text, "failed": units not ok, in run order}.
Json stack_finished_payload(std::string_view stack_name, UnitAction action,
                            const std::vector<UnitOutcome>& outcomes);

// Runs the stack and emits "stack-finished". Ends silently when the stack is gone or there is
// no systemd client: nobody is waiting for an answer.
void run_tray_stack_action(StackHost& host, const StackPlace& stack, UnitAction action);

// Starts the listed stacks one after another, each looked up again when its turn comes.
void start_stacks_on_launch(StackHost& host, const std::vector<StackPlace>& stacks);

}  // namespace halvern
