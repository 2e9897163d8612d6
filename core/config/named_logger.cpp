/*
 * Returns the spdlog logger registered under a name, creating one on standard error when it is
 * missing. If creation throws, it returns the registered logger or else the default one.
 */
#include "core/config/named_logger.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>

namespace halvern {

std::shared_ptr<spdlog::logger> named_logger(const std::string& name) {
  if (auto logger = spdlog::get(name)) return logger;
  try {
    return spdlog::stderr_color_mt(name);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered it in between.
    if (auto logger = spdlog::get(name)) return logger;
    return spdlog::default_logger();
  }
}

}  // namespace halvern
