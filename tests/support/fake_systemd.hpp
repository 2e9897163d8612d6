#pragma once
// A scripted stand-in for systemd's manager on a private bus. It owns "org.freedesktop.systemd1",
// answers method calls on any path from its own thread and main context, and records every call
// with its header flags. Without a script a member answers UnknownMethod, except Subscribe,
// which answers an empty reply.

#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/glib_ptr.hpp"

namespace halvern::testing {

struct ReceivedCall {
  std::string path;
  std::string interface;
  std::string member;
  std::string signature;  // of the body, e.g. "(ss)"
  VariantPtr body;        // "()" when empty
  GDBusMessageFlags flags = G_DBUS_MESSAGE_FLAGS_NONE;

  bool interactive() const { return (flags & G_DBUS_MESSAGE_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION) != 0; }
};

class FakeSystemdManager;

// What a script does with one call, on the fake's thread, in order.
class Exchange {
 public:
  const ReceivedCall& call() const { return call_; }
  // A method return with `body` (a tuple, floating or not; nullptr for an empty body).
  void reply(GVariant* body);
  // An error reply; without text its body is empty.
  void error(const std::string& name, const std::optional<std::string>& text = std::nullopt);
  // A signal of the manager (broadcast).
  void emit(const char* member, GVariant* arguments) const;
  void job_removed(std::uint32_t id, const std::string& job, const std::string& unit, const std::string& result) const;
  // Keeps the call to answer it later with FakeSystemdManager::reply_to.
  GObjectPtr<GDBusMessage> hold() const { return GObjectPtr<GDBusMessage>(static_cast<GDBusMessage*>(g_object_ref(message_))); }

 private:
  friend class FakeSystemdManager;
  Exchange(FakeSystemdManager& fake, GDBusMessage* message, ReceivedCall call)
      : fake_(fake), message_(message), call_(std::move(call)) {}
  FakeSystemdManager& fake_;
  GDBusMessage* message_;
  ReceivedCall call_;
};

class FakeSystemdManager {
 public:
  using Script = std::function<void(Exchange&)>;

  explicit FakeSystemdManager(const std::string& bus_address);
  ~FakeSystemdManager();
  FakeSystemdManager(const FakeSystemdManager&) = delete;
  FakeSystemdManager& operator=(const FakeSystemdManager&) = delete;

  // Scripts a member (of any interface and path); replaces an earlier script of it.
  void on(const std::string& member, Script script);
  std::vector<ReceivedCall> calls() const;
  std::vector<std::string> members() const;  // of the calls, in order, Subscribe left out
  // Blocks until a call of `member` has been handled (or 10 s passed).
  bool wait_for_call(const std::string& member);

  // Answers a held call, from any thread.
  void reply_to(GDBusMessage* call, GVariant* body) const;
  void error_to(GDBusMessage* call, const std::string& name, const std::optional<std::string>& text) const;

  // A signal of the manager object (broadcast), sent from the caller's thread.
  void emit(const char* path, const char* interface, const char* member, GVariant* arguments) const;
  void job_removed(std::uint32_t id, const std::string& job, const std::string& unit, const std::string& result) const;
  // Waits until everything sent so far has been written to the bus.
  void flush() const;

 private:
  friend class Exchange;
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self);
  void handle(GDBusMessage* message);
  void send(GDBusMessage* message) const;
  void run(const std::string& bus_address);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GObjectPtr<GDBusConnection> connection_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::map<std::string, Script> scripts_;
  std::vector<ReceivedCall> calls_;
  std::vector<std::string> handled_;  // members whose script has run
};

}  // namespace halvern::testing
