#pragma once
// The process-wide loggers: one per log target, to standard error with time, level and target.
// SPDLOG_LEVEL sets the filter ("warn", or "service_halvern_lib::tray=debug,info"); default info.
// Entries of the filter that cannot be read are ignored with a warning.

#include <string>
#include <string_view>
#include <vector>

namespace halvern {

void install_logging();

// A logging filter split into what the level loader may apply and the entries it cannot read:
// those whose level is no level name, or the whole filter when it is longer than it reads.
struct LoggingFilter {
  std::string valid;                 // the readable entries, comma-separated, in order
  std::vector<std::string> invalid;  // as written, without surrounding blanks
};
LoggingFilter split_logging_filter(std::string_view filter);

}  // namespace halvern
