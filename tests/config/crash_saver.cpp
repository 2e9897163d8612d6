// Saves the crash test's configurations over and over until it is killed. Writes one byte to
// standard output once the first save is done.
#include <unistd.h>

#include <vector>

#include "core/config/config_file.hpp"
#include "tests/config/crash_versions.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  std::vector<halvern::AppConfig> versions;
  for (int i = 0; i < halvern::kCrashVersions; ++i) versions.push_back(halvern::crash_version(i));
  for (std::size_t i = 1;; ++i) {
    if (!halvern::save_config(argv[1], versions[i % versions.size()], [](halvern::AppConfig) {}, [] {}).ok()) return 2;
    if (i == 1) {
      const char byte = 1;
      if (::write(STDOUT_FILENO, &byte, 1) != 1) return 3;
    }
  }
}
