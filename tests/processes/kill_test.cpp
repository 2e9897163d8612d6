/*
 * Tests kill_process: refused ids, signals to the test's own children, a TERM the target ignores
 * and a pid already gone. The helper binary is then run as an unprivileged user, with a stub
 * pkexec as the only one on its search path, to check the escalation branch and the JSON it
 * prints. StubDir holds the stub and what it recorded, Target picks a process that user may not
 * signal, and the last test checks how GError values become io errors.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/glib_ptr.hpp"
#include "core/processes/kill.hpp"
#include "core/processes/proc_reader.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/processes/children.hpp"
#include "tests/processes/fake_proc.hpp"

// Read by kill_as_unprivileged, which copies the environment apart from PATH.
extern char** environ;

namespace halvern {
namespace {

using testing::Child;

// Every direct kill_process call in this file goes through here, so a TaskScope is alive during
// the call.
Status kill_in_task(std::uint32_t pid, bool force) {
  TaskScope scope;
  return kill_process(pid, force);
}

// Lasts far longer than any test; the owning Child kills it with SIGKILL at scope end.
pid_t spawn_sleeper() { return testing::spawn({"/bin/sleep", "600"}); }

TEST(KillProcess, GuardedIdsNeverReachTheKernel) {
  struct Case {
    std::uint32_t pid;
    const char* kind;
    const char* message;
  };
  // Ids 0 and 1 give permission errors; the two large ids do not fit a positive pid_t and give
  // not-found. Both force values must give the same answer.
  const Case cases[] = {
      {0, "processPermission", "No hay permisos para enviar la señal al proceso 0"},
      {1, "processPermission", "No hay permisos para enviar la señal al proceso 1"},
      {2147483648U, "processNotFound", "El proceso 2147483648 ya no existe"},
      {4294967295U, "processNotFound", "El proceso 4294967295 ya no existe"},
  };
  for (const auto& c : cases) {
    for (const bool force : {false, true}) {
      const Status status = kill_in_task(c.pid, force);
      ASSERT_FALSE(status.ok()) << c.pid;
      EXPECT_EQ(error_kind(status.error()), c.kind);
      EXPECT_EQ(error_message(status.error()), c.message);
    }
  }
}

TEST(KillProcess, OwnChildGetsTheSignalAsked) {
  for (const bool force : {false, true}) {
    Child child(spawn_sleeper());
    ASSERT_TRUE(testing::eventually([&] { return testing::state_of(child.pid()) == 'S'; }));
    const Status status = kill_in_task(static_cast<std::uint32_t>(child.pid()), force);
    EXPECT_TRUE(status.ok()) << error_message(status.error());
    // end(0) only reaps, so the wait status shows the signal kill_process sent, not the
    // destructor's.
    const int ended = child.end(0);
    ASSERT_TRUE(WIFSIGNALED(ended));
    // force chooses SIGKILL; otherwise SIGTERM.
    EXPECT_EQ(WTERMSIG(ended), force ? SIGKILL : SIGTERM);
  }
}

TEST(KillProcess, TermIgnoredStillAnswersSuccess) {
  // In the child pid() is 0 and the pause loop never returns; in the parent the destructor's
  // SIGKILL ends the child despite the ignored TERM.
  Child child(::fork());
  if (child.pid() == 0) {
    ::signal(SIGTERM, SIG_IGN);
    while (true) ::pause();
  }
  // Waits until /proc shows the ignore mask, so the TERM cannot arrive before SIG_IGN is in place.
  ASSERT_TRUE(testing::eventually([&] {
    const std::string status = testing::read_file("/proc/" + std::to_string(child.pid()) + "/status");
    return status.find("SigIgn:\t0000000000004000") != std::string::npos;
  }));
  EXPECT_TRUE(kill_in_task(static_cast<std::uint32_t>(child.pid()), false).ok());
  // Success is reported though the TERM was ignored; the pause gives a handled TERM time to show
  // before the child is checked to be still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(testing::state_of(child.pid()), 'Z');  // still running
}

TEST(KillProcess, VanishedIdIsNotFound) {
  // The child exits and is reaped at once, so its id names no live process when kill_process sees
  // it.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const Status status = kill_in_task(static_cast<std::uint32_t>(gone), false);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), CoreError::process_not_found(static_cast<std::uint32_t>(gone)));
}

// A directory where an unprivileged user may run a stub pkexec and leave what it recorded.
struct StubDir {
  testing::FakeProc dir;  // only for its temporary directory
  // Mode 0777 lets the child that dropped to nobody write the args file here.
  StubDir() { ::chmod(dir.root().c_str(), 0777); }
  std::string path() const { return dir.root().string(); }

  void install_pkexec(const std::string& ending) const {
    const auto stub = dir.root() / "bin" / "pkexec";
    // The stub writes each argument on its own line to args, then runs `ending`; its exit status,
    // such as 126 for "exit 126", is what the helper reads.
    dir.write("bin/pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + path() + "/args\n" + ending + "\n");
    ::chmod((dir.root() / "bin").c_str(), 0755);
    ::chmod(stub.c_str(), 0755);
  }
  // Empty when the stub never ran.
  std::string recorded() const { return testing::read_file(path() + "/args"); }
};

// kill_process in a child that is not root, with `path` as its search path: its answer as the
// helper prints it. When the tests run as root the child drops to nobody first.
std::string kill_as_unprivileged(pid_t target, bool force, const std::string& path) {
  // Keeps every variable but PATH, which becomes `path`, so pkexec can only be found in the stub
  // directory.
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with("PATH=")) continue;
    env_text.emplace_back(*entry);
  }
  env_text.push_back("PATH=" + path);
  std::vector<char*> env;
  for (auto& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string id = std::to_string(target);
  std::string helper = HALVERN_PROCESS_HELPER;
  std::string mode = "kill";
  std::string forced = force ? "1" : "0";
  char* argv[] = {helper.data(), mode.data(), id.data(), forced.data(), nullptr};

  // Captures the helper's stdout; the parent closes its copy of the write end so the read loop
  // sees end of file.
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    // Groups and gid go first, since after setresuid to nobody the process may no longer change
    // them. Exit 3 and 4 mark failed dropping and failed exec.
    if (::geteuid() == 0) {
      const gid_t nobody_group = 65534;
      const uid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody_group, nobody_group, nobody_group) != 0 ||
          ::setresuid(nobody, nobody, nobody) != 0) {
        ::_exit(3);
      }
    }
    ::execve(argv[0], argv, env.data());
    ::_exit(4);
  }
  ::close(out[1]);
  std::string answer;
  char buffer[256];
  ssize_t length = 0;
  while ((length = ::read(out[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(length));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A failed run becomes text holding the raw wait status, so the mismatch shows in the assertion.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "helper ended with " + std::to_string(status);
  // Drops only one trailing newline.
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

// A process the unprivileged child may not signal: our own root-owned sleeper when we are root,
// else any process of another user.
struct Target {
  // Set only when running as root; owning it ends the sleeper with the Target.
  std::optional<Child> sleeper;
  pid_t pid = -1;
  // As root, the sleeper spawned here belongs to root, which nobody may not signal. Otherwise the
  // scan keeps the last process met with id above 1, a known uid other than the real one, and no
  // kernel-thread flag; pid stays -1 when none fits.
  Target() {
    if (::geteuid() == 0) {
      sleeper.emplace(spawn_sleeper());
      pid = sleeper->pid();
      return;
    }
    ProcReader reader;
    reader.refresh_processes();
    for (const auto& [id, entry] : reader.processes()) {
      if (id > 1 && entry.uid && *entry.uid != ::getuid() && !entry.kernel_thread) pid = static_cast<pid_t>(id);
    }
  }
};

TEST(KillProcess, RefusedSignalGoesThroughPkexecAndReadsItsExit) {
  struct Case {
    const char* ending;
    bool force;
    std::string answer;
  };
  // Exit 0 answers null; exit 126 or 127 answers unauthorized; any other end, including the stub
  // killing itself, leaves the original permission error, named by an empty answer here.
  const Case cases[] = {
      {"exit 0", false, "null"},
      {"exit 0", true, "null"},
      {"exit 126", false, R"({"kind":"unauthorized","message":"Autorización denegada o cancelada"})"},
      {"exit 127", true, R"({"kind":"unauthorized","message":"Autorización denegada o cancelada"})"},
      {"exit 1", false, ""},
      {"kill -9 $$", false, ""},
  };
  Target target;
  if (target.pid <= 0) {
    GTEST_SKIP() << "no process of another user to target";
  }
  const std::string id = std::to_string(target.pid);
  const std::string permission =
      R"({"kind":"processPermission","message":"No hay permisos para enviar la señal al proceso )" + id + R"("})";
  for (const auto& c : cases) {
    // A new stub directory each case, so an args file from an earlier case cannot match.
    StubDir stub;
    stub.install_pkexec(c.ending);
    const std::string answer = kill_as_unprivileged(target.pid, c.force, stub.path() + "/bin");
    EXPECT_EQ(answer, c.answer.empty() ? permission : c.answer) << c.ending;
    // pkexec must be asked for "kill -s TERM <id>" or KILL when forced, one argument per line.
    EXPECT_EQ(stub.recorded(), std::string("kill\n-s\n") + (c.force ? "KILL" : "TERM") + "\n" + id + "\n") << c.ending;
  }
  // Only the root-owned sleeper can be checked untouched afterwards.
  if (target.sleeper) {
    EXPECT_EQ(testing::state_of(target.pid), 'S');  // the stub signalled nothing
  }
}

TEST(KillProcess, MissingPkexecIsAnIoErrorWithTheSystemText) {
  Target target;
  if (target.pid <= 0) {
    GTEST_SKIP() << "no process of another user to target";
  }
  // The empty directory becomes PATH, so no pkexec is found and the system's ENOENT text is
  // expected.
  StubDir empty;
  EXPECT_EQ(kill_as_unprivileged(target.pid, false, empty.path()),
            R"j({"kind":"io","message":"Error de E/S: No such file or directory (os error 2)"})j");
}

TEST(KillProcess, GlibFailuresMapToTheirErrno) {
  struct Case {
    GQuark domain;
    int code;
    std::string message;
  };
  // Spawn NOENT and ACCES and I/O NOT_FOUND map to their errno text with the os error number;
  // other codes keep the GError message.
  const Case cases[] = {
      {G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT, "Error de E/S: No such file or directory (os error 2)"},
      {G_SPAWN_ERROR, G_SPAWN_ERROR_ACCES, "Error de E/S: Permission denied (os error 13)"},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Error de E/S: No such file or directory (os error 2)"},
      {G_IO_ERROR, G_IO_ERROR_FAILED, "Error de E/S: something odd"},
  };
  for (const auto& c : cases) {
    const ErrorPtr error(g_error_new_literal(c.domain, c.code, "something odd"));
    EXPECT_EQ(error_message(io_error_from_gerror(error.get())), c.message);
  }
}

}  // namespace
}  // namespace halvern
