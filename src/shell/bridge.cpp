#include "src/shell/bridge.hpp"

namespace halvern {

std::string_view bridge_script() {
  return R"js((function () {
  'use strict';
  if (window.__HALVERN__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.halvern;
  var listeners = new Map();
  function invoke(cmd, args) {
    if (!channel) return Promise.reject('Service Halvern command channel missing');
    var message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return channel.postMessage(message).then(function (text) {
      var envelope = JSON.parse(text);
      if (envelope.ok) return envelope.value;
      throw envelope.error;
    });
  }
  function listen(event, handler) {
    var set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    var entry = function (payload) { handler(payload); };
    set.add(entry);
    return function () { set.delete(entry); };
  }
  function dispatch(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set).forEach(function (entry) {
      try { entry(payload); } catch (error) { console.error(error); }
    });
  }
  Object.defineProperty(window, '__HALVERN__', {
    value: Object.freeze({ invoke: invoke, listen: listen, __dispatch: dispatch }),
    writable: false,
    configurable: false
  });
})();
)js";
}

std::variant<PageCall, std::string> parse_page_call(std::string_view message) {
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::string("malformed command message");
  const auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) return std::string("malformed command message: no command name");
  PageCall call{cmd->get<std::string>(), Json::object()};
  // Arguments of any other shape go on as they are: the permission check comes first, and the
  // argument reader finds no named argument in them.
  const auto args = parsed.find("args");
  if (args != parsed.end() && !args->is_null()) call.args = std::move(*args);
  return call;
}

std::string answer_envelope(const CommandAnswer& answer) {
  // Written around the value's own text: a process list is large, and copying its tree into an
  // envelope object costs more than the answer itself.
  std::string text = answer.value.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.insert(0, answer.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)");
  text.push_back('}');
  return text;
}

std::string event_script(std::string_view name, const Json& payload) {
  const auto text = [](const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  return "window.__HALVERN__ && window.__HALVERN__.__dispatch(" + text(Json(std::string(name))) + ", " +
         text(payload) + ");";
}

}  // namespace halvern
