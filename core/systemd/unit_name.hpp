#pragma once
#include <string_view>

#include "core/result.hpp"

namespace halvern {

// Service units only: checked before any D-Bus call, child process or file write.
Status validate_unit_name(std::string_view name);

}  // namespace halvern
