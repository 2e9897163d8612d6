// Two instances of the program (a desktop login and an ssh -X session of one user) share one
// config.json and may save at the same moment. Neither may damage the file or fail the other.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "core/config/config_file.hpp"
#include "core/config/config_writer.hpp"
#include "tests/config/concurrent_versions.hpp"
#include "tests/config/print_records.hpp"
#include "tests/config/temp_dir.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

// Each child saves this many times; it is passed as the child's third argument.
constexpr int kSavesEach = 1500;

// pid stays -1 when the spawn failed; output is the read end of the pipe that carries the child's
// stdout.
struct Saver {
  pid_t pid = -1;
  int output = -1;
};

// The child gets the pipe's write end as stdout and closes the read end. The parent closes its own
// write end, so read_all sees end of file once the child has exited.
Saver start_saver(const fs::path& path, int version) {
  int out[2];
  // A pipe failure returns a Saver with pid -1, which the test's ASSERT_GE catches.
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = HALVERN_CONCURRENT_SAVER;
  std::string argument = path.string();
  std::string number = std::to_string(version);
  std::string saves = std::to_string(kSavesEach);
  char* argv[] = {program.data(), argument.data(), number.data(), saves.data(), nullptr};
  Saver saver;
  if (posix_spawn(&saver.pid, program.c_str(), &actions, nullptr, argv, environ) != 0) saver.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  saver.output = out[0];
  return saver;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

// waitpid with WNOHANG returns 0 while the child runs. Once the child has ended it is reaped, and
// later calls return -1, which also counts as not running.
bool running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

TEST(ConfigConcurrentSave, TwoProcessesSavingAtOnceLeaveOneWholeConfiguration) {
  TempDir dir;
  const fs::path path = dir.path() / "service-halvern" / "config.json";
  const std::array<std::string, 2> texts = {encode_config_file(concurrent_version(0)),
                                            encode_config_file(concurrent_version(1))};
  // The file starts as the long version, so a short text written over it in place would leave the
  // long one's tail, which the reads below would catch.
  ASSERT_TRUE(save_config(path, concurrent_version(1), [](AppConfig) {}, [] {}).ok());

  const std::array<Saver, 2> savers = {start_saver(path, 0), start_saver(path, 1)};
  for (const Saver& saver : savers) ASSERT_GE(saver.pid, 0);
  int reads = 0;
  int damaged_reads = 0;
  std::string first_damage;
  // The file is read as fast as possible while either child runs; any text that is not exactly one
  // of the two encodings counts as damage, and only the first such text is kept.
  while (running(savers[0].pid) || running(savers[1].pid)) {
    const std::string text = read_file(path);
    ++reads;
    if (text != texts[0] && text != texts[1] && damaged_reads++ == 0) first_damage = text;
  }
  // Both have ended and been reaped; their reports wait in the pipes.
  for (std::size_t i = 0; i < savers.size(); ++i) {
    std::istringstream report(read_all(savers[i].output));
    int failed = -1, damaged = -1;
    std::string first_failure;
    // The report reads "<failed> <damaged> <first failure>"; -1 stays in either count when the
    // line cannot be parsed, which fails the checks below.
    report >> failed >> damaged;
    std::getline(report >> std::ws, first_failure);
    EXPECT_EQ(failed, 0) << "saver " << i << " failed saves, the first with: " << first_failure;
    EXPECT_EQ(damaged, 0) << "saver " << i << " read a damaged file after a successful save";
  }
  EXPECT_EQ(damaged_reads, 0) << "of " << reads << " reads; the first damaged one:\n" << first_damage;

  const AppConfig loaded = load_config(path);
  EXPECT_TRUE(loaded == concurrent_version(0) || loaded == concurrent_version(1));
  // Only config.json may remain, with no temporary file of any save left beside it.
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    EXPECT_EQ(entry.path(), path) << "left behind";
  }
  std::cout << "reads of config.json while both saved: " << reads << "\n";
}

}  // namespace
}  // namespace halvern
