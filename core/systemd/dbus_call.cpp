#include "core/systemd/dbus_call.hpp"

#include <string>

#include "core/errors.hpp"
#include "core/runtime/runtime.hpp"

namespace halvern {

struct PendingCall::State {
  std::string reply_type;
  bool finished = false;
  CallOutcome outcome;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
};

namespace {

// The first string of an error reply's body, or "". GDBus's own conversion would put a text of
// its own in place of an empty body, which would reach the user.
std::string error_text(GVariant* body) {
  if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(body) == 0) return {};
  const VariantPtr first(g_variant_get_child_value(body, 0));
  if (!g_variant_is_of_type(first.get(), G_VARIANT_TYPE_STRING)) return {};
  return g_variant_get_string(first.get(), nullptr);
}

CallOutcome read_reply(GDBusMessage* reply, const std::string& expected) {
  GVariant* body = g_dbus_message_get_body(reply);
  if (g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_ERROR) {
    const char* name = g_dbus_message_get_error_name(reply);
    return {nullptr, ErrorPtr(g_dbus_error_new_for_dbus_error(name != nullptr ? name : "", error_text(body).c_str()))};
  }
  VariantPtr value(body != nullptr ? g_variant_ref(body) : g_variant_ref_sink(g_variant_new_tuple(nullptr, 0)));
  const char* actual = g_variant_get_type_string(value.get());
  if (expected != actual) {
    return {nullptr, ErrorPtr(g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "unexpected reply type %s, expected %s",
                                          actual, expected.c_str()))};
  }
  return {std::move(value), nullptr};
}

// Runs on the context that was the task's when the call was sent. The callback owns one
// reference to the state, so a call whose caller is gone completes harmlessly.
void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<PendingCall::State>> holder(static_cast<std::shared_ptr<PendingCall::State>*>(data));
  PendingCall::State& state = **holder;
  ErrorSlot error;
  const GObjectPtr<GDBusMessage> reply(
      g_dbus_connection_send_message_with_reply_finish(reinterpret_cast<GDBusConnection*>(source), result, error.out()));
  state.outcome = reply ? read_reply(reply.get(), state.reply_type) : CallOutcome{nullptr, error.take()};
  state.finished = true;
}

}  // namespace

PendingCall::PendingCall(GDBusConnection* connection, const MethodCall& call)
    : state_(std::make_shared<State>()) {
  state_->reply_type = call.reply_type;
  const GObjectPtr<GDBusMessage> message(
      g_dbus_message_new_method_call(call.destination, call.path, call.interface, call.method));
  if (call.arguments != nullptr) g_dbus_message_set_body(message.get(), call.arguments);
  if (call.authorization == Authorization::Interactive) {
    g_dbus_message_set_flags(message.get(), G_DBUS_MESSAGE_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION);
  }
  // No timeout of our own: a polkit prompt may keep the call pending for minutes.
  g_dbus_connection_send_message_with_reply(connection, message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, G_MAXINT,
                                            nullptr, state_->cancellable.get(), on_reply,
                                            new std::shared_ptr<State>(state_));
}

PendingCall::~PendingCall() { abandon(); }

bool PendingCall::finished() const { return state_->finished; }

void PendingCall::abandon() {
  if (state_ && !state_->finished) g_cancellable_cancel(state_->cancellable.get());
}

bool PendingCall::failed() const { return state_->finished && state_->outcome.error != nullptr; }

CallOutcome PendingCall::take() { return std::move(state_->outcome); }

CallOutcome call_method(GDBusConnection* connection, const MethodCall& call) {
  PendingCall pending(connection, call);
  await_until([&] { return pending.finished(); });
  return pending.take();
}

Result<VariantPtr> call_and_map(GDBusConnection* connection, const MethodCall& call) {
  CallOutcome outcome = call_method(connection, call);
  if (outcome.error) return map_dbus_error(outcome.error.get());
  return std::move(outcome.body);
}

}  // namespace halvern
