#pragma once
// The action applied to one service unit or to all units of a stack.

#include <cstdint>
#include <string_view>

namespace halvern {

enum class UnitAction : std::uint8_t { Start, Stop, Restart };

// "start", "stop" or "restart": the wire text, also the "action" of "stack-finished".
constexpr std::string_view unit_action_text(UnitAction action) {
  switch (action) {
    case UnitAction::Start: return "start";
    case UnitAction::Stop: return "stop";
    case UnitAction::Restart: return "restart";
  }
  return "start";
}

}  // namespace halvern
