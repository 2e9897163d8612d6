#pragma once
// The two configurations that the concurrent-save test's savers write: one short, one long, so
// that a short text written over a long one in a shared file would leave the long one's tail.
#include "core/config/records.hpp"

namespace halvern {

inline AppConfig concurrent_version(int number) {
  AppConfig config;
  config.favorites = {"saver-" + std::to_string(number) + ".service"};
  if (number == 0) return config;
  for (int i = 0; i < 40; ++i) {
    config.stacks.push_back(Stack{"stack-" + std::to_string(i), "Pila larga", "#22c55e",
                                  {"a" + std::to_string(i) + ".service", "b.service"}, false});
  }
  return config;
}

}  // namespace halvern
