// The real-systemd harness itself: it boots on a copy-on-write root, its bus answers (also to an
// unprivileged user), units and the journal are reachable, and it leaves nothing behind.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/glib_ptr.hpp"
#include "tests/support/real_systemd.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

// Result of one child run. exit_status stays -1 when the spawn fails or the child does not exit
// normally.
struct Spawned {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs argv synchronously, searching PATH, and captures both output streams. g_spawn_sync needs a
// null-terminated argv, hence the pushed nullptr; the const_cast only fits the gchar** parameter.
Spawned spawn(const std::vector<std::string>& argv) {
  std::vector<const char*> raw;
  for (const auto& arg : argv) raw.push_back(arg.c_str());
  raw.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  Spawned result;
  if (g_spawn_sync(nullptr, const_cast<gchar**>(raw.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                   &err, &status, nullptr)) {
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The output pointers can stay null when the spawn fails, so each is checked before it is
  // copied.
  result.out = out != nullptr ? out : "";
  result.err = err != nullptr ? err : "";
  g_free(out);
  g_free(err);
  return result;
}

// The manager's Version property, read over a fresh connection to `address`.
std::string manager_version(const std::string& address) {
  ErrorSlot error;
  GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  // On failure the error text is returned instead of a version, so the failing EXPECT shows why.
  if (!connection) return std::string("connect failed: ") + error.get()->message;
  // Properties.Get on the manager object, with a 10 s timeout. The reply type is pinned to a tuple
  // holding one variant.
  VariantPtr reply(g_dbus_connection_call_sync(
      connection.get(), "org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", "org.freedesktop.systemd1.Manager", "Version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, error.out()));
  if (!reply) return std::string("call failed: ") + error.get()->message;
  // Takes the tuple's child 0, unwraps the variant inside it, and returns its string.
  VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  VariantPtr text(g_variant_get_variant(value.get()));
  return g_variant_get_string(text.get(), nullptr);
}

class RealSystemdHarness : public ::testing::Test {
 protected:
  // Every test in this fixture is skipped, with the harness's reason, where a real systemd cannot
  // be booted.
  void SetUp() override {
    if (auto reason = RealSystemd::unavailable_reason()) GTEST_SKIP() << "no real systemd here: " << *reason;
  }
};

TEST_F(RealSystemdHarness, BootsOnACopyOfTheRootAndLeavesTheMachineAlone) {
  // At boot systemd empties /tmp and writes /etc; neither may reach the machine.
  const fs::path marker = fs::temp_directory_path() / ("halvern-harness-marker-" + std::to_string(getpid()));
  std::ofstream(marker) << "still here\n";

  auto booted = RealSystemd::start();
  ASSERT_TRUE(booted.ok()) << booted.error().text;
  // The reference stays valid only while booted owns the harness, that is, until the test body
  // ends.
  RealSystemd& systemd = **booted;

  // rfind with position 0 checks that the version string begins with "252".
  EXPECT_EQ(manager_version(systemd.bus_address()).rfind("252", 0), 0u) << manager_version(systemd.bus_address());
  auto running = systemd.systemctl({"is-system-running"});
  ASSERT_TRUE(running.ok());
  // On failure, the list of failed units is printed as well, to show what kept the system from
  // reaching running.
  EXPECT_EQ(running->out, "running\n") << running->err << systemd.systemctl({"--failed"})->out;

  // Its PID 1 is systemd, in its own PID namespace.
  auto comm = systemd.run({"cat", "/proc/1/comm"});
  ASSERT_TRUE(comm.ok());
  EXPECT_EQ(comm->out, "systemd\n");
  EXPECT_NE(fs::read_symlink("/proc/self/ns/pid"), fs::read_symlink("/proc/" + std::to_string(systemd.pid()) + "/ns/pid"));

  const std::string unit = "halvern-harness-persistent.service";
  ASSERT_TRUE(systemd.write_persistent_unit(unit, "[Service]\nExecStart=/bin/true\n").ok());
  // The unit file is visible through the booted systemd's /proc/<pid>/root, but absent from the
  // machine's own /etc. The /tmp marker has also survived the boot.
  EXPECT_TRUE(fs::exists(fs::path("/proc") / std::to_string(systemd.pid()) / "root/etc/systemd/system" / unit));
  EXPECT_FALSE(fs::exists(fs::path("/etc/systemd/system") / unit));
  EXPECT_TRUE(fs::exists(marker));
  fs::remove(marker);
}

TEST_F(RealSystemdHarness, RunsTestUnitsAndReadsTheirJournalThroughTheWrapper) {
  auto booted = RealSystemd::start();
  ASSERT_TRUE(booted.ok()) << booted.error().text;
  RealSystemd& systemd = **booted;

  ASSERT_TRUE(systemd
                  .write_runtime_unit("halvern-harness-echo.service",
                                      "[Unit]\nDescription=Harness echo\n[Service]\nType=oneshot\n"
                                      "ExecStart=/bin/echo harness-echo-line\nRemainAfterExit=yes\n")
                  .ok());
  // The reload makes systemd read the new file before its properties are queried.
  ASSERT_TRUE(systemd.reload().ok());
  EXPECT_EQ(systemd.unit_property("halvern-harness-echo.service", "Description"), "Harness echo");
  auto started = systemd.systemctl({"start", "halvern-harness-echo.service"});
  ASSERT_TRUE(started.ok());
  ASSERT_EQ(started->exit_status, 0) << started->err;
  EXPECT_EQ(systemd.unit_property("halvern-harness-echo.service", "ActiveState"), "active");

  // The wrapper reads this systemd's journal, not the machine's.
  const auto read = spawn({systemd.journalctl_wrapper_dir() + "/journalctl", "-u", "halvern-harness-echo.service",
                           "--no-pager", "-o", "cat"});
  EXPECT_EQ(read.exit_status, 0) << read.err;
  EXPECT_NE(read.out.find("harness-echo-line"), std::string::npos) << read.out;
  // path_with_wrapper must begin with the wrapper directory, so that a plain journalctl lookup
  // finds the wrapper first.
  EXPECT_EQ(systemd.path_with_wrapper().rfind(systemd.journalctl_wrapper_dir() + ":", 0), 0u);
}

TEST_F(RealSystemdHarness, BusIsReachableForAnUnprivilegedUser) {
  auto booted = RealSystemd::start();
  ASSERT_TRUE(booted.ok()) << booted.error().text;
  RealSystemd& systemd = **booted;

  // The connection and a read-only call need no privilege; the socket must be reachable.
  const auto read = spawn({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "busctl",
                           "--address=" + systemd.bus_address(), "get-property", "org.freedesktop.systemd1",
                           "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager", "Version"});
  EXPECT_EQ(read.exit_status, 0) << read.err;
  EXPECT_NE(read.out.find("252"), std::string::npos) << read.out;
}

TEST_F(RealSystemdHarness, StopEndsTheNamespaceAndRemovesItsState) {
  auto booted = RealSystemd::start();
  ASSERT_TRUE(booted.ok()) << booted.error().text;
  RealSystemd& systemd = **booted;
  const pid_t pid = systemd.pid();
  // The socket path is the bus address without its unix:path= prefix. The harness state directory
  // lies two levels above the socket.
  const std::string socket = systemd.bus_address().substr(std::string("unix:path=").size());
  const fs::path state = fs::path(socket).parent_path().parent_path();
  ASSERT_TRUE(fs::exists(socket));

  std::vector<std::string> cgroups;
  // The harness lists the cgroups it created, one path per line, in a file in its state directory.
  std::ifstream listed(state / "cgroups");
  for (std::string line; std::getline(listed, line);) cgroups.push_back(line);
  ASSERT_FALSE(cgroups.empty());
  for (const auto& cgroup : cgroups) EXPECT_TRUE(fs::is_directory(cgroup)) << cgroup;

  systemd.stop();
  // kill with signal 0 only tests whether the process exists, so -1 means systemd is gone.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_FALSE(fs::exists(state));
  for (const auto& cgroup : cgroups) EXPECT_FALSE(fs::exists(cgroup)) << cgroup;
  systemd.stop();  // twice is harmless
}

}  // namespace
}  // namespace halvern
