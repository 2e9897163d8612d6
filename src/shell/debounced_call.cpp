#include "src/shell/debounced_call.hpp"

#include <utility>

namespace halvern {

DebouncedCall::DebouncedCall(std::chrono::milliseconds delay, std::function<void()> fn)
    : delay_(delay), fn_(std::move(fn)) {}

DebouncedCall::~DebouncedCall() { cancel(); }

void DebouncedCall::request() {
  cancel();
  source_ = g_timeout_add(static_cast<guint>(delay_.count()), &DebouncedCall::fire, this);
}

void DebouncedCall::cancel() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
}

gboolean DebouncedCall::fire(gpointer self) {
  auto* call = static_cast<DebouncedCall*>(self);
  call->source_ = 0;  // the source ends with this run; the function may request the next one
  call->fn_();
  return G_SOURCE_REMOVE;
}

}  // namespace halvern
