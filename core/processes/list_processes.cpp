#include "core/processes/list_processes.hpp"

#include "core/processes/snapshot.hpp"

namespace halvern {

Result<Json> list_processes(Runtime& runtime, std::shared_ptr<MonitorHandle> monitor) {
  // The JSON is built on the blocking thread too, after the lock is released.
  return run_blocking<Json>(runtime, [monitor = std::move(monitor)] { return to_json(collect_process_snapshot(monitor)); });
}

}  // namespace halvern
