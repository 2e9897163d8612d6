#pragma once
// Ending a process on the user's behalf: the signal is sent with the user's own rights first,
// and through pkexec only when the kernel refuses it for lack of permission.

#include <cstdint>

#include "core/result.hpp"

typedef struct _GError GError;

namespace halvern {

// SIGKILL when `force`, else SIGTERM. Runs inside a runtime task: pkexec is awaited on the
// task's context, for as long as the user takes to answer polkit.
Status kill_process(std::uint32_t pid, bool force);

}  // namespace halvern
