#include "src/shell/logging.hpp"

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <array>
#include <memory>

namespace halvern {

void install_logging() {
  if (spdlog::get("service_halvern_lib")) return;
  // The filter is read before the loggers exist so that initialize_logger applies it to each.
  spdlog::cfg::load_env_levels();
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  for (const char* target : std::array{"service_halvern_lib", "service_halvern_lib::tray", "halvern_core::config"}) {
    auto logger = std::make_shared<spdlog::logger>(target, sink);
    spdlog::initialize_logger(logger);
    logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ %n: %v");
  }
}

}  // namespace halvern
