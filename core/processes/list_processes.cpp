#include "core/processes/list_processes.hpp"

#include "core/processes/snapshot.hpp"

namespace halvern {

Result<JsonText> list_processes(Runtime& runtime, std::shared_ptr<MonitorHandle> monitor) {
  // Written on the blocking thread too, after the lock is released: the main thread, which
  // hands the answer to the page, neither writes nor frees the list.
  return run_blocking<JsonText>(runtime, [monitor = std::move(monitor)] {
    return JsonText{to_json_text(to_json(collect_process_snapshot(monitor)))};
  });
}

}  // namespace halvern
