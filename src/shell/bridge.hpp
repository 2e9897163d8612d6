#pragma once
// The page's side of the command channel and the wire texts that cross it. The page calls
// window.__HALVERN__.invoke(cmd, args), which posts {"cmd","args"} as a JSON text to the script
// message handler "halvern" and gets back {"ok":true,"value":...} or {"ok":false,"error":...}.
// Events reach listen(event, handler) through a call the shell evaluates in the page, which
// answers whether a listener took the event; the page says when it begins listening to an event
// (its first listener) by posting the name to the script message handler "halvernListening".

#include <jsc/jsc.h>

#include <string>
#include <string_view>
#include <variant>

#include "core/glib_ptr.hpp"
#include "core/json.hpp"
#include "src/shell/command_call.hpp"

namespace halvern {

inline constexpr std::string_view kBridgeHandlerName = "halvern";
inline constexpr std::string_view kListeningHandlerName = "halvernListening";

// Injected at document start into the top frame of every page. It also carries the theme
// setting the shell started with: the page's first render takes it from the bridge, and the
// root element gets the class "dark" by the page's own rule ("dark", or "system" while the web
// view prefers dark) before anything paints.
std::string bridge_script(std::string_view theme);

struct PageCall {
  std::string command;
  Json args;  // normally an object; a missing or null "args" is an empty one
};

// A message from the page, or the text the call is rejected with when it is malformed (not an
// object, or without a command name).
std::variant<PageCall, std::string> parse_page_call(std::string_view message);

// The envelope text that answers a call.
std::string answer_envelope(const CommandAnswer& answer);

// The envelope as a string value of `context`, the reply the page's message gets.
GObjectPtr<JSCValue> answer_value(JSCContext* context, const CommandAnswer& answer);

// The script that hands an event to the page's listeners; its value is true when one took it.
std::string event_script(std::string_view name, const Json& payload);

}  // namespace halvern
