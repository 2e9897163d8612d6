#pragma once
// A dbus-daemon of the test's own, listening in a temporary directory; stopped by the destructor
// whatever happens, or earlier by stop() to make the bus vanish under a client.

#include <gio/gio.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/glib_ptr.hpp"

namespace halvern::testing {

// Limits of the daemon's configuration; unset ones keep dbus-daemon's defaults.
struct BusLimits {
  // max_match_rules_per_connection: with 0 the bus refuses every AddMatch.
  std::optional<unsigned> match_rules_per_connection;
};

class PrivateBus {
 public:
  explicit PrivateBus(const BusLimits& limits = {});
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // "unix:path=..."; empty when the daemon did not start (the constructor has failed the test).
  const std::string& address() const { return address_; }
  // Ends the daemon and waits for it; safe from any thread, and more than once.
  void stop();

 private:
  std::filesystem::path directory_;
  GObjectPtr<GSubprocess> daemon_;
  std::string address_;
  std::mutex mutex_;
};

// A connection to the bus that does not end the process when the bus goes away.
GObjectPtr<GDBusConnection> connect_to(const std::string& address);

}  // namespace halvern::testing
