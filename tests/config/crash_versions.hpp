#pragma once
// The configurations the crash test's saver cycles through.
#include <string>

#include "core/config/records.hpp"

namespace halvern {

constexpr int kCrashVersions = 3;

// Large enough that a kill often lands while the file is being written.
inline AppConfig crash_version(int number) {
  AppConfig config;
  config.favorites = {"v" + std::to_string(number) + ".service"};
  for (int i = 0; i < 100; ++i) {
    config.stacks.push_back(Stack{"stack-" + std::to_string(i), "Versión " + std::to_string(number), "#22c55e",
                                  {"a" + std::to_string(i) + ".service", "b.service", "c.service"}, i % 2 == 0});
  }
  config.settings.language = number % 2 == 0 ? "es" : "en";
  return config;
}

}  // namespace halvern
