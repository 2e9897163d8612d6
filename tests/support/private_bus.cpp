/*
 * Runs a private dbus-daemon for one test. The constructor writes a configuration into a fresh
 * temporary directory, spawns the daemon with it and takes the first line the daemon prints as the
 * bus address. stop() signals and reaps the daemon under a mutex, so it may run from another
 * thread while the destructor also calls it; the destructor then removes the directory. connect_to
 * opens a client connection to such an address. Failures become gtest failures instead of
 * exceptions, and on every failure path address_ stays empty.
 */
#include "tests/support/private_bus.hpp"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <fstream>

namespace halvern::testing {
namespace {

// Everyone may own any name and send anything; no activation, no service directories.
constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
@LIMITS@</busconfig>
)";

// Runs in the child before exec: a test process that dies without its destructors (an abort)
// takes its daemon with it.
void die_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

// Yields text only when the limit is set. For example, 0 gives a two-space-indented `<limit
// name="max_match_rules_per_connection">0</limit>` line ending in a newline, which lands just
// before the closing tag.
std::string limits_text(const BusLimits& limits) {
  if (!limits.match_rules_per_connection) return {};
  return "  <limit name=\"max_match_rules_per_connection\">" + std::to_string(*limits.match_rules_per_connection) +
         "</limit>\n";
}

std::string config_text(const std::filesystem::path& socket, const BusLimits& limits) {
  std::string text = kConfig;
  // The length 8 is the length of "@SOCKET@" and of "@LIMITS@". Each occurs once in kConfig, so
  // find always hits here.
  text.replace(text.find("@SOCKET@"), 8, socket.string());
  text.replace(text.find("@LIMITS@"), 8, limits_text(limits));
  return text;
}

}  // namespace

PrivateBus::PrivateBus(const BusLimits& limits) {
  // g_mkdtemp replaces the XXXXXX in place, so this must be a writable array rather than a
  // literal.
  char pattern[] = "/tmp/halvern-bus-XXXXXX";
  if (g_mkdtemp(pattern) == nullptr) {
    ADD_FAILURE() << "cannot make a directory for the private bus";
    return;
  }
  directory_ = pattern;
  const auto config = directory_ / "bus.conf";
  // The socket lies in the same directory, so the destructor's remove_all clears it as well.
  std::ofstream(config) << config_text(directory_ / "socket", limits);

  const std::string config_argument = "--config-file=" + config.string();
  // --nofork keeps the daemon as our direct child, so stop() can signal and wait for it.
  // --print-address=1 writes the address to stdout, which the launcher pipes back.
  const char* const argv[] = {"dbus-daemon", config_argument.c_str(), "--nofork", "--print-address=1", nullptr};
  ErrorSlot error;
  const GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
  g_subprocess_launcher_set_child_setup(launcher.get(), die_with_parent, nullptr, nullptr);
  daemon_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv, error.out()));
  if (!daemon_) {
    ADD_FAILURE() << "cannot start dbus-daemon: " << error.get()->message;
    return;
  }
  // The daemon prints its address once it listens.
  const GObjectPtr<GDataInputStream> lines(g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
  // Blocks until the daemon prints its line. It returns null if stdout closes first, as when the
  // daemon exits, or if the read fails.
  const GCharPtr line(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, error.out()));
  if (!line) {
    ADD_FAILURE() << "dbus-daemon printed no address";
    stop();
    return;
  }
  address_ = line.get();
}

PrivateBus::~PrivateBus() {
  stop();
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

void PrivateBus::stop() {
  std::lock_guard lock(mutex_);
  // A null daemon_, left by a failed start or an earlier stop, makes this a no-op, which lets stop
  // run more than once.
  if (!daemon_) return;
  g_subprocess_send_signal(daemon_.get(), SIGTERM);
  // Waiting reaps the child before the handle is dropped.
  g_subprocess_wait(daemon_.get(), nullptr, nullptr);
  daemon_.reset();
}

GObjectPtr<GDBusConnection> connect_to(const std::string& address) {
  ErrorSlot error;
  // MESSAGE_BUS_CONNECTION makes GDBus register with the bus after authenticating, so the
  // connection has a unique name and can call other peers.
  GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  if (!connection) {
    ADD_FAILURE() << "cannot connect to " << address << ": " << error.get()->message;
    return connection;
  }
  // Tests call stop() on purpose, so a closed connection must show up as an error to the client,
  // not as an exit of the test process.
  g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
  return connection;
}

}  // namespace halvern::testing
