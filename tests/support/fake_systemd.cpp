/*
 * Plays the systemd manager on a private bus from a thread of its own, with its own GLib main
 * context: it connects to the given address, owns the systemd name, and answers method calls by
 * member name through scripts registered with on(). A connection filter moves each incoming call
 * from GDBus's worker thread onto that thread. There handle records the call, runs the script
 * through an Exchange that replies, fails or emits signals, and marks the member handled for
 * wait_for_call. mutex_ guards the scripts, the calls, the handled members and ready_; changed_
 * wakes the constructor and the waiters.
 */
#include "tests/support/fake_systemd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/systemd/bus.hpp"
#include "tests/support/private_bus.hpp"

namespace halvern::testing {
namespace {

// Takes a new reference on the body, so the copy and the original each hold their own.
ReceivedCall copy_of(const ReceivedCall& call) {
  return {call.path, call.interface, call.member, call.signature, VariantPtr(g_variant_ref(call.body.get())), call.flags};
}

}  // namespace

void Exchange::reply(GVariant* body) { fake_.reply_to(message_, body); }

void Exchange::error(const std::string& name, const std::optional<std::string>& text) {
  fake_.error_to(message_, name, text);
}

void Exchange::emit(const char* member, GVariant* arguments) const {
  fake_.emit(bus::kManagerPath, bus::kManagerInterface, member, arguments);
}

void Exchange::job_removed(std::uint32_t id, const std::string& job, const std::string& unit,
                           const std::string& result) const {
  fake_.job_removed(id, job, unit, result);
}

FakeSystemdManager::FakeSystemdManager(const std::string& bus_address) {
  // Subscribe gets an empty reply unless a test scripts it again; it is registered before the
  // thread starts.
  on(bus::kSubscribe, [](Exchange& exchange) { exchange.reply(nullptr); });
  thread_ = std::thread([this, bus_address] { run(bus_address); });
  std::unique_lock lock(mutex_);
  // Blocks until run() sets ready_, which it does even when the connection fails, so construction
  // never hangs.
  changed_.wait(lock, [&] { return ready_; });
}

FakeSystemdManager::~FakeSystemdManager() {
  // loop_ was set before ready_, which the constructor waited for; join waits for run()'s
  // teardown.
  if (loop_ != nullptr) g_main_loop_quit(loop_);
  thread_.join();
}

void FakeSystemdManager::run(const std::string& bus_address) {
  context_ = g_main_context_new();
  // Made the thread default, so GLib sources created on this thread attach to context_ and not to
  // the test's main context.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  connection_ = connect_to(bus_address);
  if (connection_) {
    g_dbus_connection_add_filter(connection_.get(), filter, this, nullptr);
    ErrorSlot error;
    // Flag 4 (DO_NOT_QUEUE) makes the request fail rather than wait in line for the name.
    const VariantPtr owned(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus::kSystemdName, 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    if (!owned) ADD_FAILURE() << "the fake manager cannot own its name: " << error.get()->message;
  }
  {
    std::lock_guard lock(mutex_);
    ready_ = true;
  }
  changed_.notify_all();
  g_main_loop_run(loop_);
  // After the loop quits: close, drop the connection, then drain the pending sources so their
  // destroy notifiers free the queued messages before the context is released.
  if (connection_ && !g_dbus_connection_is_closed(connection_.get())) {
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }
  connection_.reset();
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

// Runs on GDBus's worker thread: method calls for the manager are taken here and handled, in
// order, on the fake's own thread, where the scripts may send anything in any order.
GDBusMessage* FakeSystemdManager::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) {
  // Outgoing messages and incoming signals or replies pass through to GDBus unchanged.
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  auto* fake = static_cast<FakeSystemdManager*>(self);
  struct Job {
    FakeSystemdManager* fake;
    GDBusMessage* message;
  };
  // The filter owns the incoming message; returning nullptr keeps GDBus from dispatching it, and
  // the destroy notifier unrefs it once handled or when the context is drained.
  auto* job = new Job{fake, message};  // takes the filter's reference
  g_main_context_invoke_full(
      fake->context_, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* handled = static_cast<Job*>(data);
        handled->fake->handle(handled->message);
        return G_SOURCE_REMOVE;
      },
      job,
      [](gpointer data) {
        auto* handled = static_cast<Job*>(data);
        g_object_unref(handled->message);
        delete handled;
      });
  return nullptr;
}

void FakeSystemdManager::handle(GDBusMessage* message) {
  GVariant* body = g_dbus_message_get_body(message);
  // A missing path, interface or member becomes ""; a call without a body is recorded as "()" with
  // an empty tuple, so scripts can read every body the same way.
  ReceivedCall call{
      g_dbus_message_get_path(message) ? g_dbus_message_get_path(message) : "",
      g_dbus_message_get_interface(message) ? g_dbus_message_get_interface(message) : "",
      g_dbus_message_get_member(message) ? g_dbus_message_get_member(message) : "",
      body != nullptr ? g_variant_get_type_string(body) : "()",
      VariantPtr(body != nullptr ? g_variant_ref(body) : g_variant_ref_sink(g_variant_new_tuple(nullptr, 0))),
      g_dbus_message_get_flags(message),
  };
  // The script is copied under the lock and run outside it, so a script may call on() or calls()
  // without deadlocking on the non-recursive mutex.
  Script script;
  {
    std::lock_guard lock(mutex_);
    if (auto found = scripts_.find(call.member); found != scripts_.end()) script = found->second;
  }
  const std::string member = call.member;
  {
    // Recorded before the script answers, so a client that has its reply finds its call here.
    std::lock_guard lock(mutex_);
    calls_.push_back(copy_of(call));
  }
  Exchange exchange(*this, message, std::move(call));
  if (script) {
    script(exchange);
  } else {
    // A member without a script gets UnknownMethod.
    exchange.error("org.freedesktop.DBus.Error.UnknownMethod", "not scripted");
  }
  {
    std::lock_guard lock(mutex_);
    // Marked only after the script has answered, which is what wait_for_call waits on.
    handled_.push_back(member);
  }
  changed_.notify_all();
}

void FakeSystemdManager::reply_to(GDBusMessage* call, GVariant* body) const {
  const GObjectPtr<GDBusMessage> reply(g_dbus_message_new_method_reply(call));
  if (body != nullptr) g_dbus_message_set_body(reply.get(), body);
  send(reply.get());
}

void FakeSystemdManager::error_to(GDBusMessage* call, const std::string& name,
                                  const std::optional<std::string>& text) const {
  const GObjectPtr<GDBusMessage> reply(
      g_dbus_message_new_method_error_literal(call, name.c_str(), text.value_or("").c_str()));
  // Without text the error carries no message argument at all, not an empty string.
  if (!text) g_dbus_message_set_body(reply.get(), nullptr);
  send(reply.get());
}

void FakeSystemdManager::send(GDBusMessage* message) const {
  ErrorSlot error;
  // A failed send becomes a test failure rather than an exception.
  if (!g_dbus_connection_send_message(connection_.get(), message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, error.out())) {
    ADD_FAILURE() << "the fake manager cannot send: " << (error ? error.get()->message : "invalid message");
  }
}

void FakeSystemdManager::on(const std::string& member, Script script) {
  std::lock_guard lock(mutex_);
  scripts_[member] = std::move(script);
}

std::vector<ReceivedCall> FakeSystemdManager::calls() const {
  std::lock_guard lock(mutex_);
  std::vector<ReceivedCall> copy;
  for (const ReceivedCall& call : calls_) copy.push_back(copy_of(call));
  return copy;
}

std::vector<std::string> FakeSystemdManager::members() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> members;
  for (const ReceivedCall& call : calls_) {
    if (call.member != bus::kSubscribe) members.push_back(call.member);
  }
  return members;
}

bool FakeSystemdManager::wait_for_call(const std::string& member) {
  std::unique_lock lock(mutex_);
  // Gives up after 10 seconds and returns false; any earlier handled call with the same member
  // also counts.
  return changed_.wait_for(lock, std::chrono::seconds(10),
                           [&] { return std::find(handled_.begin(), handled_.end(), member) != handled_.end(); });
}

void FakeSystemdManager::emit(const char* path, const char* interface, const char* member, GVariant* arguments) const {
  ErrorSlot error;
  if (!g_dbus_connection_emit_signal(connection_.get(), nullptr, path, interface, member, arguments, error.out())) {
    ADD_FAILURE() << "the fake manager cannot emit " << member << ": " << (error ? error.get()->message : "invalid call");
  }
}

// Blocks until queued outgoing messages have been written to the bus.
void FakeSystemdManager::flush() const { g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr); }

void FakeSystemdManager::job_removed(std::uint32_t id, const std::string& job, const std::string& unit,
                                     const std::string& result) const {
  emit(bus::kManagerPath, bus::kManagerInterface, bus::kJobRemoved,
       g_variant_new("(uoss)", id, job.c_str(), unit.c_str(), result.c_str()));
}

}  // namespace halvern::testing
