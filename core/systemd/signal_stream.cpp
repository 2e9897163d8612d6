#include "core/systemd/signal_stream.hpp"

#include "core/runtime/runtime.hpp"
#include "core/systemd/bus.hpp"
#include "core/systemd/dbus_call.hpp"

namespace halvern {
namespace {

// GDBus tells nobody but the context it was built in that the connection closed, so the stream
// watches the socket itself for the hang-up, and then waits for GDBus to have read everything
// that came before it.
constexpr guint kCloseCheckAfterHangUpMs = 10;
// For a transport that is not a socket there is nothing to watch: look now and then.
constexpr guint kCloseCheckWithoutSocketMs = 250;

template <class F>
GSourceFunc as_source_func(F* function) {
  return reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(function));
}

GSocket* connection_socket(GDBusConnection* connection) {
  GIOStream* stream = g_dbus_connection_get_stream(connection);
  if (!g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(stream), g_socket_connection_get_type())) {
    return nullptr;
  }
  return g_socket_connection_get_socket(reinterpret_cast<GSocketConnection*>(stream));
}

// The bus's form of the rule. Bus names, paths, interfaces and members hold no quote.
std::string match_rule_text(const SignalRule& rule) {
  std::string text = "type='signal'";
  const auto add = [&text](const char* key, const char* value) {
    if (value != nullptr) text.append(",").append(key).append("='").append(value).append("'");
  };
  add("sender", rule.sender);
  add("path", rule.path);
  add("interface", rule.interface);
  add("member", rule.member);
  return text;
}

MethodCall bus_call(const char* method, const std::string& rule) {
  return MethodCall{bus::kBusName, bus::kBusPath, bus::kBusInterface, method, g_variant_new("(s)", rule.c_str()), "()"};
}

void destroy_source(GSource*& source) {
  if (source == nullptr) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

}  // namespace

SignalStream::SignalStream(GDBusConnection* connection, Keep keep, std::size_t bound)
    : connection_(connection),
      context_(g_main_context_ref_thread_default()),
      keep_(keep),
      bound_(bound) {
  g_object_ref(connection_);
}

Result<std::unique_ptr<SignalStream>> SignalStream::subscribe(GDBusConnection* connection, const SignalRule& rule,
                                                              Keep keep, std::size_t bound) {
  std::unique_ptr<SignalStream> stream(new SignalStream(connection, keep, bound));
  // GDBus would send the match rule itself without waiting for the answer, so a refused rule
  // would go unnoticed and its signals never come. The rule is asked for here and its answer
  // awaited; the bus handles one connection's messages in order, so the rule is in force before
  // any call this task sends afterwards.
  stream->subscription_ = g_dbus_connection_signal_subscribe(connection, rule.sender, rule.interface, rule.member,
                                                             rule.path, nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE,
                                                             on_signal, stream.get(), nullptr);
  const std::string text = match_rule_text(rule);
  auto added = call_and_map(connection, bus_call(bus::kAddMatch, text));
  if (!added) return added.error();
  stream->match_rule_ = text;
  stream->watch_for_close();
  return stream;
}

SignalStream::~SignalStream() {
  // Signals still queued on the context are not delivered once the subscription is gone.
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  if (!match_rule_.empty()) {
    // Not awaited: without a callback GDBus asks for no reply.
    const MethodCall remove = bus_call(bus::kRemoveMatch, match_rule_);
    g_dbus_connection_call(connection_, remove.destination, remove.path, remove.interface, remove.method,
                           remove.arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
  destroy_source(hang_up_);
  destroy_source(close_check_);
  g_main_context_unref(context_);
  g_object_unref(connection_);
}

void SignalStream::watch_for_close() {
  if (GSocket* socket = connection_socket(connection_)) {
    hang_up_ = g_socket_create_source(socket, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(hang_up_, as_source_func(&on_hang_up), this, nullptr);
    g_source_attach(hang_up_, context_);
    return;
  }
  close_check_ = g_timeout_source_new(kCloseCheckWithoutSocketMs);
  g_source_set_callback(close_check_, on_check_closed, this, nullptr);
  g_source_attach(close_check_, context_);
}

void SignalStream::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer self) {
  auto& stream = *static_cast<SignalStream*>(self);
  if (stream.keep_ == Keep::Parameters) {
    stream.parameters_.emplace_back(g_variant_ref(parameters));
    ++stream.count_;
  } else if (stream.count_ < stream.bound_) {
    ++stream.count_;
  }
}

gboolean SignalStream::on_hang_up(GSocket*, GIOCondition, gpointer self) {
  auto& stream = *static_cast<SignalStream*>(self);
  if (stream.close_check_ == nullptr) {
    stream.close_check_ = g_timeout_source_new(kCloseCheckAfterHangUpMs);
    g_source_set_callback(stream.close_check_, on_check_closed, self, nullptr);
    g_source_attach(stream.close_check_, stream.context_);
  }
  return G_SOURCE_REMOVE;
}

gboolean SignalStream::on_check_closed(gpointer self) {
  auto& stream = *static_cast<SignalStream*>(self);
  if (!g_dbus_connection_is_closed(stream.connection_)) return G_SOURCE_CONTINUE;
  stream.closed_ = true;
  return G_SOURCE_REMOVE;
}

SignalStream::Next SignalStream::wait(std::optional<std::int64_t> deadline_us) {
  const auto ready = [this] { return has_signal() || closed_; };
  if (deadline_us) {
    await_until(ready, *deadline_us);
  } else {
    await_until(ready);
  }
  if (has_signal()) return Next::Signal;
  if (!closed_) return Next::TimedOut;
  // Signals read before the end are already queued on the context: they come first.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  return has_signal() ? Next::Signal : Next::Ended;
}

VariantPtr SignalStream::pop() {
  VariantPtr parameters = std::move(parameters_.front());
  parameters_.pop_front();
  --count_;
  return parameters;
}

void SignalStream::drop() {
  if (keep_ == Keep::Parameters) parameters_.pop_front();
  --count_;
}

}  // namespace halvern
