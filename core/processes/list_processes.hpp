#pragma once
// The body of the list_processes command.

#include <memory>

#include "core/json.hpp"
#include "core/processes/process_monitor.hpp"
#include "core/result.hpp"
#include "core/runtime/runtime.hpp"

namespace halvern {

// Takes the snapshot on the runtime's blocking pool and awaits it from the calling task. The
// answer comes written as the wire's JSON text.
Result<JsonText> list_processes(Runtime& runtime, std::shared_ptr<MonitorHandle> monitor);

}  // namespace halvern
