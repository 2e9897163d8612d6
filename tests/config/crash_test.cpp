// A save killed at any moment must leave config.json holding either the previous or the new
// configuration, never a damaged file that would make the next start fall back to defaults.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "core/config/config_file.hpp"
#include "tests/config/crash_versions.hpp"
#include "tests/config/print_records.hpp"
#include "tests/config/temp_dir.hpp"

namespace halvern {
namespace {

namespace fs = std::filesystem;

// Starts the saver with its standard output on a pipe; returns its pid and the pipe's read end.
std::pair<pid_t, int> start_saver(const fs::path& path) {
  int out[2];
  if (::pipe(out) != 0) return {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = HALVERN_CRASH_SAVER;
  std::string argument = path.string();
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  return {pid, out[0]};
}

TEST(ConfigCrash, KilledSaveLeavesTheOldOrTheNewConfiguration) {
  TempDir dir;
  const fs::path path = dir.path() / "service-halvern" / "config.json";
  std::vector<AppConfig> versions;
  for (int i = 0; i < kCrashVersions; ++i) versions.push_back(crash_version(i));

  // Kills are spread over about two saves, whatever a save costs on this machine.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(save_config(path, versions[0], [](AppConfig) {}, [] {}).ok());
  const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

  const auto seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, 2 * save_us.count() + 100);
  int killed_mid_save = 0;
  for (int round = 0; round < 200; ++round) {
    const auto [child, ready] = start_saver(path);
    ASSERT_GE(child, 0);
    char byte = 0;
    const ssize_t got = ::read(ready, &byte, 1);
    ::close(ready);
    ASSERT_EQ(got, 1) << "the saver stopped before its first save";
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself, status " << status;

    // Evidence that kills land inside saves: a temporary file left behind, written or not.
    // Never read by a load; cleared here so that each round counts its own.
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
      if (!is_temporary_sibling(path, entry.path())) continue;
      ++killed_mid_save;
      fs::remove(entry.path());
    }

    const AppConfig loaded = load_config(path);
    ASSERT_TRUE(loaded == versions[0] || loaded == versions[1] || loaded == versions[2])
        << "round " << round << ", seed " << seed;
    ASSERT_FALSE(fs::exists(backup_sibling(path))) << "round " << round << ", seed " << seed;
  }
  std::cout << "save: " << save_us.count() << " us; kills inside a save, before its rename: " << killed_mid_save
            << " of 200\n";
}

}  // namespace
}  // namespace halvern
