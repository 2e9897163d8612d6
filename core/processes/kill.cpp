#include "core/processes/kill.hpp"

#include <gio/gio.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "core/glib_ptr.hpp"
#include "core/runtime/runtime.hpp"

namespace halvern {
namespace {

struct Wait {
  bool done = false;
  ErrorPtr error;
};

void on_child_ended(GObject* source, GAsyncResult* result, gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  ErrorSlot error;
  if (!g_subprocess_wait_finish(G_SUBPROCESS(source), result, error.out())) wait->error = error.take();
  wait->done = true;
}

// polkit asks the user; the system's kill then runs with raised rights. Its output is the
// user's to see, so the streams are inherited.
Status kill_through_pkexec(std::uint32_t pid, bool force) {
  const std::string id = std::to_string(pid);
  const char* const argv[] = {"pkexec", "kill", "-s", force ? "KILL" : "TERM", id.c_str(), nullptr};
  const GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDIN_INHERIT));
  ErrorSlot error;
  const GObjectPtr<GSubprocess> child(g_subprocess_launcher_spawnv(launcher.get(), argv, error.out()));
  if (!child) return io_error_from_gerror(error.get());

  // No time limit: the user may take as long as needed to answer the polkit agent.
  Wait wait;
  g_subprocess_wait_async(child.get(), nullptr, on_child_ended, &wait);
  await_until([&] { return wait.done; });
  if (wait.error) return io_error_from_gerror(wait.error.get());

  if (!g_subprocess_get_if_exited(child.get())) return CoreError::process_permission(pid);
  switch (g_subprocess_get_exit_status(child.get())) {
    case 0: return {};
    case 126:  // the user dismissed the authentication dialog
    case 127:  // not authorised, or no authorisation could be obtained
      return CoreError::unauthorized();
    default: return CoreError::process_permission(pid);
  }
}

}  // namespace

Status kill_process(std::uint32_t pid, bool force) {
  // Ids that are negative as the kernel's signed pid_t would address process groups.
  if (pid > static_cast<std::uint32_t>(INT32_MAX)) return CoreError::process_not_found(pid);
  // 0 is our own process group and 1 is init: never signalled from here.
  if (pid == 0 || pid == 1) return CoreError::process_permission(pid);
  if (::kill(static_cast<pid_t>(pid), force ? SIGKILL : SIGTERM) == 0) return {};
  const int failure = errno;
  if (failure == ESRCH) return CoreError::process_not_found(pid);
  if (failure != EPERM) return CoreError::io_errno(failure);
  return kill_through_pkexec(pid, force);
}

}  // namespace halvern
