#pragma once
// The process-wide loggers: one per log target, to standard error with time, level and target.
// SPDLOG_LEVEL sets the filter ("warn", or "service_halvern_lib::tray=debug,info"); default info.

namespace halvern {

void install_logging();

}  // namespace halvern
