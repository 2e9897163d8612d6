#pragma once
// Signals of one match rule, queued on the current task's context and taken one at a time, with
// an end when the connection goes away.

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "core/glib_ptr.hpp"
#include "core/result.hpp"

namespace halvern {

struct SignalRule {
  const char* sender = nullptr;
  const char* path = nullptr;
  const char* interface = nullptr;
  const char* member = nullptr;
};

class SignalStream {
 public:
  enum class Keep : bool { Parameters, CountOnly };

  // Subscribes on the current task's context and returns once the bus has the match rule in
  // force, or with the bus's refusal (mapped by map_dbus_error). With CountOnly, at most `bound`
  // signals are remembered; the rest are dropped.
  static Result<std::unique_ptr<SignalStream>> subscribe(GDBusConnection* connection, const SignalRule& rule, Keep keep,
                                                         std::size_t bound);
  // Withdraws the match rule.
  ~SignalStream();
  SignalStream(const SignalStream&) = delete;
  SignalStream& operator=(const SignalStream&) = delete;

  enum class Next { Signal, Ended, TimedOut };
  // Waits until a signal is waiting, the connection is gone, or the deadline (monotonic
  // microseconds) passes. Waiting signals always come first, also after a deadline or an end.
  Next wait(std::optional<std::int64_t> deadline_us = std::nullopt);

  // The parameters of the oldest waiting signal (Keep::Parameters).
  VariantPtr pop();
  // Forgets the oldest waiting signal.
  void drop();

 private:
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer self);
  static gboolean on_hang_up(GSocket*, GIOCondition, gpointer self);
  static gboolean on_check_closed(gpointer self);
  SignalStream(GDBusConnection* connection, Keep keep, std::size_t bound);
  bool has_signal() const { return count_ > 0; }
  void watch_for_close();

  GDBusConnection* connection_;
  GMainContext* context_;
  Keep keep_;
  std::size_t bound_;
  guint subscription_ = 0;
  std::string match_rule_;  // once the bus has taken it
  std::deque<VariantPtr> parameters_;
  std::size_t count_ = 0;
  bool closed_ = false;
  GSource* hang_up_ = nullptr;
  GSource* close_check_ = nullptr;
};

}  // namespace halvern
