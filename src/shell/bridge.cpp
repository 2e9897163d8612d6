#include "src/shell/bridge.hpp"

namespace halvern {

std::string bridge_script(std::string_view theme) {
  // The theme as a JSON string is a JavaScript string literal.
  return R"js((function () {
  'use strict';
  if (window.__HALVERN__) return;
  var theme = )js" + to_json_text(Json(std::string(theme))) + R"js(;
  var root = document.documentElement;
  if (root) {
    root.classList.toggle('dark', theme === 'dark' ||
      (theme === 'system' && window.matchMedia('(prefers-color-scheme: dark)').matches));
  }
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.halvern;
  var listening = handlers && handlers.halvernListening;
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
    // What the shell kept for this event while nobody listened comes now.
    if (set.size === 1 && listening) listening.postMessage(String(event));
    return function () { set.delete(entry); };
  }
  function dispatch(event, payload) {
    var set = listeners.get(event);
    if (!set || set.size === 0) return false;
    Array.from(set).forEach(function (entry) {
      try { entry(payload); } catch (error) { console.error(error); }
    });
    return true;
  }
  Object.defineProperty(window, '__HALVERN__', {
    value: Object.freeze({ theme: theme, invoke: invoke, listen: listen, __dispatch: dispatch }),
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
  const std::string_view head = answer.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  if (const auto* written = std::get_if<JsonText>(&answer.value)) {
    std::string text;
    text.reserve(head.size() + written->text.size() + 1);
    text.append(head).append(written->text).push_back('}');
    return text;
  }
  // Written around the value's own text: copying a large tree into an envelope object costs more
  // than the answer itself.
  std::string text = to_json_text(std::get<Json>(answer.value));
  text.insert(0, head);
  text.push_back('}');
  return text;
}

GObjectPtr<JSCValue> answer_value(JSCContext* context, const CommandAnswer& answer) {
  // From bytes, JavaScriptCore keeps an all-ASCII text as 8-bit characters; from a C string it
  // converts the whole text to UTF-16 first. The bytes own the text: no copy before WebKit's.
  auto* text = new std::string(answer_envelope(answer));
  BytesPtr bytes(g_bytes_new_with_free_func(text->data(), text->size(),
                                            [](gpointer data) { delete static_cast<std::string*>(data); }, text));
  return GObjectPtr<JSCValue>(jsc_value_new_string_from_bytes(context, bytes.get()));
}

std::string event_script(std::string_view name, const Json& payload) {
  return "window.__HALVERN__ && window.__HALVERN__.__dispatch(" + to_json_text(Json(std::string(name))) + ", " +
         to_json_text(payload) + ");";
}

}  // namespace halvern
