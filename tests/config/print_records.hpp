#pragma once
// Readable failure output: records print as the JSON the writer makes of them.
#include <ostream>

#include "core/config/config_writer.hpp"

namespace halvern {

inline void PrintTo(const AppConfig& config, std::ostream* out) { *out << to_json(config).dump(); }
inline void PrintTo(const Settings& settings, std::ostream* out) { *out << to_json(settings).dump(); }
inline void PrintTo(const Stack& stack, std::ostream* out) { *out << to_json(stack).dump(); }

}  // namespace halvern
