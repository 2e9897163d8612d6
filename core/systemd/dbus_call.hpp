#pragma once
// One way to call a D-Bus method for every call to systemd: the message is sent on the current
// task's context with no timeout of our own, the reply is awaited there, an error reply becomes
// a GError carrying exactly the reply's error name and text, and the reply body is checked
// against the expected type before anyone unpacks it.

#include <gio/gio.h>

#include <memory>

#include "core/glib_ptr.hpp"
#include "core/result.hpp"

namespace halvern {

// Only calls that change the system may let polkit ask the user.
enum class Authorization : bool { None, Interactive };

struct MethodCall {
  const char* destination;
  const char* path;
  const char* interface;
  const char* method;
  GVariant* arguments;      // a tuple, or nullptr; a floating reference is sunk by the send
  const char* reply_type;   // e.g. "(o)"; "()" for an empty reply
  Authorization authorization = Authorization::None;
};

// The reply of a call, or the call's failure as a GError (error replies as
// g_dbus_error_new_for_dbus_error makes them, so map_dbus_error reads their name and text).
struct CallOutcome {
  VariantPtr body;  // never null on success: "()" for an empty body
  ErrorPtr error;
};

// A call in flight. Its completion state lives on the heap, shared with GDBus's callback, so a
// call that is dropped before its reply is cancelled and its late reply discarded safely.
class PendingCall {
 public:
  PendingCall(GDBusConnection* connection, const MethodCall& call);
  ~PendingCall();
  PendingCall(PendingCall&&) noexcept = default;
  PendingCall& operator=(PendingCall&&) noexcept = default;
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  bool finished() const;
  // Finished with an error reply, a transport failure or a reply of another type.
  bool failed() const;
  // The outcome, once finished.
  CallOutcome take();
  // Cancels the call; a reply that still arrives is dropped.
  void abandon();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Sends the call and awaits it on the current task's context.
CallOutcome call_method(GDBusConnection* connection, const MethodCall& call);

// The same, with a failure already turned into its CoreError by map_dbus_error.
Result<VariantPtr> call_and_map(GDBusConnection* connection, const MethodCall& call);

}  // namespace halvern
