/*
 * Builds the "stack-finished" payload and runs stacks with no caller to answer.
 * run_tray_stack_action copies the stack from the host, runs its units through run_stack_units and
 * emits the event. start_stacks_on_launch does this with Start for each place in turn.
 */
#include "core/stacks/tray_actions.hpp"

namespace halvern {

Json stack_finished_payload(std::string_view stack_name, UnitAction action,
                            const std::vector<UnitOutcome>& outcomes) {
  Json failed = Json::array();
  for (const auto& outcome : outcomes) {
    // Failed units keep their run order; a fully successful run gives an empty array.
    if (!outcome.ok()) failed.push_back(outcome.unit);
  }
  Json payload = Json::object();
  payload["stack"] = std::string(stack_name);
  payload["action"] = std::string(unit_action_text(action));
  payload["failed"] = std::move(failed);
  return payload;
}

void run_tray_stack_action(StackHost& host, const StackPlace& place, UnitAction action) {
  std::optional<Stack> stack = host.find_stack(place);
  if (!stack) return;
  const auto& client = host.systemd_client();
  if (!client) return;
  const auto outcomes = run_stack_units(*client, stack->units, action);
  host.emit_event(kStackFinishedEvent, stack_finished_payload(stack->name, action, outcomes));
}

void start_stacks_on_launch(StackHost& host, const std::vector<StackPlace>& stacks) {
  for (const auto& place : stacks) run_tray_stack_action(host, place, UnitAction::Start);
}

}  // namespace halvern
