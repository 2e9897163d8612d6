#pragma once
// The page's side of the command channel and the wire texts that cross it. The page calls
// window.__HALVERN__.invoke(cmd, args), which posts {"cmd","args"} as a JSON text to the script
// message handler "halvern" and gets back {"ok":true,"value":...} or {"ok":false,"error":...}.
// Events reach listen(event, handler) through a call the shell evaluates in the page.

#include <string>
#include <string_view>
#include <variant>

#include "core/json.hpp"
#include "src/shell/command_call.hpp"

namespace halvern {

inline constexpr std::string_view kBridgeHandlerName = "halvern";

// Injected at document start into the top frame of every page.
std::string_view bridge_script();

struct PageCall {
  std::string command;
  Json args;  // normally an object; a missing or null "args" is an empty one
};

// A message from the page, or the text the call is rejected with when it is malformed (not an
// object, or without a command name).
std::variant<PageCall, std::string> parse_page_call(std::string_view message);

// The envelope text that answers a call.
std::string answer_envelope(const CommandAnswer& answer);

// The script that hands an event to the page's listeners.
std::string event_script(std::string_view name, const Json& payload);

}  // namespace halvern
