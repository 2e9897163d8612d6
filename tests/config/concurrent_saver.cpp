// Saves one of the concurrent-save test's configurations over and over, as a second instance of
// the program in another session would. After each save that reports success it reads the file
// back, which must hold one of the two configurations whole. Prints
// "<failed saves> <damaged reads> <first failure>" when done.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/config/config_file.hpp"
#include "core/config/config_writer.hpp"
#include "core/errors.hpp"
#include "tests/config/concurrent_versions.hpp"
#include "tests/config/temp_dir.hpp"

int main(int argc, char** argv) {
  if (argc != 4) return 1;
  const std::filesystem::path path = argv[1];
  const int mine = std::atoi(argv[2]);
  const int saves = std::atoi(argv[3]);
  const std::string texts[] = {halvern::encode_config_file(halvern::concurrent_version(0)),
                               halvern::encode_config_file(halvern::concurrent_version(1))};
  int failed = 0;
  int damaged = 0;
  std::string first_failure = "-";
  for (int i = 0; i < saves; ++i) {
    const auto saved = halvern::save_config(path, halvern::concurrent_version(mine), [](halvern::AppConfig) {}, [] {});
    if (!saved) {
      if (failed++ == 0) first_failure = halvern::error_message(saved.error());
      continue;
    }
    const std::string text = halvern::read_file(path);
    if (text != texts[0] && text != texts[1]) ++damaged;
  }
  std::printf("%d %d %s\n", failed, damaged, first_failure.c_str());
  return 0;
}
