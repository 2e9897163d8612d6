#include "core/systemd/signal_stream.hpp"

#include "core/runtime/runtime.hpp"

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

void destroy_source(GSource*& source) {
  if (source == nullptr) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

}  // namespace

SignalStream::SignalStream(GDBusConnection* connection, const SignalRule& rule, Keep keep, std::size_t bound)
    : connection_(connection),
      context_(g_main_context_ref_thread_default()),
      keep_(keep),
      bound_(bound) {
  g_object_ref(connection_);
  if (g_dbus_connection_is_closed(connection_)) {
    closed_ = true;
    return;
  }
  subscription_ = g_dbus_connection_signal_subscribe(connection_, rule.sender, rule.interface, rule.member, rule.path,
                                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  watch_for_close();
}

SignalStream::~SignalStream() {
  // Signals still queued on the context are not delivered once the subscription is gone.
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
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
