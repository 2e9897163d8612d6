#pragma once
// Loggers by target name. The shell sets up the process-wide sinks and level; until it does, a
// logger missing from the registry is created on standard error.

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace halvern {

std::shared_ptr<spdlog::logger> named_logger(const std::string& name);

}  // namespace halvern
