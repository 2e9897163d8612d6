/*
 * Boots and drives a systemd in its own namespaces through an external boot script. start() checks
 * the prerequisites, makes a state directory and spawns the script with a pipe on its stdin. It
 * then polls files the script writes there ("ready" holding the bus address, "failed", "pid",
 * "boot.log") until the boot is ready, fails, the script exits or the time limit passes. Later
 * calls reach the booted systemd by its recorded pid: commands go through nsenter and unit files
 * through /proc/PID/root. stop() closes the pipe, reaps the script with SIGKILL as the fallback,
 * and removes the state directory.
 */
#include "tests/support/real_systemd.hpp"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/glib_ptr.hpp"

// posix_spawn takes this to hand the script this process's environment.
extern char** environ;

namespace halvern {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: the script bounds its own wait for the bus at 60 s.
constexpr auto kBootLimit = 90s;
// How long stop() waits for the script to end after the pipe closes before it kills.
constexpr auto kStopLimit = 40s;
// Only its presence is checked here; the script does the booting.
constexpr const char* kSystemdBinary = "/lib/systemd/systemd";

// __FILE__ holds the source path at compile time, so the script is found only where the source
// tree sits when the tests run.
fs::path boot_script() { return fs::path(__FILE__).parent_path() / "real-systemd-boot.sh"; }

// A missing file yields an empty string, not an error, which the polling loop in start relies on.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Strips only trailing newlines and spaces, so "unix:path=X\n" becomes "unix:path=X". Leading
// whitespace and tabs stay.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Scans backward until count+1 newlines are passed or the text is used up, so short text is
// returned whole. For example, "a\nb\nc\n" with count 1 stops at index 3 and gives "\nc\n".
std::string last_lines(const std::string& text, std::size_t count) {
  std::size_t start = text.size();
  for (std::size_t found = 0; start > 0 && found <= count; --start) {
    if (text[start - 1] == '\n') ++found;
  }
  return text.substr(start);
}

// Waits for a child of ours up to `limit`; true when it has ended (and is reaped).
bool reap_within(pid_t child, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    // WNOHANG turns the wait into a poll, so the deadline is checked every 20 ms.
    const pid_t done = waitpid(child, &status, WNOHANG);
    // ECHILD means the pid is no longer ours to wait for, which is taken as ended.
    if (done == child || (done < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// Whether the manager answers a property read on the bus at `address`.
bool manager_answers(const std::string& address) {
  ErrorSlot error;
  GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  if (!connection) return false;
  // The Version property can be read only once systemd owns its name on this bus. NO_AUTO_START
  // keeps the bus from trying to activate it, and each try is bounded at 5 s.
  VariantPtr reply(g_dbus_connection_call_sync(
      connection.get(), "org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", "org.freedesktop.systemd1.Manager", "Version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5'000, nullptr, error.out()));
  // Closed at once, since restart_bus calls this again every 50 ms.
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  return reply != nullptr;
}

}  // namespace

std::optional<std::string> RealSystemd::unavailable_reason() {
  if (geteuid() != 0) return "booting a real systemd needs root (running as uid " + std::to_string(geteuid()) + ")";
  for (const char* tool : {"unshare", "nsenter", "setpriv", "busctl", "bash"}) {
    GCharPtr found(g_find_program_in_path(tool));
    if (!found) return std::string(tool) + " is not installed";
  }
  if (access(kSystemdBinary, X_OK) != 0) return std::string(kSystemdBinary) + " is missing";
  if (access(boot_script().c_str(), X_OK) != 0) return boot_script().string() + " is missing or not executable";
  return std::nullopt;
}

Result<std::unique_ptr<RealSystemd>> RealSystemd::start() {
  // An impossible boot becomes an ordinary io error here; callers that want to skip instead ask
  // unavailable_reason first.
  if (auto reason = unavailable_reason()) return CoreError::io(*reason);

  std::string state_template = (fs::temp_directory_path() / "halvern-systemd-XXXXXX").string();
  // mkdtemp rewrites the string's buffer through data(), so state_template then holds the real
  // directory.
  if (mkdtemp(state_template.data()) == nullptr) return CoreError::io_errno(errno);
  // Made before the pipe and the spawn, so its destructor runs stop() and removes the state
  // directory on every early return from here on.
  std::unique_ptr<RealSystemd> systemd(new RealSystemd());
  systemd->state_dir_ = state_template;
  const fs::path state = systemd->state_dir_;

  int lifeline[2];
  // O_CLOEXEC keeps both ends out of other children. The read end still reaches the script,
  // because dup2 onto stdin clears the flag on the copy.
  if (pipe2(lifeline, O_CLOEXEC) != 0) return CoreError::io_errno(errno);
  systemd->lifeline_ = lifeline[1];

  // The script reads the pipe until its end: only this process holds the write end, so the
  // systemd goes down (and the state directory goes) when we close it or die. Its own output
  // goes to the boot log.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, lifeline[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // File actions run in order, so stderr duplicates the /dev/null just opened as stdout.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const std::string script = boot_script().string();
  std::string remove_state = "--remove-state";
  std::vector<char*> argv{const_cast<char*>(script.c_str()), systemd->state_dir_.data(), remove_state.data(), nullptr};
  const int spawned = posix_spawn(&systemd->script_, script.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // After this the read end lives only in the script, and this process keeps only the write end.
  close(lifeline[0]);
  if (spawned != 0) {
    // posix_spawn returns the error number instead of setting errno. script_ is reset so stop()
    // never waits on an unset pid.
    systemd->script_ = -1;
    return CoreError::io("could not run " + script + ": " + std::string(g_strerror(spawned)));
  }

  const auto deadline = std::chrono::steady_clock::now() + kBootLimit;
  std::string failure;
  while (true) {
    // An empty ready file counts as not yet written. ready is checked before failed, so ready wins
    // when both exist.
    if (fs::exists(state / "ready") && !trimmed(read_file(state / "ready")).empty()) break;
    if (fs::exists(state / "failed")) {
      failure = trimmed(read_file(state / "failed"));
      break;
    }
    int status = 0;
    if (waitpid(systemd->script_, &status, WNOHANG) == systemd->script_) {
      // The script is already reaped here, so it is cleared to keep stop() from waiting on it.
      systemd->script_ = -1;
      failure = "the boot script ended before systemd was ready";
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      failure = "systemd was not ready within " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kBootLimit).count()) + " s";
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (!failure.empty()) {
    // Read before stop(), because stop() removes the state directory along with the log.
    const std::string log = last_lines(read_file(state / "boot.log"), 20);
    systemd->stop();
    return CoreError::io("a real systemd did not boot: " + failure + "\n--- boot log (last lines) ---\n" + log);
  }

  systemd->address_ = trimmed(read_file(state / "ready"));
  // Read only after ready appears. std::stol skips leading whitespace and stops at the trailing
  // newline.
  systemd->pid_ = static_cast<pid_t>(std::stol(read_file(state / "pid")));

  systemd->wrapper_dir_ = (state / "bin").string();
  return systemd;
}

RealSystemd::~RealSystemd() { stop(); }

void RealSystemd::stop() {
  // Closing the write end gives the script end of file on stdin, its signal to bring systemd down.
  // Each field is reset, so a second call does nothing.
  if (lifeline_ >= 0) {
    close(lifeline_);
    lifeline_ = -1;
  }
  // script_ is -1 after a failed spawn or after start already reaped the script.
  if (script_ > 0) {
    if (!reap_within(script_, kStopLimit)) {
      // The namespace ends with its PID 1, and every process in it with that.
      if (pid_ > 0) kill(pid_, SIGKILL);
      kill(script_, SIGKILL);
      // A last bounded wait; script_ is cleared even if the script is still not reaped.
      reap_within(script_, 5s);
    }
    script_ = -1;
  }
  pid_ = -1;
  if (!state_dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(state_dir_, ignored);
    state_dir_.clear();
  }
}

std::string RealSystemd::path_with_wrapper() const {
  const char* path = g_getenv("PATH");
  // With wrapper directory D and PATH "/usr/bin", this gives "D:/usr/bin". An unset PATH falls
  // back to "/usr/bin:/bin".
  return wrapper_dir_ + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

Status RealSystemd::write_file(const std::string& directory, std::string_view name, std::string_view contents) {
  const fs::path dir = directory;
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return CoreError::io("could not make " + dir.string() + ": " + error.message());
  const fs::path file = dir / std::string(name);
  // trunc replaces any earlier unit of the same name.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << contents;
  out.close();
  // close flushes the data, so write errors show in the stream state only after it.
  if (!out) return CoreError::io("could not write " + file.string());
  return {};
}

Status RealSystemd::write_runtime_unit(std::string_view name, std::string_view contents) const {
  // /proc/PID/root is the root as systemd sees it, so the file lands inside its copy-on-write root
  // and not on the machine's own.
  return write_file("/proc/" + std::to_string(pid_) + "/root/run/systemd/system", name, contents);
}

Status RealSystemd::write_persistent_unit(std::string_view name, std::string_view contents) const {
  return write_file("/proc/" + std::to_string(pid_) + "/root/etc/systemd/system", name, contents);
}

Status RealSystemd::write_shared_unit(std::string_view name, std::string_view contents) const {
  return write_file(state_dir_ + "/units", name, contents);
}

Status RealSystemd::reload() const {
  auto done = systemctl({"daemon-reload"});
  if (!done) return done.error();
  // A command that runs but exits non-zero becomes an error carrying its stderr.
  if (done->exit_status != 0) return CoreError::io("daemon-reload failed: " + done->err);
  return {};
}

Status RealSystemd::restart_bus() const {
  auto restarted = systemctl({"restart", "dbus.service"});
  if (!restarted) return restarted.error();
  if (restarted->exit_status != 0) return CoreError::io("restarting dbus.service failed: " + restarted->err);
  // systemd joins the new bus on its own, a moment after the daemon is up.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // systemd rejoins the new bus on its own. This polls every 50 ms, for at most 30 s.
  while (!manager_answers(address_)) {
    if (std::chrono::steady_clock::now() >= deadline) return CoreError::io("the manager did not return to the bus");
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

Result<RealSystemd::Output> RealSystemd::run(const std::vector<std::string>& argv) const {
  if (pid_ <= 0) return CoreError::io("the real systemd is not running");
  const std::string target = std::to_string(pid_);
  // -m and -p enter systemd's mount and PID namespaces, so the program named in argv is looked up
  // in systemd's filesystem, while nsenter itself is found on our PATH.
  std::vector<const char*> full{"nsenter", "-t", target.c_str(), "-m", "-p"};
  for (const auto& arg : argv) full.push_back(arg.c_str());
  full.push_back(nullptr);

  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait_status = 0;
  ErrorSlot error;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(full.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, &out, &err, &wait_status, error.out());
  // Ownership is taken at once, so both buffers are freed on every path, including the error
  // return.
  GCharPtr owned_out(out);
  GCharPtr owned_err(err);
  if (!ran) return CoreError::io(std::string("could not run nsenter: ") + error.get()->message);
  Output result;
  // A child killed by a signal reports -1.
  result.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.out = out != nullptr ? out : "";
  result.err = err != nullptr ? err : "";
  return result;
}

Result<RealSystemd::Output> RealSystemd::systemctl(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"systemctl", "--no-pager"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

Result<RealSystemd::Output> RealSystemd::journalctl(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"journalctl", "--no-pager"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

std::string RealSystemd::unit_property(std::string_view unit, std::string_view property) const {
  auto shown = systemctl({"show", "--property=" + std::string(property), "--value", std::string(unit)});
  // An empty result can mean a failure or a property whose value is empty.
  if (!shown || shown->exit_status != 0) return {};
  return trimmed(shown->out);
}

}  // namespace halvern
